#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The records of the configuration document. Plain values: qCommon::AppConfig hands out
// copies, so a caller's copy never changes under it.

struct AppCoreData
{
    QString launcherAppId;
    QString appId;
    QString appKey;            // entry of the document's appKey array at hostEnv
    QString aesKey;            // entry of the document's aesKey array at hostEnv
    QString clientKey;
    QString clientId;
    QString launcherclientId;
    QStringList bffHost;       // one host per server environment 0..2
    QStringList riskHost;
    QStringList tlogHost;
    int platId = 3;
    QString sdkChannel;
    QString appUniqueName;
    QString appName;
    QString area;
    QString countryCode = QStringLiteral("CN");
    int hostEnv = -1;
    int region = -1;
    QString channelEnv;
    bool gamePathEditable = false;
    int whitelistRoleId = -1;
};

struct GameConfig
{
    QString gameName;
    QString mainExeRelativePath;
    QString updateExeRelativePath;
    QString repairExeRelativePath;
    QString assetVersion;
    QString rbflag;
    QString dependencyPath;
    QStringList ipcExes;
    QString aceRelativePath;
    QStringList reserveRelativePaths;
};

struct GameAuditConfig
{
    int region = -1;
    QString build;
    QString apkVersion;
    QString channelEnv;

    void fromJson(const QJsonValue &value);
};

struct LoginInfo
{
    QString nid;
    QString token;
    QString account;
};

Q_DECLARE_METATYPE(AppCoreData)
Q_DECLARE_METATYPE(GameConfig)
