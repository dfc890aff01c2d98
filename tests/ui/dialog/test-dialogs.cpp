/*
 * Checks the modal questions of the UI: how they open, who receives the user's decision, and when
 * a dialog deletes itself. The dialogs share one PromptHelper, which carries their texts and the
 * accept and reject signals, and one modal page source in QMLCppUtils, so the tests mostly probe
 * what happens when questions follow or replace one another. Many tests play the page's part by
 * emitting the helper's signals directly; the later ones load the real pages in a QQuickView and
 * click their buttons. Each test gets a new QML engine from init(), while the two singletons live
 * on and have to be reset between tests.
 */
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/dialog-base.h"
#include "dialog/prompt-dialog.h"
#include "dialog/prompt-helper.h"

#include <quick-input.h>
#include <telemetry-capture.h>
#include <test-env.h>
#include <tallyhub.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The two pages tell the kinds of dialog apart: a PromptDialog opens this one, while a DialogBase
// opens the frame page below, which shows the body named by qmlSource().
const QString kPromptPage = QStringLiteral("qrc:/ui/qml/dialog/PromptDialog.qml");
const QString kFramePage = QStringLiteral("qrc:/ui/qml/dialog/PromptHelper.qml");

// A dialog with a body page of its own that records what it was told.
class BodyDialog : public DialogBase
{
public:
    using DialogBase::DialogBase;
    // Public so that a test can replace it before exec(); qmlSource() hands it to the base class.
    QString source = QStringLiteral("qrc:/test/Body.qml");
    // The hooks are counted apart from the exec() callback, so a test can tell whether the
    // subclass hook ran as well as which answer was delivered.
    int accepted = 0;
    int rejected = 0;

protected:
    void onAccepted() override { ++accepted; }
    void onRejected() override { ++rejected; }
    QString qmlSource() override { return source; }
};

// Delivers pending deleteLater() requests at once. A test function runs without returning to the
// event loop, so a dialog that has just answered would otherwise still exist when the test checks
// that it is gone.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Dialogs are created with the test object as parent, which is how cleanup() finds those that a
// test left open.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row.
    void promptButtons_data();
    void promptButtons();
    void promptAnswerAndSelfDeletion_data();
    void promptAnswerAndSelfDeletion();
    void receiverGoneBeforeAnswer();
    void noCallbackStillDeletes();
    void onlyTheAskingDialogGetsTheAnswer();
    void replacedDialogAnswersClosed_data();
    void replacedDialogAnswersClosed();
    void replacedBodyDialogRunsItsRejectHook();
    void pageTakenByAnotherPageAnswersClosed();
    void answerOfAReplacedDialogMayAskAgain();
    void unopenedDialogIgnoresAnswers();
    void dialogBaseBodyAndAnswer_data();
    void dialogBaseBodyAndAnswer();
    void dialogBaseStartsWithFreshButtons();
    void reportedPrompt();
    void pagesDeliverDecisions();
    void chainedPromptStaysShown();
    void closeButtonRejectsAfterAnimation();
    void remindCheckBox();

private:
    // The caller owns the returned view and must destroy it before cleanup() deletes the engine it
    // runs on. The tests hold it in a QScopedPointer for that.
    QQuickView *showHost();
    // Gives null while no modal page is loaded, so it can be polled with QTRY_VERIFY for a page's
    // arrival and for its removal.
    QQuickItem *modalItem(QQuickView *view);
    void click(QQuickView *view, QQuickItem *item);

    TestEnv env;
    // Valid between init() and cleanup() only; not owned through a QObject parent.
    QQmlEngine *engine = nullptr;
};

void TestDialogs::initTestCase()
{
    registerUiTypes();
    TelemetryCapture::installWithoutService();
}

void TestDialogs::init()
{
    // A new engine per test means that no context property, such as dialogContent, carries over
    // from an earlier test.
    engine = new QQmlEngine;
    engine->rootContext()->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    // Dialogs publish themselves to QML through RootContext, so it has to point at this engine's
    // root context before a test opens one.
    RootContext::instance()->setContext(engine->rootContext());
    // The remind flag lives in the singleton and would otherwise keep the value the previous test
    // gave it.
    PromptHelper::instance()->setRemind(false);
    QMLCppUtils::instance()->closeModalDialog();
}

