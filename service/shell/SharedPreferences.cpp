#include "shell/SharedPreferences.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

#include <exception>

namespace OndrixService {

SharedPreferences::SharedPreferences(const QString& filePath)
    : QObject(nullptr), m_settings(std::make_shared<QSettings>(filePath, QSettings::IniFormat)) {}

SharedPreferences::~SharedPreferences() = default;

SharedPreferences* SharedPreferences::instance() {
    static SharedPreferences preferences(defaultFilePath());
    return &preferences;
}

QString SharedPreferences::defaultFilePath() {
    // The per-application folder: the plain configuration folder is shared by every program.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') +
           QLatin1String(kFileName);
}

bool SharedPreferences::set(QString key, QVariant value) {
    return guardQmlCall("SharedPreferences::set", false, [&] {
        // The settings ignore an empty key: nothing would be stored although set succeeded.
        if (key.isEmpty()) {
            qCWarning(lcShell) << "A preference with an empty key is not stored";
            return false;
        }
        if (!m_settings->isWritable()) {
            return false;
        }
        // QSettings keeps its first error for good; a new object answers for this write alone.
        if (m_settings->status() != QSettings::NoError) {
            reopen();
        }
        const QVariant previous = m_settings->value(key);
        m_settings->setValue(key, value);
        m_settings->sync();
        if (m_settings->status() == QSettings::NoError) {
            return true;
        }
        qCWarning(lcShell) << "Cannot write the preferences file" << m_settings->fileName();
        // Store nothing: the value that could not be written is taken back.
        if (previous.isValid()) {
            m_settings->setValue(key, previous);
        } else {
            m_settings->remove(key);
        }
        reopen();
        return false;
    });
}

void SharedPreferences::reopen() {
    m_settings = std::make_shared<QSettings>(m_settings->fileName(), QSettings::IniFormat);
}

QVariant SharedPreferences::get(QString key) {
    return m_settings->value(key, QVariant());
}

bool SharedPreferences::contains(QString key) {
    return m_settings->contains(key);
}

void SharedPreferences::clear() {
    m_settings->clear();
}

} // namespace OndrixService
