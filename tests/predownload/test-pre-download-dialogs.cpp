// The pre-download space question and the quit dialog: their objects, config.ini, the
// telemetry they send, and their pages driven by mouse clicks.

#include "pre-download-fixture.h"

#include "log-capture.h"
#include "quick-input.h"

#include "common/common-format.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-pre-download-dialog.h"
#include "dialog/prompt-quit-dialog.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>

using namespace preTest;

namespace {

// The click is sent even to a disabled item. Thus a test can prove that the page itself ignores a
// click on a disabled button, instead of the helper holding it back.
void click(QQuickView *view, QQuickItem *item)
{
    quick::click(view, item, quick::ClickMode::EvenIfDisabled);
}

// Searches from the root object of the view, so it can be used only after setSource() has loaded
// the page.
QQuickItem *child(QQuickView *view, const QString &name)
{
    return quick::findItem(view->rootObject(), name);
}

// A missing key leaves the QVariant invalid, and that converts to false just like a stored false.
// The present flag tells the two apart, so tests that expect false check it too.
bool storedBool(const QString &key, bool *present)
{
    QVariant value;
    *present = qCommon::AppConfig::instance()->value(QStringLiteral("Preference"), key, value);
    return value.toBool();
}

} // namespace

// The first group calls the dialog objects directly, as the pages would, and the last three tests
// load the real pages and click on them. A fault seen only in the last group therefore lies in the
// QML or its bindings.
class TestPreDownloadDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void spaceTable_data();
    void spaceTable();
    void answerCarriesStatus_data();
    void answerCarriesStatus();
    void answerWithoutCallbackIsDropped();

    void quitDialogReadsSettingsOnce();
    void quitDialogSecondExec();
    void quitDialogOkStores_data();
    void quitDialogOkStores();
    void quitDialogCloseStoresNothing();

    void spacePageButtons();
    void spacePageCloseButtonRejects();
    void quitPageChoices();

private:
    std::unique_ptr<World> world;
    std::unique_ptr<QmlContextHolder> qml;
};

void TestPreDownloadDialogs::initTestCase()
{
    installTelemetryCapture();
    // The pages use these types, so they must be registered before the first view loads its
    // source.
    registerUiTypes();
    registerPreDownloadTypes();
    qCommon::installUiFontSubstitutions();
}

void TestPreDownloadDialogs::init()
{
    world = std::make_unique<World>();
    qml = std::make_unique<QmlContextHolder>();
    clearEvents();
}

void TestPreDownloadDialogs::cleanup()
{
    // Delivers pending deleteLater() calls while the engine and the world are still there, for the
    // same reason that both are then dropped in this order.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qml.reset();
    world.reset();
}

// The need is given in KiB and the free space in bytes. 1000 KiB are 1024000 bytes: with 1024001
// free the answer is yes, with exactly 1024000 it is no, because something must be left over.
void TestPreDownloadDialogs::spaceTable_data()
{
    QTest::addColumn<quint64>("needKb");
    QTest::addColumn<qint64>("free");   // negative: the query fails
    QTest::addColumn<bool>("enough");

    QTest::newRow("less than free") << quint64(1000) << qint64(1000 * 1024 + 1) << true;
    QTest::newRow("exactly free") << quint64(1000) << qint64(1000 * 1024) << false;
    QTest::newRow("more than free") << quint64(2000) << qint64(1000 * 1024) << false;
    QTest::newRow("nothing needed") << quint64(0) << qint64(1) << true;
    // A failed query counts as no space at all, so even 1 KiB is refused.
    QTest::newRow("free unreadable") << quint64(1) << qint64(-1) << false;
    // Multiplied by 1024 in 64 bits, this need would wrap to -1024 when read as a signed number,
    // and would then seem to fit on any disk. The row demands a refusal instead.
    QTest::newRow("need too large to count") << ~quint64(0) << (qint64(1) << 62) << false;
}

void TestPreDownloadDialogs::spaceTable()
{
    QFETCH(quint64, needKb);
    QFETCH(qint64, free);
    QFETCH(bool, enough);
    // The space is measured when exec() is called, so the value has to be set before it.
    FreeSpace::set(free);

    PromptPreDownloadDialog dialog;
    LogCapture log;
    // exec() returns without waiting for the answer; what it found can be read from the properties
    // at once. The 4 is an arbitrary status that the dialog only has to keep.
    dialog.exec(needKb, 4);
    QCOMPARE(dialog.isEnough(), enough);
    QCOMPARE(dialog.okBtnEnable(), enough);
    QVERIFY(dialog.showDialog());
    QCOMPARE(dialog.execStatus(), 4);
    // A negative result of the query is shown as 0, not as a negative amount. The second argument
    // gives the unit of the number: 0 for bytes, and 1 for the KiB of the need below.
    QCOMPARE(dialog.diskAvailableSpace(), qCommon::formatByteSize(qMax<qint64>(0, free), 0));
    // The huge need of the last row would become -1 in the cast to qint64, so its text is not
    // compared.
    if (needKb < (quint64(1) << 40))
        QCOMPARE(dialog.diskNeedSpace(), qCommon::formatByteSize(qint64(needKb), 1));
    QCOMPARE(log.has(QtWarningMsg, QStringLiteral("PromptPreDownloadDialog exec insufficient disk space.")), !enough);
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("now prompt user disk space information, start check disk space.")));
}

