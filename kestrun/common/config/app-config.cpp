#include "common/config/app-config.h"

#include "build-settings.h"
#include "common/common-number.h"
#include "common/common-path.h"
#include "common/config/settings-keys.h"

#include <platform/registry.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSettings>

#include <algorithm>

void GameAuditConfig::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    apkVersion = object.value(QStringLiteral("apkVersion")).toString();
    build = object.value(QStringLiteral("build")).toString();
    channelEnv = object.value(QStringLiteral("channelEnv")).toString();
    region = qCommon::wholeInt(object.value(QStringLiteral("region"))).value_or(-1);
}

namespace qCommon {

namespace {

using platform::registry::View;

// Far more than the settings ever hold; a larger config.ini is damaged.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

const std::string kRunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kDeviceKey = uninstallKeyPath(QStringLiteral("VornaCorvex"));
const std::string kDependencyKey = uninstallKeyPath(QStringLiteral("{aad8a4b2-74da-409d-abb6-79a299008692}"));

QString readString(const std::string &key, const std::string &name, View view)
{
    const auto value = platform::registry::string(key, name, view);
    return value ? QString::fromStdString(*value) : QString();
}

QString unquoted(QString path)
{
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}

} // namespace

std::string uninstallKeyPath(const QString &name)
{
    return "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name.toStdString();
}

AppConfig::AppConfig()
    : m_groups{settings::kPreference, settings::kDownload, settings::kOther}
{
}

AppConfig::~AppConfig() = default;

AppConfig *AppConfig::instance()
{
    static AppConfig config;
    return &config;
}

void AppConfig::initIni()
{
    const QString path = dataDirPath() + QStringLiteral("/config.ini");
    bool isNew = false;
    {
        QMutexLocker locker(&m_mutex);
        delete m_settings;
        m_settings = nullptr;
        // Looked at before anything opens it: a FIFO in its place would hold up the start for
        // good, a link would lead the settings' writes to a file this program never made.
        const QFileInfo entry(path);
        if (entry.isSymLink() || (entry.exists() && (!entry.isFile() || entry.size() > kMaxSettingsBytes))) {
            m_damagedSettingsNote = keepAside(path);
            isNew = true;
        }
        m_settings = openSettings(path);
        isNew = isNew || !QFileInfo::exists(path);
        if (!isNew && !isReadable(*m_settings, path)) {
            // Read as it is, the file would answer "no" to every question, among them
            // askGameDir: a press of the game button would then install a second copy
            // at the default place without asking where. Start again from the defaults.
            delete m_settings;
            m_damagedSettingsNote = keepAside(path);
            m_settings = openSettings(path);
            isNew = true;
        }
    }
    if (!isNew)
        return;
    // Each write syncs at once, so the file exists after the first one.
    setConfigValue(settings::kPreference, settings::kSetupOnBoot, false);
    setConfigValue(settings::kPreference, settings::kSystrayQuit, true);
    setConfigValue(settings::kPreference, settings::kRemind, true);
    setConfigValue(settings::kPreference, settings::kLanguage, -1);
    setConfigValue(settings::kDownload, settings::kAskGameDir, true);
    setConfigValue(settings::kOther, settings::kFirstRun, true);
}

QSettings *AppConfig::openSettings(const QString &path)
{
    auto *settings = new QSettings(path, QSettings::IniFormat, this);
    settings->setIniCodec("UTF-8");
    return settings;
}

bool AppConfig::isReadable(const QSettings &settings, const QString &path) const
{
    // Every file this program writes starts with the defaults, so it holds at least one
    // of the groups; an empty file, one that does not parse or one without any of the
    // groups (garbage, binary data) is damaged. A file that lacks single keys is not.
    if (QFileInfo(path).size() == 0 || settings.status() != QSettings::NoError)
        return false;
    const QStringList groups = settings.childGroups();
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [&groups](const QString &group) { return groups.contains(group); });
}

