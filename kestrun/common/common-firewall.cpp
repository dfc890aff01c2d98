#include "common/common-firewall.h"

#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"

#include <platform/processes.h>

#include <QDebug>
#include <QDir>

namespace qCommon {

namespace {

const QStringList kRuleCommand = {QStringLiteral("advfirewall"), QStringLiteral("firewall")};

} // namespace

int runNetsh(const QStringList &arguments)
{
    const QString program = toolPath(QStringLiteral("netsh"));
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString &argument : arguments)
        list.push_back(argument.toStdString());
    int exitCode = -2;
    if (program.isEmpty() || !platform::runProcess(program.toStdString(), list, -1, &exitCode))
        return -2;
    return exitCode;
}

bool queryFirewallException(const QString &name)
{
    const int exitCode =
        runNetsh(kRuleCommand + QStringList{QStringLiteral("show"), QStringLiteral("rule"), QStringLiteral("name=") + name});
    qInfo() << "query firewall:" << exitCode;
    return exitCode == 0;
}

void deleteFirewallException(const QString &name)
{
    runNetsh(kRuleCommand + QStringList{QStringLiteral("delete"), QStringLiteral("rule"), QStringLiteral("name=") + name});
}

void addFirewallException(const QString &name, const QString &program, const QString &description)
{
    Q_UNUSED(description)
    const QString nativeProgram = QDir::toNativeSeparators(program);
    qInfo() << "add firewall:" << name << nativeProgram;
    runNetsh(kRuleCommand
             + QStringList{QStringLiteral("add"), QStringLiteral("rule"), QStringLiteral("name=") + name,
                           QStringLiteral("dir=in"), QStringLiteral("action=allow"),
                           QStringLiteral("program=") + nativeProgram, QStringLiteral("description=") + nativeProgram,
                           QStringLiteral("enable=yes")});
}

void addGameFirewallExceptions()
{
    const AppCoreData core = AppConfig::instance()->appCoreData();
    const GameConfig game = AppConfig::instance()->gameConfig();
    const QString gameDir = gameDirPath();
    for (const QString &entry : game.ipcExes) {
        const QString path = gameDir + QLatin1Char('/') + entry;
        if (isFileExists(QDir::toNativeSeparators(path)))
            addFirewallException(core.appName, path, path);
    }
}

void renewFirewallExceptions(const QString &name, const QString &launcherProgram)
{
    deleteFirewallException(name);
    addFirewallException(name, launcherProgram, launcherProgram);
    addGameFirewallExceptions();
}

} // namespace qCommon