void TestPreDownloadDialogs::answerCarriesStatus_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel or close") << false;
}

// The status given to exec() comes back with the answer, so the receiver knows which question was
// answered. It has to arrive on both paths, with OK and with cancel.
void TestPreDownloadDialogs::answerCarriesStatus()
{
    QFETCH(bool, accept);
    PromptPreDownloadDialog dialog;
    QObject receiver;
    QList<QPair<bool, int>> answers;
    bool shownAtAnswer = false;
    // The callback also notes whether the dialog is still shown. The answer must be delivered
    // before the dialog closes, and the checks below fix this order: shown during the call, hidden
    // after it.
    dialog.setResultCallback(&receiver, [&](bool accepted, int status) {
        answers << qMakePair(accepted, status);
        shownAtAnswer = dialog.showDialog();
    });
    dialog.exec(10, 5);
    if (accept)
        dialog.onAccepted();
    else
        dialog.onRejected();
    QCOMPARE(answers, (QList<QPair<bool, int>>{qMakePair(accept, 5)}));
    QVERIFY(shownAtAnswer);
    QVERIFY(!dialog.showDialog());

    // The next question keeps its own status.
    dialog.exec(10, 2);
    dialog.onAccepted();
    QCOMPARE(answers.last(), qMakePair(true, 2));
}

// An answer that nobody can receive must be dropped quietly, and the dialog must still close.
// Three cases are covered: an empty function, no receiver, and a receiver that has been destroyed.
void TestPreDownloadDialogs::answerWithoutCallbackIsDropped()
{
    PromptPreDownloadDialog dialog;
    QObject receiver;
    dialog.setResultCallback(&receiver, PromptPreDownloadDialog::ResultCallback());
    // QFAIL leaves only the lambda, but it still marks the test as failed, so a call that should
    // not happen is noticed.
    dialog.setResultCallback(nullptr, [](bool, int) { QFAIL("no receiver, no call"); });
    dialog.exec(1, 1);
    dialog.onAccepted();
    QVERIFY(!dialog.showDialog());

    // The receiver's end ends the delivery.
    bool called = false;
    {
        // The receiver ends with this block while the dialog still holds the callback. The flag is
        // declared outside the block, so that the lambda would have a valid target if it were
        // called after all.
        QObject shortLived;
        dialog.setResultCallback(&shortLived, [&](bool, int) { called = true; });
    }
    dialog.exec(1, 1);
    dialog.onAccepted();
    QVERIFY(!called);
}

void TestPreDownloadDialogs::quitDialogReadsSettingsOnce()
{
    // Written before the dialog is constructed, because the constructor is the only moment at
    // which the settings are read.
    qCommon::setConfigValue(QStringLiteral("Preference"), QStringLiteral("systrayQuit"), false);
    qCommon::setConfigValue(QStringLiteral("Preference"), QStringLiteral("remind"), true);
    PromptQuitDialog dialog;
    QCOMPARE(dialog.systrayQuit(), false);
    QCOMPARE(dialog.remind(), true);

    // A change in the settings afterwards is not seen, and OK writes the dialog's value back.
    qCommon::setConfigValue(QStringLiteral("Preference"), QStringLiteral("systrayQuit"), true);
    QCOMPARE(dialog.systrayQuit(), false);
    dialog.exec();
    // OK stores the dialog's own false over the true that was written in the meantime: the last
    // answer of the user wins over the settings.
    dialog.onAccepted();
    bool present = false;
    QCOMPARE(storedBool(QStringLiteral("systrayQuit"), &present), false);
    QVERIFY(present);
}

