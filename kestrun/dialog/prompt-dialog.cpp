/*
 * Puts one text question on the shared prompt page and carries the answer back to a receiver.
 * Texts and button flags go straight into the PromptHelper singleton, not into this object, so a
 * caller constructs, sets and calls exec() with no other dialog set up in between. The page's
 * decision reaches each live dialog as a signal; the active one takes it and emits execResult,
 * which also schedules its deletion.
 */
#include "dialog/prompt-dialog.h"

#include "dialog/prompt-helper.h"

#include <tallyhub.h>

PromptDialog::PromptDialog(QObject *parent)
    : QObject(parent)
{
    PromptHelper *helper = PromptHelper::instance();
    helper->reset();
    connect(helper, &PromptHelper::sigRejected, this, &PromptDialog::handleRejected);
    connect(helper, &PromptHelper::sigAccepted, this, &PromptDialog::handleAccepted);
    connect(helper, &PromptHelper::sigDialogReplaced, this, &PromptDialog::handleReplaced);
}

PromptDialog::~PromptDialog() = default;

void PromptDialog::setTitle(const QString &title)
{
    PromptHelper::instance()->setTitleString(title);
}

void PromptDialog::setContent(const QString &content)
{
    PromptHelper::instance()->setContentString(content);
}

void PromptDialog::setButtons(const QString &ok, const QString &cancel)
{
    PromptHelper *helper = PromptHelper::instance();
    helper->setOkString(ok);
    helper->setCancelString(cancel);
    // reset() does not touch these flags, so both are set here; otherwise a button hidden by an
    // earlier prompt would stay hidden.
    helper->setOkBtnShow(!ok.isEmpty());
    helper->setCancelBtnShow(!cancel.isEmpty());
}

void PromptDialog::setReportInfo(const QString &model, const QString &page,
                                 const QString &closeElement, const QString &okElement,
                                 const QString &cancelElement, const QString &extra)
{
    reportModel = model;
    reportPage = page;
    reportClose = closeElement;
    reportOkElement = okElement;
    reportCancelElement = cancelElement;
    reportExtra = extra;
    reportEnabled = true;
}

void PromptDialog::exec(QObject *receiver, ResultCallback callback)
{
    // The answer has its way out before the page shows, so that no answer is ever lost.
    if (receiver && callback)
        connect(this, &PromptDialog::execResult, receiver, std::move(callback));
    // Connected even without a receiver, so the dialog still goes away. deleteLater() waits for
    // the event loop, so the object outlives the emit.
    connect(this, &PromptDialog::execResult, this, &QObject::deleteLater);
    PromptHelper *helper = PromptHelper::instance();
    // Must precede showModal(): the page change is compared with the active page and has to find
    // this dialog's page there.
    helper->setActiveDialog(this, QString::fromLatin1(PromptHelper::kPromptSource));
    helper->showModal(QString());
    if (reportEnabled) {
        tallyhub::ins().reportUI(reportModel, reportPage, tallyhub::Appear, QString(),
                                 QStringLiteral("1"), reportExtra, -1);
    }
}

void PromptDialog::handleRejected()
{
    // Taking the decision also clears the active dialog, so a second click or the closing page
    // brings no second answer.
    if (!PromptHelper::instance()->takeDecisionFor(this))
        return;
    if (reportEnabled) {
        tallyhub::ins().reportUI(reportModel, reportPage, tallyhub::Click, reportCancelElement,
                                 QStringLiteral("1"), QString(), -1);
    }
    emit execResult(false);
}

void PromptDialog::handleReplaced(QObject *dialog)
{
    // Answers as closed; nobody clicked, so no click is reported.
    if (dialog == this)
        emit execResult(false);
}

void PromptDialog::handleAccepted()
{
    if (!PromptHelper::instance()->takeDecisionFor(this))
        return;
    if (reportEnabled) {
        tallyhub::ins().reportUI(reportModel, reportPage, tallyhub::Click, reportOkElement,
                                 QStringLiteral("1"), QString(), -1);
    }
    emit execResult(true);
}