QString AppConfig::keepAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        return QStringLiteral("config.ini cannot be read; kept it as \"%1\" and wrote the defaults").arg(aside);
    if (QFile::remove(path))
        return QStringLiteral("config.ini cannot be read nor kept aside; removed it and wrote the defaults");
    return QStringLiteral("config.ini cannot be read, kept aside or removed: \"%1\"").arg(path);
}

QString AppConfig::damagedSettingsNote() const
{
    QMutexLocker locker(&m_mutex);
    return m_damagedSettingsNote;
}

void AppConfig::resetForTest()
{
    QMutexLocker locker(&m_mutex);
    delete m_settings;
    m_settings = nullptr;
    m_damagedSettingsNote.clear();
}

bool AppConfig::setValue(const QString &group, const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    if (!m_settings || !m_groups.contains(group))
        return false;
    // A value the file already holds, as the same text, is not written again: each write
    // makes a new file, and every start sets a few values to what they are.
    const QString name = group + QLatin1Char('/') + key;
    if (holdsAsText(value) && m_settings->contains(name)) {
        const QVariant stored = m_settings->value(name);
        if (stored.type() == QVariant::String && stored.toString() == value.toString())
            return true;
    }
    m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    m_settings->endGroup();
    m_settings->sync();
    return true;
}

bool AppConfig::holdsAsText(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::String:
        return true;
    default:
        return false;
    }
}

bool AppConfig::value(const QString &group, const QString &key, QVariant &out)
{
    QMutexLocker locker(&m_mutex);
    if (!m_settings || !m_groups.contains(group))
        return false;
    out = m_settings->value(QStringLiteral("%1/%2").arg(group, key), QVariant());
    return true;
}

void AppConfig::setAppConfig(const AppCoreData &core, const GameConfig &game, const GameAuditConfig &audit)
{
    QMutexLocker locker(&m_recordMutex);
    m_core = core;
    m_game = game;
    m_audit = audit;
}

void AppConfig::setAppCoreData(const AppCoreData &core)
{
    {
        QMutexLocker locker(&m_recordMutex);
        m_core = core;
    }
    qInfo() << "set app core data. area:" << core.area << "countryCode:" << core.countryCode;
}

void AppConfig::setLoginInfo(const LoginInfo &login)
{
    QMutexLocker locker(&m_recordMutex);
    m_login = login;
}

AppCoreData AppConfig::appCoreData() const
{
    QMutexLocker locker(&m_recordMutex);
    return m_core;
}

GameConfig AppConfig::gameConfig() const
{
    QMutexLocker locker(&m_recordMutex);
    return m_game;
}

GameAuditConfig AppConfig::gameAuditConfig() const
{
    QMutexLocker locker(&m_recordMutex);
    return m_audit;
}

LoginInfo AppConfig::loginInfo() const
{
    QMutexLocker locker(&m_recordMutex);
    return m_login;
}

bool setConfigValue(const QString &group, const QString &key, const QVariant &value)
{
    return AppConfig::instance()->setValue(group, key, value);
}

int getConfigInt(const QString &group, const QString &key)
{
    QVariant value;
    return AppConfig::instance()->value(group, key, value) ? value.toInt() : 0;
}

bool getConfigBool(const QString &group, const QString &key)
{
    QVariant value;
    return AppConfig::instance()->value(group, key, value) ? value.toBool() : false;
}

QString getConfigString(const QString &group, const QString &key)
{
    QVariant value;
    return AppConfig::instance()->value(group, key, value) ? value.toString() : QString();
}