void TestDialogs::cleanup()
{
    // A question a test left open must not answer into the test's gone locals.
    const QObjectList children = this->children();
    // The loop walks a copy of the child list, because deleting a child removes it from the
    // parent's own list.
    for (QObject *child : children) {
        // BodyDialog has no Q_OBJECT of its own, so it is recognised through its base class
        // DialogBase.
        if (qobject_cast<PromptDialog *>(child) || qobject_cast<DialogBase *>(child))
            delete child;
    }
    runDeferredDeletes();
    QMLCppUtils::instance()->closeModalDialog();
    // The root context dies with the engine, so the singleton must let go of it first.
    RootContext::instance()->setContext(nullptr);
    delete engine;
    engine = nullptr;
}

void TestDialogs::promptButtons_data()
{
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<bool>("okShown");
    QTest::addColumn<bool>("cancelShown");

    // An empty text hides its button: "Got It" with "" leaves OK alone, and "" with "Close" leaves
    // cancel alone.
    QTest::newRow("information prompt") << "Got It" << "" << true << false;
    QTest::newRow("question") << "Yes" << "No" << true << true;
    QTest::newRow("cancel only") << "" << "Close" << false << true;
}

void TestDialogs::promptButtons()
{
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QFETCH(bool, okShown);
    QFETCH(bool, cancelShown);

    PromptHelper *helper = PromptHelper::instance();
    // Stale text from an earlier question. Constructing the next PromptDialog must already replace
    // it with the default title, before any setter or exec() is called.
    helper->setTitleString(QStringLiteral("left over"));
    auto *dialog = new PromptDialog(this);
    QCOMPARE(helper->titleString(), QStringLiteral("Notice"));
    QCOMPARE(helper->qmlSource(), QString());
    dialog->setContent(QStringLiteral("content"));
    dialog->setButtons(ok, cancel);
    QCOMPARE(helper->okString(), ok);
    QCOMPARE(helper->cancelString(), cancel);
    QCOMPARE(helper->okBtnShow(), okShown);
    QCOMPARE(helper->cancelBtnShow(), cancelShown);
    // This dialog was not opened, so no answer will come to make it delete itself.
    delete dialog;
}

void TestDialogs::promptAnswerAndSelfDeletion_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void TestDialogs::promptAnswerAndSelfDeletion()
{
    QFETCH(bool, accept);

    // A QPointer turns null when its object is destroyed, which lets the test watch the
    // self-deletion without touching freed memory.
    QPointer<PromptDialog> dialog(new PromptDialog(this));
    QObject receiver;
    QList<bool> answers;
    dialog->exec(&receiver, [&](bool result) {
        answers << result;
        QVERIFY(dialog); // deleted later, not while its answer runs
    });
    // exec() does not block: on return the page is set and the answer is still outstanding.
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kPromptPage);
    QVERIFY(answers.isEmpty());

    if (accept)
        emit PromptHelper::instance()->sigAccepted();
    else
        emit PromptHelper::instance()->sigRejected();

    // The answer has arrived by the time emit returns; only the deletion is deferred. That is why
    // the dialog is still there on the next line and gone after the deferred deletes have run.
    QCOMPARE(answers, QList<bool>{accept});
    QVERIFY(dialog);
    runDeferredDeletes();
    QVERIFY(!dialog);

    // A second decision on the page reaches nobody.
    emit PromptHelper::instance()->sigAccepted();
    QCOMPARE(answers.size(), 1);
}

void TestDialogs::receiverGoneBeforeAnswer()
{
    QPointer<PromptDialog> dialog(new PromptDialog(this));
    // On the heap so that it can be destroyed while the question is still open.
    auto *receiver = new QObject;
    int calls = 0;
    dialog->exec(receiver, [&](bool) { ++calls; });
    delete receiver;

    // With its receiver gone the callback is skipped, yet the decision still has to end the
    // dialog, or it would linger until its parent dies.
    emit PromptHelper::instance()->sigAccepted();
    runDeferredDeletes();
    QCOMPARE(calls, 0);
    QVERIFY(!dialog);
}

