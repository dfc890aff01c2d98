#include "game/locate-game-object.h"

#include "common/common-guard.h"
#include "common/common-path.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "dialog/install-path-dialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QQmlEngine>

namespace {

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

constexpr int kToastMs = 2000;

} // namespace

LocateGameObject::LocateGameObject(QObject *parent)
    : QObject(parent)
{
    setStartTexts();
    RootContext::instance()->setContextProperty(QStringLiteral("locateObject"), this);
}

LocateGameObject::~LocateGameObject() = default;

void LocateGameObject::setStartTexts()
{
    setOkString(uiText("Select Directory"));
    setCancelString(uiText("Cancel"));
    setContentString(uiText("Locate Game Directory Text"));
}

void LocateGameObject::resetLocate()
{
    setStartTexts();
    setLocateStep(LocateStep::RequestLocate);
}

bool LocateGameObject::isInLauncherDir(const QString &path, const QString &appDir)
{
    if (path.isEmpty() || appDir.isEmpty())
        return false;
    // A plain text prefix, as the launcher has always compared: it refuses a little more
    // than the directory itself, never less.
    if (QFileInfo(path).absoluteFilePath().startsWith(QFileInfo(appDir).absoluteFilePath()))
        return true;
    // A link that leads into the program directory would make the launcher's own files the
    // game's (and a later "Clear Game Resources" would remove them).
    if (qCommon::resolvesInsideDir(path, appDir))
        return true;
    // So would the launcher root, which holds the program directory and the bootstrapper,
    // any folder above it, and any folder inside it: the bootstrapper removes the root's
    // version directories, and a game in a version-named one would go with them. Also when
    // reached through a link.
    const QString launcherRoot = QFileInfo(QFileInfo(appDir).absoluteFilePath()).absolutePath();
    if (qCommon::isSameOrInsideDir(launcherRoot, path) || qCommon::isSameOrInsideDir(path, launcherRoot)
        || qCommon::resolvesInsideDir(path, launcherRoot))
        return true;
    const QString resolvedRoot = QFileInfo(launcherRoot).canonicalFilePath();
    const QString resolvedPath = QFileInfo(path).canonicalFilePath();
    return !resolvedRoot.isEmpty() && !resolvedPath.isEmpty() && qCommon::isSameOrInsideDir(resolvedRoot, resolvedPath);
}

void LocateGameObject::beginToSelectDir()
{
    QElapsedTimer watch;
    watch.start();
    qInfo() << "LocateGameObject begin select dir." << watch.elapsed() << "ms";
    const QString chosen = InstallPathDialog::pickDirectory(QString::fromLatin1(kChooserStart));
    qInfo() << "LocateGameObject begin select dir. path:" << chosen << watch.elapsed() << "ms";
    if (chosen.isEmpty())
        return;

    if (isInLauncherDir(chosen, qCommon::appDirPath())) {
        qWarning() << "the launcher's own directory is no game directory:" << chosen;
        QMLCppUtils::instance()->showToast(uiText("Game Path Error With Launcher Dir"), kToastMs);
        return;
    }
    m_selectedPath = chosen;
    setLocateStep(LocateStep::FindGame);
}

void LocateGameObject::beginToFindGame()
{
    const QString path = m_selectedPath;
    if (!qCommon::checkSelectGamePathValid(path)) {
        failedToFindGame(uiText("Game Directory Exist Special Char"));
        return;
    }

    bool found = true;
    const QStringList exes = qCommon::AppConfig::instance()->gameConfig().ipcExes;
    for (const QString &exe : exes) {
        const QString file = path + QLatin1Char('/') + exe;
        found = found && qCommon::isFileExists(QDir::toNativeSeparators(file));
        qInfo() << "locate game file:" << QDir::fromNativeSeparators(file) << "ret:" << found;
        if (!found)
            break;
    }
    // The package mark is read even when an executable is missing: its log line tells
    // which of the two failed.
    const bool ownPackage = qCommon::checkGameChannel(path);
    found = found && ownPackage;

    if (found)
        finishToFindGame(path);
    else
        failedToFindGame(uiText("Searching Game Directory Failed"));
}

void LocateGameObject::failedToFindGame(const QString &content)
{
    setOkString(uiText("Reselect Directory"));
    setCancelString(uiText("Cancel"));
    setContentString(content);
    setLocateStep(LocateStep::RequestLocate);
}

void LocateGameObject::finishToFindGame(const QString &path)
{
    qInfo() << "finish to locate game dir:" << path;
    setLocateStep(LocateStep::Finish);
    qCommon::saveGameDir(path);
    qCommon::setConfigValue(qCommon::settings::kDownload, qCommon::settings::kAskGameDir, false);
    emit syncGameBtn();
}

// --- properties ------------------------------------------------------------------------

void LocateGameObject::setOkString(const QString &value)
{
    if (m_okString == value)
        return;
    m_okString = value;
    emit okStringChanged();
}

void LocateGameObject::setCancelString(const QString &value)
{
    if (m_cancelString == value)
        return;
    m_cancelString = value;
    emit cancelStringChanged();
}

void LocateGameObject::setContentString(const QString &value)
{
    if (m_contentString == value)
        return;
    m_contentString = value;
    emit contentStringChanged();
}

void LocateGameObject::setLocateStep(LocateStep::Type value)
{
    if (m_locateStep == value)
        return;
    m_locateStep = value;
    emit locateStepChanged();
}

void registerLocateTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<LocateStep>("com.ui", 1, 0, "LocateStep");
    qRegisterMetaType<LocateStep::Type>("LocateStep::Type");
    qRegisterMetaType<LocateGameObject *>("LocateGameObject*");
}