namespace {

// One key of the protocol's tree as registerUrlProtocol leaves it: its string values by
// name and its subkeys by name.
struct ProtocolKey
{
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<std::string, ProtocolKey>> subKeys;
};

bool sameNames(std::vector<std::string> stored, std::vector<std::string> expected)
{
    const auto folded = [](std::vector<std::string> &names) {
        for (std::string &name : names)
            name = QString::fromStdString(name).toCaseFolded().toStdString();
        std::sort(names.begin(), names.end());
    };
    folded(stored);
    folded(expected);
    return stored == expected;
}

// Whether the key holds exactly `expected`: the same value names, each a string of the
// same text, and the same subkeys, each alike; nothing more.
bool storedAs(const std::string &keyPath, const ProtocolKey &expected)
{
    namespace reg = platform::registry;
    std::vector<std::string> valueNames;
    for (const auto &value : expected.values) {
        const std::optional<reg::Value> stored = reg::value(keyPath, value.first);
        if (!stored || stored->type != reg::Type::String || stored->text != value.second)
            return false;
        valueNames.push_back(value.first);
    }
    if (!sameNames(reg::valueNames(keyPath), valueNames))
        return false;
    std::vector<std::string> keyNames;
    for (const auto &subKey : expected.subKeys) {
        if (!storedAs(keyPath + '\\' + subKey.first, subKey.second))
            return false;
        keyNames.push_back(subKey.first);
    }
    return sameNames(reg::subKeys(keyPath), keyNames);
}

} // namespace

void registerUrlProtocol(const QString &name, const QString &programPath)
{
    const QString program = QDir::toNativeSeparators(programPath);
    const std::string key = "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\" + name.toStdString();
    const std::string icon = (program + QStringLiteral(",1")).toStdString();
    const std::string command = QStringLiteral("\"%1\" \"%2\"").arg(program, QStringLiteral("%1")).toStdString();
    // Each write reaches the disk before it returns: a start that would leave what is
    // stored already (the protocol's key as written below, and no machine-wide copy for
    // the removal to take) writes nothing.
    ProtocolKey commandKey{{{"", command}}, {}};
    ProtocolKey openKey{{}, {{"command", commandKey}}};
    ProtocolKey shellKey{{}, {{"open", openKey}}};
    ProtocolKey iconKey{{{"", icon}}, {}};
    const ProtocolKey written{{{"", ""}, {"URL Protocol", ""}}, {{"DefaultIcon", iconKey}, {"shell", shellKey}}};
    if (!platform::registry::keyExists("HKEY_LOCAL_MACHINE\\Software\\Classes\\" + name.toStdString())
        && storedAs(key, written))
        return;
    platform::registry::deleteTree("HKEY_CLASSES_ROOT\\" + name.toStdString());
    platform::registry::setString(key, "", "");
    platform::registry::setString(key, "URL Protocol", "");
    platform::registry::setString(key + "\\DefaultIcon", "", icon);
    platform::registry::setString(key + "\\shell\\open\\command", "", command);
}

void setAutoStart(bool enable)
{
    const std::string name = AppConfig::instance()->appCoreData().appUniqueName.toStdString();
    if (enable) {
        // Quoted, so a root below a folder with blanks cannot be taken for another program.
        const QString program = QDir::toNativeSeparators(bootstrapperPath());
        platform::registry::setString(kRunKey, name, QStringLiteral("\"%1\"").arg(program).toStdString(), View::Bits32);
    } else {
        platform::registry::deleteValue(kRunKey, name, View::Bits32);
    }
}

QString autoStartPath()
{
    const std::string name = AppConfig::instance()->appCoreData().appUniqueName.toStdString();
    return unquoted(readString(kRunKey, name, View::Bits32));
}

void saveDoid(const QString &doid)
{
    platform::registry::setString(kDeviceKey, "DOID", doid.toStdString(), View::Bits64);
}

QString readDoid()
{
    return readString(kDeviceKey, "DOID", View::Bits64);
}

void removeDoid()
{
    platform::registry::deleteValue(kDeviceKey, "DOID", View::Bits64);
}

void setUEDependencyFlag()
{
    platform::registry::setString(kDependencyKey, "UEDependency", "1", View::Bits64);
}

QString getUEDependencyFlag()
{
    return readString(kDependencyKey, "UEDependency", View::Bits64);
}


} // namespace qCommon
