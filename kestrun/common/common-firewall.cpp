#include "common/common-firewall.h"

#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"

#include <platform/firewall-rules.h>
#include <platform/processes.h>

#include <QDebug>
#include <QDir>

namespace qCommon {

namespace {

const QStringList kRuleCommand = {QStringLiteral("advfirewall"), QStringLiteral("firewall")};

std::string utf8(const std::wstring &text) { return QString::fromStdWString(text).toStdString(); }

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

bool firewallRuleExists(const platform::FirewallPolicy &policy, const std::wstring &name, const std::wstring &program)
{
    platform::FirewallRule rule;
    if (!policy.findRule(utf8(name), &rule))
        return false;
    return !rule.program.empty() && rule.program == utf8(program);
}

void addFirewallRule(const std::wstring &name, const std::wstring &program, const std::wstring &description)
{
    const QString ruleName = QString::fromStdWString(name);
    const QString ruleProgram = QString::fromStdWString(program);
    const std::unique_ptr<platform::FirewallPolicy> policy = platform::FirewallPolicy::open();
    if (!policy) {
        qInfo() << "add firewall failed." << ruleName << ruleProgram;
        return;
    }
    if (firewallRuleExists(*policy, name, program)) {
        qInfo() << "firewall rule already exists:" << ruleName;
        return;
    }
    const platform::FirewallRule rule{utf8(name), "in", "allow", utf8(program), utf8(description), "yes"};
    // Only a rule that was stored is reported as added.
    if (policy->addRule(rule))
        qInfo() << "firewall rule added:" << ruleName << ruleProgram;
    else
        qWarning() << "add firewall failed." << ruleName << ruleProgram;
}

} // namespace qCommon