void TestDialogs::noCallbackStillDeletes()
{
    QPointer<PromptDialog> prompt(new PromptDialog(this));
    // Neither receiver nor callback is required. Deletion hangs on the decision itself, not on
    // somebody listening.
    prompt->exec(nullptr, nullptr);
    emit PromptHelper::instance()->sigRejected();
    runDeferredDeletes();
    QVERIFY(!prompt);

    QPointer<BodyDialog> body(new BodyDialog(this));
    body->exec(this, nullptr);
    emit PromptHelper::instance()->sigAccepted();
    runDeferredDeletes();
    QVERIFY(!body);
}

void TestDialogs::onlyTheAskingDialogGetsTheAnswer()
{
    // The first question's page is replaced by a second question before the user decides.
    QPointer<BodyDialog> first(new BodyDialog(this));
    QList<bool> firstAnswers;
    first->exec(this, [&](bool result) { firstAnswers << result; });

    QPointer<PromptDialog> second(new PromptDialog(this));
    QList<bool> secondAnswers;
    second->exec(this, [&](bool result) { secondAnswers << result; });

    // Both dialogs depend on the same helper signal, so this single emit shows whether the first,
    // already replaced, wrongly reacts to it.
    emit PromptHelper::instance()->sigAccepted();
    runDeferredDeletes();

    QCOMPARE(secondAnswers, QList<bool>{true});
    // The user's decision was the second question's: the first never takes it (it answers
    // as closed, having lost its page).
    QCOMPARE(first ? first->accepted : 0, 0);
    QVERIFY(!second);
    // The closing answer comes on a later turn of the event loop, hence the polling here, whereas
    // the second answer could be compared directly.
    QTRY_COMPARE(firstAnswers, QList<bool>{false});
    QTRY_VERIFY(!first);
}

void TestDialogs::replacedDialogAnswersClosed_data()
{
    QTest::addColumn<bool>("firstIsBody");
    QTest::addColumn<bool>("secondIsBody");
    // The four rows cover every pairing of the two kinds, since either kind can lose its page to
    // either kind.
    QTest::newRow("prompt by prompt") << false << false;
    QTest::newRow("prompt by body dialog") << false << true;
    QTest::newRow("body dialog by prompt") << true << false;
    QTest::newRow("body dialog by body dialog") << true << true;
}

void TestDialogs::replacedDialogAnswersClosed()
{
    QFETCH(bool, firstIsBody);
    QFETCH(bool, secondIsBody);

    // Opens a question of either kind; its answers land in `answers`.
    auto open = [this](bool body, QList<bool> *answers) -> QPointer<QObject> {
        if (body) {
            auto *dialog = new BodyDialog(this);
            // The pointer is captured by value because the parameter ends when this helper
            // returns; the list it points to belongs to the test and outlives the answer.
            dialog->exec(this, [answers](bool result) { *answers << result; });
            return dialog;
        }
        auto *dialog = new PromptDialog(this);
        dialog->exec(this, [answers](bool result) { *answers << result; });
        return dialog;
    };

    QList<bool> firstAnswers;
    QList<bool> secondAnswers;
    QPointer<QObject> first = open(firstIsBody, &firstAnswers);
    QPointer<QObject> second = open(secondIsBody, &secondAnswers);

    // Replaced, the first question answers as closed, once, on a later turn; the second one
    // keeps its page and waits for the user.
    QVERIFY(firstAnswers.isEmpty());
    QTRY_COMPARE(firstAnswers, QList<bool>{false});
    QTRY_VERIFY(!first);
    QVERIFY(secondAnswers.isEmpty());
    // The first dialog's late closing must not clear the second one's registration, nor, checked
    // next, its body source.
    QCOMPARE(PromptHelper::instance()->activeDialog(), second.data());
    if (secondIsBody)
        QCOMPARE(PromptHelper::instance()->qmlSource(), QStringLiteral("qrc:/test/Body.qml"));

    emit PromptHelper::instance()->sigAccepted();
    QCOMPARE(secondAnswers, QList<bool>{true});
    // Gives a wrongly queued second answer of the first dialog time to show up before its list is
    // compared again.
    QTest::qWait(20);
    QCOMPARE(firstAnswers, QList<bool>{false});
    runDeferredDeletes();
    QVERIFY(!second);
}

