#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace OndrixService {

// Small user preferences kept for QML (context property "sharedPreferences") in
// "SharedPreferences.ini", written at every set so that they survive a crash.
class SharedPreferences : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "SharedPreferences.ini";

    // filePath: the INI file to use.
    explicit SharedPreferences(const QString& filePath);
    ~SharedPreferences() override;

    // The process-wide preferences, in the program's own configuration folder.
    static SharedPreferences* instance();
    // <per-application configuration folder>/SharedPreferences.ini
    static QString defaultFilePath();

    // Stores value under key and writes the file now; false when it could not be written or
    // the key is empty.
    Q_INVOKABLE bool set(QString key, QVariant value);
    // The stored value, or an invalid value (undefined in QML) when the key is absent.
    Q_INVOKABLE QVariant get(QString key);
    Q_INVOKABLE bool contains(QString key);
    // Removes every key; the file is written at the next set or when the object goes away.
    Q_INVOKABLE void clear();

private:
    void reopen();

    std::shared_ptr<QSettings> m_settings;
};

} // namespace OndrixService