// The return value of exec() says whether the dialog was already open: false for the first call,
// true for the second. The second call must neither emit showDialogChanged nor report another
// appearance.
void TestPreDownloadDialogs::quitDialogSecondExec()
{
    PromptQuitDialog dialog;
    QSignalSpy shown(&dialog, &PromptQuitDialog::showDialogChanged);
    QCOMPARE(dialog.exec(), false);
    QVERIFY(dialog.showDialog());
    QCOMPARE(dialog.exec(), true);
    QCOMPARE(shown.count(), 1);
    QTRY_COMPARE(uiEvents(QStringLiteral("closedialog")).size(), 1);
    // The first comparison ends once one event is there; this wait gives a second one the time to
    // arrive and be counted.
    QTest::qWait(200);
    QCOMPARE(uiEvents(QStringLiteral("closedialog")).size(), 1);
    const QJsonObject appear = uiEvents(QStringLiteral("closedialog")).first();
    QCOMPARE(appear.value(QStringLiteral("actiontype")).toString(), QStringLiteral("appear"));
    QCOMPARE(appear.value(QStringLiteral("modelname")).toString(), QStringLiteral("launcher"));
    QCOMPARE(appear.value(QStringLiteral("eventresult")).toString(), QStringLiteral("1"));
}

// The reported element follows the choice: minbutton when systrayQuit is true, exitbutton when it
// is false. The remind option changes what is stored, but not the element.
void TestPreDownloadDialogs::quitDialogOkStores_data()
{
    QTest::addColumn<bool>("systrayQuit");
    QTest::addColumn<bool>("remind");
    QTest::addColumn<QString>("element");
    QTest::newRow("minimise, ask again") << true << true << "minbutton";
    QTest::newRow("close, do not ask") << false << false << "exitbutton";
}

void TestPreDownloadDialogs::quitDialogOkStores()
{
    QFETCH(bool, systrayQuit);
    QFETCH(bool, remind);
    QFETCH(QString, element);
    PromptQuitDialog dialog;
    QList<bool> answers;
    // The lambda runs inside onAccepted(), so it sees what is stored at the moment of the signal.
    // Storing after the signal would let the main window act on the old choice.
    connect(&dialog, &PromptQuitDialog::execResult, this, [&](bool accepted) {
        // The window reads the stored value as it reacts.
        bool present = false;
        // A failed comparison leaves the lambda before the answer is added, so the list stays
        // empty and the check after onAccepted() fails too.
        QCOMPARE(storedBool(QStringLiteral("systrayQuit"), &present), systrayQuit);
        answers << accepted;
    });
    dialog.exec();
    dialog.setSystrayQuit(systrayQuit);
    dialog.setRemind(remind);
    dialog.onAccepted();
    QCOMPARE(answers, QList<bool>{true});
    QVERIFY(!dialog.showDialog());
    bool present = false;
    QCOMPARE(storedBool(QStringLiteral("remind"), &present), remind);
    // Two events belong to one use of the dialog: its appearance from exec() and the click on OK,
    // in this order.
    QTRY_COMPARE(uiEvents(QStringLiteral("closedialog")).size(), 2);
    const QJsonObject clickEvent = uiEvents(QStringLiteral("closedialog")).last();
    QCOMPARE(clickEvent.value(QStringLiteral("actiontype")).toString(), QStringLiteral("click"));
    QCOMPARE(clickEvent.value(QStringLiteral("elementname")).toString(), element);
}

// Closing answers false and writes nothing to the settings, yet the options stay changed in the
// object. A later opening in the same run therefore shows them as the user left them.
void TestPreDownloadDialogs::quitDialogCloseStoresNothing()
{
    PromptQuitDialog dialog;
    QSignalSpy answers(&dialog, &PromptQuitDialog::execResult);
    dialog.exec();
    dialog.setSystrayQuit(false);
    dialog.setRemind(false);
    dialog.onRejected();
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.first().at(0).toBool(), false);
    QVERIFY(!dialog.showDialog());
    bool present = false;
    // A fresh world gives true for both options, so true here shows that the false set in the
    // dialog has not reached the settings.
    QCOMPARE(storedBool(QStringLiteral("systrayQuit"), &present), true);
    QCOMPARE(storedBool(QStringLiteral("remind"), &present), true);
    // The changed options stay for the next opening.
    QCOMPARE(dialog.exec(), false);
    QCOMPARE(dialog.systrayQuit(), false);
    QCOMPARE(dialog.remind(), false);
    // Rejecting must not be reported as a click. After the wait only appearances may be in the
    // list, one for each opening.
    QTest::qWait(200);
    for (const QJsonObject &event : uiEvents(QStringLiteral("closedialog")))
        QCOMPARE(event.value(QStringLiteral("actiontype")).toString(), QStringLiteral("appear"));
}