void TestDialogs::replacedBodyDialogRunsItsRejectHook()
{
    QPointer<BodyDialog> first(new BodyDialog(this));
    // Even without a callback, losing the page has to run the reject hook.
    first->exec(nullptr, nullptr);
    auto *second = new PromptDialog(this);
    second->exec(nullptr, nullptr);
    int rejected = 0;
    // Connecting after exec() is early enough because the closing answer is queued. The count is
    // copied while the dialog still exists, and reading 1 at this moment shows that onRejected()
    // ran before execResult was emitted.
    connect(first.data(), &DialogBase::execResult, this, [&](bool) { rejected = first->rejected; });
    QTRY_VERIFY(!first);
    QCOMPARE(rejected, 1);
    // The page and its texts now belong to the second question.
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kPromptPage);
    // Settles the second question so that it is not left waiting.
    emit PromptHelper::instance()->sigRejected();
}

void TestDialogs::pageTakenByAnotherPageAnswersClosed()
{
    // A waiting question whose page another modal page takes (or that the layer closes)
    // answers as closed.
    QList<bool> answers;
    auto *prompt = new PromptDialog(this);
    prompt->exec(this, [&](bool result) { answers << result; });
    // The new page is not a dialog at all, so the prompt has to notice the change of the modal
    // page itself rather than the arrival of another question.
    QMLCppUtils::instance()->openModalDialog(QStringLiteral("qrc:/ui/qml/Setting/SettingView.qml"));
    QTRY_COMPARE(answers, QList<bool>{false});
    QVERIFY(!PromptHelper::instance()->activeDialog());

    QList<bool> bodyAnswers;
    auto *body = new BodyDialog(this);
    body->exec(this, [&](bool result) { bodyAnswers << result; });
    // Here nothing takes the page's place: closing the layer alone must also answer the waiting
    // dialog with false.
    QMLCppUtils::instance()->closeModalDialog();
    QTRY_COMPARE(bodyAnswers, QList<bool>{false});

    // A question answered by the user does not answer again when its page closes.
    QList<bool> decided;
    auto *third = new PromptDialog(this);
    third->exec(this, [&](bool result) { decided << result; });
    // The user's decision comes first and the close after it. The list must hold the one true,
    // with no false added by the closing page.
    emit PromptHelper::instance()->sigAccepted();
    QMLCppUtils::instance()->closeModalDialog();
    QTest::qWait(20);
    QCOMPARE(decided, QList<bool>{true});
}

void TestDialogs::answerOfAReplacedDialogMayAskAgain()
{
    // The replaced question's answer opens a question of its own: that one replaces the
    // second, which answers as closed in turn. Nobody is left waiting.
    QList<bool> secondAnswers;
    QList<bool> thirdAnswers;
    auto *first = new PromptDialog(this);
    // Runs when the second dialog has taken the first one's page. Sequence: second replaces first,
    // first answers false and opens third, third replaces second, second answers false, and the
    // accept below reaches third.
    first->exec(this, [&](bool) {
        auto *third = new PromptDialog(this);
        third->exec(this, [&](bool result) { thirdAnswers << result; });
    });
    auto *second = new PromptDialog(this);
    second->exec(this, [&](bool result) { secondAnswers << result; });

    QTRY_COMPARE(secondAnswers, QList<bool>{false});
    QVERIFY(thirdAnswers.isEmpty());
    emit PromptHelper::instance()->sigAccepted();
    QCOMPARE(thirdAnswers, QList<bool>{true});
}

