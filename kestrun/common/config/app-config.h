#pragma once

#include "common/config/config-records.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <string>

class QSettings;

namespace qCommon {

// The one object through which the program reaches its configuration: the records of the
// configuration document and the player's settings in config.ini.
class AppConfig : public QObject
{
    Q_OBJECT
public:
    static AppConfig *instance();

    // Opens config.ini in the data directory; a new file gets the defaults. A file that
    // cannot be read is kept aside as "config.ini.damaged" and replaced by the defaults.
    void initIni();
    // What initIni did with a damaged config.ini, for the log (which opens later); empty
    // when the file was sound or new.
    QString damagedSettingsNote() const;

    // Settings, group "Preference", "Download" or "Other" (case-sensitive).
    bool setValue(const QString &group, const QString &key, const QVariant &value);
    bool value(const QString &group, const QString &key, QVariant &out);

    void setAppConfig(const AppCoreData &core, const GameConfig &game, const GameAuditConfig &audit);
    void setAppCoreData(const AppCoreData &core);
    void setLoginInfo(const LoginInfo &login);

    AppCoreData appCoreData() const;
    GameConfig gameConfig() const;
    GameAuditConfig gameAuditConfig() const;
    LoginInfo loginInfo() const;

    // Drops the settings object, so a test can point the data directory elsewhere.
    void resetForTest();

private:
    // Whether config.ini keeps the value as its plain text (booleans, numbers, texts).
    static bool holdsAsText(const QVariant &value);
    AppConfig();
    ~AppConfig() override;

    QSettings *openSettings(const QString &path);
    bool isReadable(const QSettings &settings, const QString &path) const;
    static QString keepAside(const QString &path);

    QSettings *m_settings = nullptr;
    const QStringList m_groups;
    AppCoreData m_core;
    GameConfig m_game;
    GameAuditConfig m_audit;
    LoginInfo m_login;
    QString m_damagedSettingsNote;
    mutable QMutex m_mutex;         // every read and write of the settings object
    mutable QMutex m_recordMutex;   // copies of the records, which pool threads take too
};

bool setConfigValue(const QString &group, const QString &key, const QVariant &value);
int getConfigInt(const QString &group, const QString &key);
bool getConfigBool(const QString &group, const QString &key);
QString getConfigString(const QString &group, const QString &key);

// "HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\" + name: the
// game's uninstall key (name = appUniqueName) and the keys kept beside it.
std::string uninstallKeyPath(const QString &name);

// Registry values the launcher owns.
void registerUrlProtocol(const QString &name, const QString &programPath);
void setAutoStart(bool enable);
QString autoStartPath();
void saveDoid(const QString &doid);
QString readDoid();
void removeDoid();
void setUEDependencyFlag();
QString getUEDependencyFlag();

QString launcherVersion();
QString launcherFullVersion();

} // namespace qCommon
