/*
 * Holds the texts and flags the prompt pages bind to, and decides which dialog a click belongs to.
 * A dialog becomes active through setActiveDialog() and stops being so in one of three ways: it
 * takes the decision, another dialog replaces it, or its page leaves the modal layer. The last two
 * end in sigDialogReplaced, which all dialogs hear and match against themselves.
 */
#include "dialog/prompt-helper.h"

#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlContext>
#include <QTimer>

PromptHelper *PromptHelper::instance()
{
    static PromptHelper helper;
    return &helper;
}

PromptHelper::PromptHelper()
{
    reset();
    publish();
    connect(RootContext::instance(), &RootContext::sigContextChanged, this, &PromptHelper::publish);
    connect(QMLCppUtils::instance(), &QMLCppUtils::modalDialogSourceChanged, this,
            &PromptHelper::onModalSourceChanged);
}

PromptHelper::~PromptHelper() = default;

void PromptHelper::publish()
{
    // Without a context nothing is published yet; sigContextChanged brings another call.
    if (QQmlContext *context = RootContext::instance()->context())
        context->setContextProperty(QStringLiteral("promptHelper"), this);
}

void PromptHelper::reset()
{
    // Translated on each call, so the texts follow the translator installed at that moment.
    setTitleString(QCoreApplication::translate("ui", "Notice"));
    setOkString(QCoreApplication::translate("ui", "OK"));
    setCancelString(QCoreApplication::translate("ui", "Cancel"));
    setQmlSource(QString());
}

void PromptHelper::showModal(const QString &source)
{
    QMLCppUtils::instance()->openModalDialog(source.isEmpty() ? QString::fromLatin1(kPromptSource)
                                                              : source);
}

void PromptHelper::setActiveDialog(QObject *dialog, const QString &page)
{
    // Read before the assignment, which would lose the old dialog. One that is already destroyed
    // reads as null through the QPointer and is not released.
    QObject *replaced = m_activeDialog.data();
    m_activeDialog = dialog;
    m_activePage = page;
    if (replaced && replaced != dialog)
        releaseReplaced(replaced);
}

void PromptHelper::onModalSourceChanged()
{
    // Another page (or none) took the modal layer while a question waited on its page.
    QObject *waiting = m_activeDialog.data();
    // Opening the active dialog's own page also lands here and must not release it.
    if (!waiting || QMLCppUtils::instance()->modalDialogSource() == m_activePage)
        return;
    // Cleared first, so a further page change cannot release the same dialog twice.
    m_activeDialog = nullptr;
    releaseReplaced(waiting);
}

void PromptHelper::releaseReplaced(QObject *dialog)
{
    qInfo() << "a dialog lost its page before an answer; it answers as closed:" << dialog;
    // Later, not from inside the exec() that replaced it: its answer may open a dialog of
    // its own. The dialog as context drops the call when it is gone by then.
    QTimer::singleShot(0, dialog, [this, dialog] { emit sigDialogReplaced(dialog); });
}

bool PromptHelper::takeDecisionFor(QObject *dialog)
{
    // Without the null test, a null argument would match an empty m_activeDialog and pass as a
    // decision.
    if (!dialog || m_activeDialog != dialog)
        return false;
    // Cleared before the caller answers, so its callback can open the next dialog without this one
    // counting as replaced.
    m_activeDialog = nullptr;
    return true;
}

// Generates the property setters; the early return keeps an unchanged value from waking the QML
// bindings.
#define PROMPT_SETTER(Setter, member, signal, Type) \
    void PromptHelper::Setter(Type value)            \
    {                                                \
        if (member == value)                         \
            return;                                  \
        member = value;                              \
        emit signal();                               \
    }

PROMPT_SETTER(setQmlSource, m_qmlSource, qmlSourceChanged, const QString &)
PROMPT_SETTER(setTitleString, m_titleString, titleStringChanged, const QString &)
PROMPT_SETTER(setOkString, m_okString, okStringChanged, const QString &)
PROMPT_SETTER(setCancelString, m_cancelString, cancelStringChanged, const QString &)
PROMPT_SETTER(setContentString, m_contentString, contentStringChanged, const QString &)
PROMPT_SETTER(setRemind, m_remind, remindChanged, bool)
PROMPT_SETTER(setRemindBtnShow, m_remindBtnShow, remindBtnShowChanged, bool)
PROMPT_SETTER(setOkBtnShow, m_okBtnShow, okBtnShowChanged, bool)
PROMPT_SETTER(setCancelBtnShow, m_cancelBtnShow, cancelBtnShowChanged, bool)

#undef PROMPT_SETTER