void TestDialogs::unopenedDialogIgnoresAnswers()
{
    QPointer<PromptDialog> unopened(new PromptDialog(this));
    // Watches the signal itself, since without exec() there is no callback that could record an
    // answer.
    QSignalSpy unopenedResults(unopened.data(), &PromptDialog::execResult);
    QPointer<BodyDialog> unopenedBody(new BodyDialog(this));

    // Both decisions are sent, because a dialog that was merely constructed must neither answer
    // nor delete itself on either of them.
    emit PromptHelper::instance()->sigRejected();
    emit PromptHelper::instance()->sigAccepted();
    runDeferredDeletes();

    QCOMPARE(unopenedResults.count(), 0);
    QCOMPARE(unopenedBody->accepted + unopenedBody->rejected, 0);
    QVERIFY(unopened);
    QVERIFY(unopenedBody);
    // Dialogs that were not opened do not delete themselves, so their creator has to.
    delete unopened;
    delete unopenedBody;
}

void TestDialogs::dialogBaseBodyAndAnswer_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void TestDialogs::dialogBaseBodyAndAnswer()
{
    QFETCH(bool, accept);

    PromptHelper *helper = PromptHelper::instance();
    QPointer<BodyDialog> dialog(new BodyDialog(this));
    dialog->setTitle(QStringLiteral("Choose"));
    dialog->setButtons(QStringLiteral("Go"), QStringLiteral("Stay"));
    // Starts out non-empty so that the later comparison with an empty string passes only if the
    // callback ran and found the body source cleared.
    QString bodyWhenAnswered = QStringLiteral("unset");
    QList<bool> answers;
    dialog->exec(this, [&](bool result) {
        answers << result;
        bodyWhenAnswered = helper->qmlSource();
    });

    // The body page reaches its dialog through this context property, which must be reset once the
    // dialog is deleted, as checked at the end.
    QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("dialogContent")).value<QObject *>(),
             dialog.data());
    QCOMPARE(helper->qmlSource(), dialog->source);
    QCOMPARE(helper->titleString(), QStringLiteral("Choose"));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kFramePage);

    if (accept)
        emit helper->sigAccepted();
    else
        emit helper->sigRejected();

    QCOMPARE(answers, QList<bool>{accept});
    QCOMPARE(bodyWhenAnswered, QString()); // the body unloaded before the answer
    // The hook matching the decision runs exactly once and the other one not at all.
    QCOMPARE(dialog->accepted, accept ? 1 : 0);
    QCOMPARE(dialog->rejected, accept ? 0 : 1);
    runDeferredDeletes();
    QVERIFY(!dialog);
    // The page can no longer reach the deleted dialog.
    QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("dialogContent")).value<QObject *>(),
             nullptr);
}

void TestDialogs::dialogBaseStartsWithFreshButtons()
{
    PromptHelper *helper = PromptHelper::instance();
    auto *information = new PromptDialog(this);
    // Hides the cancel button and, with the next line, shows the remind box. Both settings stay in
    // the shared helper after this dialog is answered.
    information->setButtons(QStringLiteral("OK"), QString());
    helper->setRemindBtnShow(true);
    information->exec(this, [](bool) {});
    emit helper->sigAccepted();

    auto *next = new BodyDialog(this);
    // The defaults must be back as soon as the next dialog is constructed. Resetting them later,
    // in exec(), would overwrite what the caller had set in between.
    QVERIFY(helper->okBtnShow());
    QVERIFY(helper->cancelBtnShow());
    QVERIFY(!helper->remindBtnShow());
    QCOMPARE(helper->okString(), QStringLiteral("OK"));
    QCOMPARE(helper->cancelString(), QStringLiteral("Cancel"));
    delete next;
}

