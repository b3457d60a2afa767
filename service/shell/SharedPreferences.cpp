#include "shell/SharedPreferences.h"

#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

#include <exception>

namespace OndrixService {

SharedPreferences::SharedPreferences(const QString& filePath)
    : QObject(nullptr), settings(std::make_shared<QSettings>(filePath, QSettings::IniFormat)) {}

SharedPreferences::~SharedPreferences() = default;

SharedPreferences* SharedPreferences::instance() {
    static SharedPreferences preferences(defaultFilePath());
    return &preferences;
}

QString SharedPreferences::defaultFilePath() {
    // The per-application folder: the plain configuration folder is shared by every program.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') +
           QLatin1String(FileName);
}

bool SharedPreferences::set(QString key, QVariant value) {
    return guardQmlCall("SharedPreferences::set", false, [&] {
        // The settings ignore an empty key: nothing would be stored although set succeeded.
        if (key.isEmpty()) {
            qDebug() << "SharedPreferences::set: empty key";
            return false;
        }
        if (!settings->isWritable()) {
            return false;
        }
        // QSettings keeps its first error for good; a new object answers for this write alone.
        if (settings->status() != QSettings::NoError) {
            reopen();
        }
        const QVariant previous = settings->value(key);
        settings->setValue(key, value);
        settings->sync();
        if (settings->status() == QSettings::NoError) {
            return true;
        }
        qDebug() << "SharedPreferences::set: cannot write" << settings->fileName();
        // Store nothing: the value that could not be written is taken back.
        if (previous.isValid()) {
            settings->setValue(key, previous);
        } else {
            settings->remove(key);
        }
        reopen();
        return false;
    });
}

void SharedPreferences::reopen() {
    settings = std::make_shared<QSettings>(settings->fileName(), QSettings::IniFormat);
}

QVariant SharedPreferences::get(QString key) {
    return settings->value(key, QVariant());
}

bool SharedPreferences::contains(QString key) {
    return settings->contains(key);
}

void SharedPreferences::clear() {
    settings->clear();
}

} // namespace OndrixService
