#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <string_view>

#include <cstdint>

// The program's log categories, one per part, and one per kind of library it loads. Debug lines
// are off unless QT_LOGGING_RULES turns them on (for instance "ondrix.*.debug=true");
// information, warnings and errors are on.
namespace OndrixService {

Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcEntities)
Q_DECLARE_LOGGING_CATEGORY(lcEnvironment)
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcDeviceTools)
Q_DECLARE_LOGGING_CATEGORY(lcDeviceNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

// The category of a library's logger: "factory_log" the device network's, "storage…" the
// storage libraries', "updateclient" and "deviceupdate" the update libraries'; the shell's for
// any other name.
const QLoggingCategory& libraryCategory(std::string_view loggerName);

// One line of a library's log sink (level 0 trace .. 5 critical, out of range as critical), into
// its library's category: trace and debug as debug lines, error and critical as critical ones.
void writeLibraryLine(int32_t level, std::string_view loggerName, std::string_view text);

// Sends the log lines of the libraries that run inside the program's own module (those linked
// in) into the categories too; those loaded at run time reach them through their loader.
void routeLibraryLogging();

// How many characters of a record or a link a log line shows.
inline constexpr int kLogExcerptLength = 64;

// A record or a link as a log line carries it: a text of at most kLogExcerptLength characters as it
// is, a longer one as its first kLogExcerptLength characters (bytes) and its length. A field of
// 100 x 100 cells would otherwise fill pages of the log with one line.
QString logExcerpt(const QString& text);
QString logExcerpt(const QByteArray& bytes);
QString logExcerpt(std::string_view bytes);

// The categories for QML (singleton "OndrixLog" of the module "OndrixService"): a page names its
// part ("shell", "entities", "environment", "engine", "devicetools").
class QmlLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The category of a part's name; the shell's for a name it does not know.
    static const QLoggingCategory& category(const QString& part);

    Q_INVOKABLE void debug(const QString& part, const QString& text) const;
    Q_INVOKABLE void warning(const QString& part, const QString& text) const;
    Q_INVOKABLE QString excerpt(const QString& text) const { return logExcerpt(text); }
};

} // namespace OndrixService