void TestDialogs::reportedPrompt()
{
    TelemetryCapture::clear();
    auto *accepted = new PromptDialog(this);
    // The last argument comes back as the extra text of the appear event; the click event is
    // expected with an empty one.
    accepted->setReportInfo(QStringLiteral("launcher"), QStringLiteral("closedialog"), QStringLiteral("closebutton"),
                            QStringLiteral("okbutton"), QStringLiteral("cancelbutton"), QStringLiteral("shown"));
    accepted->exec(this, [](bool) {});
    emit PromptHelper::instance()->sigAccepted();

    auto *closed = new PromptDialog(this);
    closed->setReportInfo(QStringLiteral("launcher"), QStringLiteral("closedialog"), QStringLiteral("closebutton"),
                          QStringLiteral("okbutton"), QStringLiteral("cancelbutton"), QString());
    closed->exec(this, [](bool) {});
    emit PromptHelper::instance()->sigRejected(); // the close button rejects as well

    // Without setReportInfo() a dialog reports nothing, so the expected total is 2 + 2 + 0 = 4
    // events.
    auto *silent = new PromptDialog(this);
    silent->exec(this, [](bool) {});
    emit PromptHelper::instance()->sigAccepted();

    QTRY_COMPARE_WITH_TIMEOUT(TelemetryCapture::events().size(), 4, 30000);
    // Leaves time for a surplus event, such as one from the silent dialog, to arrive before the
    // exact count is checked.
    QTest::qWait(200);
    const QList<QJsonObject> events = TelemetryCapture::events();
    QCOMPARE(events.size(), 4);
    QStringList seen;
    for (const QJsonObject &event : events) {
        QCOMPARE(event.value(QStringLiteral("modelname")).toString(), QStringLiteral("launcher"));
        QCOMPARE(event.value(QStringLiteral("pagename")).toString(), QStringLiteral("closedialog"));
        QCOMPARE(event.value(QStringLiteral("eventresult")).toString(), QStringLiteral("1"));
        seen << event.value(QStringLiteral("actiontype")).toString() + QLatin1Char(':')
                    + event.value(QStringLiteral("elementname")).toString() + QLatin1Char(':')
                    + event.value(QStringLiteral("extra")).toString();
    }
    // Each entry reads type:element:extra. A rejection is reported as the cancel button, even
    // though the close button rejects too.
    QCOMPARE(seen, (QStringList{QStringLiteral("appear::shown"), QStringLiteral("click:okbutton:"),
                                QStringLiteral("appear::"), QStringLiteral("click:cancelbutton:")}));
}

QQuickView *TestDialogs::showHost()
{
    // Uses the test's engine, so the host page sees the CppUtils property that init() set.
    auto *view = new QQuickView(engine, nullptr);
    view->setSource(QUrl::fromLocalFile(TestEnv::sourceDir() + QStringLiteral("/tests/ui/qml/ModalHost.qml")));
    if (view->status() != QQuickView::Ready)
        qWarning() << view->errors();
    view->show();
    return view;
}

QQuickItem *TestDialogs::modalItem(QQuickView *view)
{
    auto *loader = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("modalLoader"));
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
}

void TestDialogs::click(QQuickView *view, QQuickItem *item)
{
    quick::click(view, item, quick::ClickMode::EvenIfDisabled);
}

void TestDialogs::pagesDeliverDecisions()
{
    QScopedPointer<QQuickView> view(showHost());
    QVERIFY(QTest::qWaitForWindowExposed(view.data()));

    auto *prompt = new PromptDialog(this);
    prompt->setTitle(QStringLiteral("Delete Resources"));
    prompt->setContent(QStringLiteral("All downloaded files will be removed."));
    prompt->setButtons(QStringLiteral("Delete"), QStringLiteral("Keep"));
    QList<bool> answers;
    prompt->exec(this, [&](bool result) { answers << result; });

    QTRY_VERIFY(modalItem(view.data()));
    QQuickItem *page = modalItem(view.data());
    QCOMPARE(page->objectName(), QStringLiteral("promptDialogPage"));
    // Waits for the page to be fully opaque before any click is sent to it.
    QTRY_COMPARE(page->opacity(), 1.0);
    auto *cancel = page->findChild<QQuickItem *>(QStringLiteral("cancelButton"));
    auto *ok = page->findChild<QQuickItem *>(QStringLiteral("okButton"));
    QVERIFY(cancel->x() + cancel->width() <= ok->x()); // cancel sits left of OK
    click(view.data(), cancel);

    // No polling is needed: the cancel button's decision is delivered during the click. Only the
    // removal of the page may take longer.
    QCOMPARE(answers, QList<bool>{false});
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QTRY_VERIFY(!modalItem(view.data()));
}

