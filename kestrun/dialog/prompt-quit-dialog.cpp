/*
 * Asks on closing whether to quit or to stay in the system tray, and remembers the choice. Both
 * preferences are read from the configuration once, at construction; the page then changes them in
 * memory, and onAccepted() writes them back.
 */
#include "dialog/prompt-quit-dialog.h"

#include "common/config/settings-keys.h"
#include "common/config/app-config.h"
#include "common/ui/page-name.h"

#include <tallyhub.h>

#include <QVariant>

namespace {

using qCommon::settings::kPreference;
using qCommon::settings::kRemind;
using qCommon::settings::kSystrayQuit;

// A choice that config.ini does not hold yet counts as on, as in a new config.ini.
bool preference(const QString &key)
{
    // value() returns whether the key was found; a stored false is therefore kept apart from a
    // missing entry.
    QVariant value;
    return qCommon::AppConfig::instance()->value(kPreference, key, value) ? value.toBool() : true;
}

} // namespace

PromptQuitDialog::PromptQuitDialog(QObject *parent)
    : QObject(parent)
    , m_systrayQuit(preference(kSystrayQuit))
    , m_remind(preference(kRemind))
{
}

PromptQuitDialog::~PromptQuitDialog() = default;

// Returns true when the question was already open, in which case nothing is shown or reported
// again, and false when this call opened it.
bool PromptQuitDialog::exec()
{
    if (m_showDialog)
        return true;
    setShowDialog(true);
    tallyhub::ins().reportUI(launcher, closedialog, tallyhub::Appear, QString(), QStringLiteral("1"), QString(), -1);
    return false;
}

void PromptQuitDialog::onAccepted()
{
    // Written before execResult, so a receiver that reads the configuration finds the new choice.
    qCommon::setConfigValue(kPreference, kSystrayQuit, m_systrayQuit);
    qCommon::setConfigValue(kPreference, kRemind, m_remind);
    emit execResult(true);
    setShowDialog(false);
    tallyhub::ins().reportUI(launcher, closedialog, tallyhub::Click,
                             m_systrayQuit ? QStringLiteral("minbutton") : QStringLiteral("exitbutton"),
                             QStringLiteral("1"), QString(), -1);
}

// Writes no preference and reports no click.
void PromptQuitDialog::onRejected()
{
    emit execResult(false);
    setShowDialog(false);
}

void PromptQuitDialog::setShowDialog(bool value)
{
    if (m_showDialog == value)
        return;
    m_showDialog = value;
    emit showDialogChanged();
}

void PromptQuitDialog::setSystrayQuit(bool value)
{
    if (m_systrayQuit == value)
        return;
    m_systrayQuit = value;
    emit systrayQuitChanged();
}

void PromptQuitDialog::setRemind(bool value)
{
    if (m_remind == value)
        return;
    m_remind = value;
    emit remindChanged();
}