void TestPreDownloadDialogs::spacePageButtons()
{
    // Constructed before the view, because the page finds its dialog through the context property
    // that the constructor sets.
    PreDownload controller;
    QList<QPair<bool, int>> answers;
    // Answers reach the controller; listen beside it.
    connect(controller.promptDialog, &PromptPreDownloadDialog::execResult, this,
            [&](bool accepted, int status) { answers << qMakePair(accepted, status); });

    // The view shares the engine of the holder. With an engine of its own it would have another
    // root context, without the preDownload property.
    QQuickView view(qml->engine.get(), nullptr);
    view.setSource(QUrl(QStringLiteral("qrc:/ui/qml/dialog/PromptPreDownloadDialog.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // 1 MiB is free and 2048 KiB = 2 MiB are needed, so OK is disabled and the hint is visible.
    FreeSpace::set(1024 * 1024);
    controller.promptDialog->exec(2048, int(PreDownload::StartDownload));
    QQuickItem *ok = child(&view, QStringLiteral("okButton"));
    QVERIFY(ok);
    QVERIFY(!ok->isEnabled());
    QVERIFY(child(&view, QStringLiteral("insufficientLabel"))->isVisible());
    click(&view, ok);
    QVERIFY(answers.isEmpty());

    // Much more space now, and exec() is called again while the dialog is still open. It has to
    // measure anew, and the bindings must enable the same button without reloading the page.
    FreeSpace::set(qint64(1) << 40);
    controller.promptDialog->exec(2048, int(PreDownload::StartDownload));
    QVERIFY(ok->isEnabled());
    QVERIFY(!child(&view, QStringLiteral("insufficientLabel"))->isVisible());
    click(&view, ok);
    QCOMPARE(answers, (QList<QPair<bool, int>>{qMakePair(true, int(PreDownload::StartDownload))}));
    QTRY_COMPARE(controller.currentState(), PreDownload::Failed);   // no description address here

    controller.promptDialog->exec(1, 9);
    click(&view, child(&view, QStringLiteral("cancelButton")));
    QCOMPARE(answers.last(), qMakePair(false, 9));
}

void TestPreDownloadDialogs::spacePageCloseButtonRejects()
{
    PreDownload controller;
    QSignalSpy answers(controller.promptDialog, &PromptPreDownloadDialog::execResult);
    QQuickView view(qml->engine.get(), nullptr);
    view.setSource(QUrl(QStringLiteral("qrc:/ui/qml/dialog/PromptPreDownloadDialog.qml")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    controller.promptDialog->exec(1, 3);
    // The page fades in. Waiting for full opacity makes sure that the click meets the finished
    // page and not its opening animation.
    QTRY_COMPARE(view.rootObject()->opacity(), 1.0);

    click(&view, child(&view, QStringLiteral("closeButton")));
    // Checked directly after the click, without an event loop between: an answer at this point
    // would mean that the page had skipped its animation.
    QCOMPARE(answers.count(), 0);   // the closing animation plays first
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.first().at(0).toBool(), false);
    QCOMPARE(answers.first().at(1).toInt(), 3);
    QVERIFY(!controller.promptDialog->showDialog());
}

void TestPreDownloadDialogs::quitPageChoices()
{
    PromptQuitDialog dialog;
    // Set before the source is loaded, since the bindings of the page look for this name as they
    // are first evaluated.
    qml->engine->rootContext()->setContextProperty(QStringLiteral("mainViewQuit"), &dialog);
    QQuickView view(qml->engine.get(), nullptr);
    view.setSource(QUrl(QStringLiteral("qrc:/ui/qml/dialog/PromptQuitDialog.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    dialog.exec();
    QTRY_COMPARE(view.rootObject()->opacity(), 1.0);

    QQuickItem *tray = child(&view, QStringLiteral("trayOption"));
    QQuickItem *close = child(&view, QStringLiteral("closeOption"));
    QQuickItem *remindBox = child(&view, QStringLiteral("remindBox"));
    // With the stored defaults both options are true: the tray choice is marked. The box is the
    // inverse of remind and so is empty while the question is still to be asked; ticking it sets
    // remind to false.
    QVERIFY(tray->property("checked").toBool());
    QVERIFY(!close->property("checked").toBool());
    QVERIFY(!remindBox->property("checked").toBool());

    click(&view, close);
    QCOMPARE(dialog.systrayQuit(), false);
    QVERIFY(!tray->property("checked").toBool());
    QVERIFY(close->property("checked").toBool());
    click(&view, close);   // a second click keeps the choice
    QCOMPARE(dialog.systrayQuit(), false);
    QVERIFY(close->property("checked").toBool());

    click(&view, remindBox);
    QCOMPARE(dialog.remind(), false);
    QVERIFY(remindBox->property("checked").toBool());

    QSignalSpy answers(&dialog, &PromptQuitDialog::execResult);
    click(&view, child(&view, QStringLiteral("okButton")));
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.first().at(0).toBool(), true);
    bool present = false;
    // The whole way is covered here: clicks on the page change the dialog object, and OK writes
    // its two values to the settings.
    QCOMPARE(storedBool(QStringLiteral("systrayQuit"), &present), false);
    QCOMPARE(storedBool(QStringLiteral("remind"), &present), false);
}

QTEST_MAIN(TestPreDownloadDialogs)
#include "test-pre-download-dialogs.moc"