void TestDialogs::chainedPromptStaysShown()
{
    QScopedPointer<QQuickView> view(showHost());
    QVERIFY(QTest::qWaitForWindowExposed(view.data()));

    // The answer to the first question opens a different page at once.
    QPointer<BodyDialog> follow;
    QList<bool> followAnswers;
    auto *first = new PromptDialog(this);
    first->setButtons(QStringLiteral("Repair"), QStringLiteral("Cancel"));
    first->exec(this, [&](bool) {
        follow = new BodyDialog(this);
        // The frame page is really loaded in this test, so it is given no body to load.
        follow->source = QString();
        follow->exec(this, [&](bool result) { followAnswers << result; });
    });
    QTRY_VERIFY(modalItem(view.data()));
    click(view.data(), modalItem(view.data())->findChild<QQuickItem *>(QStringLiteral("okButton")));

    // Set inside the first answer, which therefore ran during the click.
    QVERIFY(follow);
    // Leaves time for a late close belonging to the first page. The source must still be the frame
    // page afterwards, or the first question's end would have taken the follow-up down with it.
    QTest::qWait(50);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kFramePage);
    QTRY_VERIFY(modalItem(view.data()));
    QCOMPARE(modalItem(view.data())->objectName(), QStringLiteral("promptHelperPage"));

    // The follow-up page answers its own dialog only.
    QTRY_COMPARE(modalItem(view.data())->opacity(), 1.0);
    click(view.data(), modalItem(view.data())->findChild<QQuickItem *>(QStringLiteral("okButton")));
    // One entry only: the click that answered the first question must not have counted for the
    // follow-up too.
    QCOMPARE(followAnswers, QList<bool>{true});
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
}

void TestDialogs::closeButtonRejectsAfterAnimation()
{
    QScopedPointer<QQuickView> view(showHost());
    QVERIFY(QTest::qWaitForWindowExposed(view.data()));
    auto *prompt = new PromptDialog(this);
    QList<bool> answers;
    prompt->exec(this, [&](bool result) { answers << result; });
    QTRY_VERIFY(modalItem(view.data()));
    QTRY_COMPARE(modalItem(view.data())->opacity(), 1.0);

    click(view.data(), modalItem(view.data())->findChild<QQuickItem *>(QStringLiteral("closeButton")));
    // The page fades out, then rejects.
    QTRY_COMPARE(answers, QList<bool>{false});
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
}

void TestDialogs::remindCheckBox()
{
    QScopedPointer<QQuickView> view(showHost());
    QVERIFY(QTest::qWaitForWindowExposed(view.data()));
    PromptHelper *helper = PromptHelper::instance();
    auto *dialog = new BodyDialog(this);
    dialog->source = QString();
    dialog->setRemindBtnShow(true);
    // The box shows the opposite of the flag: remind true means unchecked, and ticking the box
    // sets remind to false.
    dialog->setRemind(true);
    dialog->exec(this, [](bool) {});
    QTRY_VERIFY(modalItem(view.data()));
    QTRY_COMPARE(modalItem(view.data())->opacity(), 1.0);
    auto *box = modalItem(view.data())->findChild<QQuickItem *>(QStringLiteral("remindBox"));
    QVERIFY(box->isVisible());
    QCOMPARE(box->property("checked").toBool(), false);

    click(view.data(), box);
    QCOMPARE(box->property("checked").toBool(), true);
    QCOMPARE(helper->remind(), false);
    // The box keeps following the shared value.
    helper->setRemind(true);
    // The click must not have broken the link between the two: setting the flag back to true from
    // C++ unticks the box again.
    QCOMPARE(box->property("checked").toBool(), false);
    // Answers the dialog while its view still exists.
    emit helper->sigRejected();
}

QTEST_MAIN(TestDialogs)
#include "test-dialogs.moc"
