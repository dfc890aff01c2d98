#include "dialog/dialog-base.h"

#include "common/ui/root-context.h"
#include "dialog/prompt-helper.h"

#include <QQmlContext>

DialogBase::DialogBase(QObject *parent)
    : QObject(parent)
{
    PromptHelper *helper = PromptHelper::instance();
    helper->reset();
    // Buttons and check box start as a fresh dialog expects them, whatever the previous
    // dialog left on the shared page.
    helper->setOkBtnShow(true);
    helper->setCancelBtnShow(true);
    helper->setRemindBtnShow(false);
    connect(helper, &PromptHelper::sigRejected, this, &DialogBase::handleRejected);
    connect(helper, &PromptHelper::sigAccepted, this, &DialogBase::handleAccepted);
    connect(helper, &PromptHelper::sigDialogReplaced, this, &DialogBase::handleReplaced);
}

DialogBase::~DialogBase()
{
    // The body page must never reach a deleted dialog through "dialogContent".
    if (QQmlContext *context = RootContext::instance()->context()) {
        if (context->contextProperty(QStringLiteral("dialogContent")).value<QObject *>() == this)
            context->setContextProperty(QStringLiteral("dialogContent"), static_cast<QObject *>(nullptr));
    }
}

void DialogBase::setTitle(const QString &title)
{
    PromptHelper::instance()->setTitleString(title);
}

void DialogBase::setButtons(const QString &ok, const QString &cancel)
{
    PromptHelper::instance()->setOkString(ok);
    PromptHelper::instance()->setCancelString(cancel);
}

void DialogBase::setButtonsShow(bool ok, bool cancel)
{
    PromptHelper::instance()->setOkBtnShow(ok);
    PromptHelper::instance()->setCancelBtnShow(cancel);
}

void DialogBase::setRemindBtnShow(bool show)
{
    PromptHelper::instance()->setRemindBtnShow(show);
}

void DialogBase::setRemind(bool remind)
{
    PromptHelper::instance()->setRemind(remind);
}

bool DialogBase::remind() const
{
    return PromptHelper::instance()->remind();
}

void DialogBase::exec(QObject *receiver, ResultCallback callback)
{
    PromptHelper *helper = PromptHelper::instance();
    // The answer has its way out before the page shows, so that no answer is ever lost.
    if (receiver && callback)
        connect(this, &DialogBase::execResult, receiver, std::move(callback));
    connect(this, &DialogBase::execResult, this, &QObject::deleteLater);
    RootContext::instance()->setContextProperty(QStringLiteral("dialogContent"), this);
    helper->setQmlSource(qmlSource());
    helper->setActiveDialog(this, QString::fromLatin1(PromptHelper::kFrameSource));
    helper->showModal(QString::fromLatin1(PromptHelper::kFrameSource));
}

void DialogBase::onRejected()
{
}

void DialogBase::onAccepted()
{
}

QString DialogBase::qmlSource()
{
    return QString();
}

void DialogBase::handleRejected()
{
    if (!PromptHelper::instance()->takeDecisionFor(this))
        return;
    onRejected();
    PromptHelper::instance()->setQmlSource(QString());
    emit execResult(false);
}

void DialogBase::handleReplaced(QObject *dialog)
{
    if (dialog != this)
        return;
    // As the close button would, but the page and its body now belong to another.
    onRejected();
    emit execResult(false);
}

void DialogBase::handleAccepted()
{
    if (!PromptHelper::instance()->takeDecisionFor(this))
        return;
    onAccepted();
    PromptHelper::instance()->setQmlSource(QString());
    emit execResult(true);
}
