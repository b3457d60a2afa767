#include "shell/LibraryLoader.h"

#include <QCoreApplication>
#include <QDir>

namespace OndrixService {

namespace {
QString& folderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString libraryFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    // dlopen called from Qt does not search the program's run path, so the program names its
    // own folder explicitly.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void setLibraryFolder(const QString& folder) {
    folderOverride() = folder;
}

namespace Details {

void loadLibraryByBaseName(QLibrary& library, const char* baseName) {
    const QString name = QString::fromUtf8(baseName);
    const QString folder = libraryFolder();
    if (!folder.isEmpty()) {
        library.setFileName(QDir(folder).filePath(name));
        if (library.load())
            return;
    }
    library.setFileName(name);
    library.load();
}

} // namespace Details

} // namespace OndrixService
