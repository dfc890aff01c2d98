// The settings page with the real model: loaded headless, driven by clicks and keys as a
// player would, each choice checked in config.ini and the registry store, and shown again
// after a restart of the model. Then the page as both windows open it from their title bar.

#include "application/qml-types.h"
#include "common/common-path.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/language-data.h"
#include "common/language-model.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "common/ui/ui-setup.h"
#include "dialog/install-path-dialog.h"
#include "dialog/prompt-helper.h"
#include "view/main-steam-view.h"
#include "view/main-view.h"
#include "view/setting-model.h"

#include <launcher-world.h>
#include <quick-input.h>

#include <platform/program-names.h>
#include <platform/registry.h>

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTranslator>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <memory>
#include <optional>

using namespace qCommon::settings;

namespace {

// Warnings of the QML pages (they name their file); the model's own log lines are not
// counted. Collected from the start of the test case to its end.
std::optional<quick::WarningCollector> s_qmlWarnings;

// Only the warnings of the settings pages and their dialogs: the window pages around them
// belong to other parts.
QStringList settingWarnings()
{
    // A warning is kept when its text contains one of the three markers, so a QML message that
    // names a file under "/Setting/" counts and one from a window page does not. What comes back
    // is a filtered copy of what the collector handed over.
    QStringList mine;
    for (const QString &text : s_qmlWarnings->take()) {
        if (text.contains(QLatin1String("/Setting/")) || text.contains(QLatin1String("GamePathValidDialog"))
            || text.contains(QLatin1String("RestartDialog")))
            mine << text;
    }
    return mine;
}

// The machine-wide Run key lists programs that Windows starts at logon. The auto-start test
// expects the launcher's entry here.
const std::string kRunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// An absent value comes back as an empty optional, which is not the same as a value holding an
// empty string. The auto-start test relies on this to see that switching the option off removes
// the entry. The lookup uses the 32-bit view, so an entry written under another view need not be
// found.
std::optional<std::string> runValue()
{
    return platform::registry::string(kRunKey, world::kUniqueName.toStdString(), platform::registry::View::Bits32);
}

QString bootstrapperFile()
{
    return qCommon::rootDirPath() + QLatin1Char('/') + QString::fromStdString(platform::programFileName("launcher.exe"));
}

// QFile::copy neither creates directories nor overwrites, so the target's directory is made and an
// old file removed first. A failed removal is ignored because the file is normally not there. The
// result is true when the copy succeeded and the owner may execute it.
bool copyProgram(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// By object name, through the visual tree (a repeater's items have no Qt parent to find
// them by) and the object tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return quick::findInEitherTree(root, name);
}

// A left click in the middle of the item, enabled or not: the page's disabled buttons are
// clicked to see that they ignore it.
void click(QQuickWindow *window, QQuickItem *item)
{
    quick::click(window, item, quick::ClickMode::EvenIfDisabled);
}

} // namespace

// What the page asks of the window that shows it: whether the game's files may change and
// opening a link.
class WindowStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool delEnableChanged MEMBER delEnableChanged NOTIFY delEnableChangedChanged)
public:
    // Keeps the address instead of opening it, so a test can compare what the page asked for, in
    // order.
    Q_INVOKABLE void openUrls(const QString &url) { opened << url; }

    // A plain assignment from C++ bypasses the property system and emits nothing. A test that
    // changes this while a page is shown has to emit delEnableChangedChanged itself, or the page's
    // bindings keep the old value.
    bool delEnableChanged = true;
    QStringList opened;

signals:
    void delEnableChangedChanged();
};

// Qt Test runs each private slot as a test, with init and cleanup around it and once per row where
// a _data slot exists. Tests may therefore not depend on each other. Calling openPage a second
// time within a test plays the part of a launcher restart, since it builds a new view and model
// over the same stored settings.
class TestSettingPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageLoads_data();
    void pageLoads();
    void autoStartClickedSavedAndShownAfterRestart();
    void closeOptionsClicked();
    void languageChangeAsksAndCancels();
    void languageChangeRestartsThroughBootstrapper();
    void tabScrollsToSection();
    void scrollBarShowsTheRest();
    void folderButtonWithReselect();
    void folderButtonFollowsWindow();
    void noticeCloseButtonFadesOut();
    void startupParamsSaved();
    void agreementLinks();
    void agreementAddressRule_data();
    void agreementAddressRule();
    void updateSection();
    void closeButtonClosesPage();
    void mainWindowOpensSettings();
    void steamWindowOpensSettings();

private:
    // The page in a window of its own, with a new model (the launcher started again).
    void openPage();
    void closePage();
    // Searches the page that is currently open, so openPage must have succeeded. The pointer dies
    // with that page and has to be looked up again after the next openPage.
    QQuickItem *item(const QString &name) const { return findItem(page, name); }
    // Clicks the tab and waits until its section is at the top of the area.
    void showSection(int tab, const QString &section)
    {
        // Clicks land at an item's place in the window, so a test brings a section into view with
        // this before it clicks something inside it. The wait ends when the area's contentY equals
        // the section's y.
        click(view, item(QStringLiteral("tab%1").arg(tab)));
        QTRY_COMPARE(item(QStringLiteral("sectionArea"))->property("contentY").toReal(), item(section)->y());
    }
    QQuickItem *dialog() const
    {
        // Null while the loader has nothing loaded, which is why callers wait with
        // QTRY_VERIFY(dialog()) before they use the result.
        QQuickItem *loader = item(QStringLiteral("settingDialogLoader"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

    std::unique_ptr<world::LauncherWorld> w;
    QTranslator translator;
    // One object serves all tests and outlives each view. init puts its state back, and the QML
    // context merely refers to it.
    WindowStandIn window;
    // The view is the QObject parent of the model and the language list, so deleting it deletes
    // them too. The root item in page belongs to the view as well.
    QQuickView *view = nullptr;
    SettingModel *model = nullptr;
    LanguageModel *languages = nullptr;
    QQuickItem *page = nullptr;
    // Exit codes handed to the handler that init installs. An empty list means that no exit was
    // asked for.
    QList<int> exits;
};

void TestSettingPages::initTestCase()
{
    // The QML types have to be registered before a page that uses them is loaded.
    registerUiTypes();
    qCommon::installUiFontSubstitutions();
    PromptHelper::instance();
    // The English catalogue: the agreement addresses come from it.
    QVERIFY(translator.load(LanguageData::qmFile(LanguageData::en)));
    // Installing does not pass ownership to the application, so the translator is a member and
    // cleanupTestCase removes it again.
    QCoreApplication::installTranslator(&translator);
    s_qmlWarnings.emplace(QStringLiteral("qrc:/"));
}

void TestSettingPages::cleanupTestCase()
{
    s_qmlWarnings.reset();
    QCoreApplication::removeTranslator(&translator);
}

void TestSettingPages::init()
{
    w = std::make_unique<world::LauncherWorld>();
    QVERIFY(w->ready());
    exits.clear();
    window.delEnableChanged = true;
    window.opened.clear();
    // The handler records the exit code in place of ending the process, so the restart test can
    // carry on and check it. It captures this, and cleanup takes it out again.
    SettingModel::setExitApp([this](int code) { exits << code; });
    // QMLCppUtils is one instance for the whole process, so a modal page left open by an earlier
    // test would still be set here.
    QMLCppUtils::instance()->closeModalDialog();
    // Discards what was collected before this test, so that its own check does not count another
    // test's warnings.
    s_qmlWarnings->take();
}

void TestSettingPages::cleanup()
{
    // The page goes first, while the world it was built in still exists, and the world goes last.
    // In between, the process-wide hooks are undone.
    closePage();
    SettingModel::setExitApp(nullptr);
    // The pickers set by the folder tests capture local variables by reference. Those locals are
    // gone once the test function has returned, so the picker must not stay installed.
    InstallPathDialog::setDirectoryPicker(nullptr);
    // The environment belongs to the process and would otherwise carry over into the tests that
    // follow.
    qunsetenv("KESTRUN_STANDIN_RECORD");
    QMLCppUtils::instance()->closeModalDialog();
    w.reset();
}

void TestSettingPages::openPage()
{
    // Dropping the previous page first is what makes a second call act as a restart: nothing but
    // the stored settings is carried over to the new model.
    closePage();
    view = new QQuickView;
    model = new SettingModel(view);
    languages = new LanguageModel(LanguageData::languageList(), view);
    QQmlContext *context = view->rootContext();
    RootContext::instance()->setContext(context);
    // The names are set before setSource because the page's bindings look them up while it loads.
    // A missing name would give reference errors, and those would show up among the collected
    // warnings.
    context->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    context->setContextProperty(QStringLiteral("settingModel"), model);
    context->setContextProperty(QStringLiteral("languageModel"), languages);
    context->setContextProperty(QStringLiteral("mainView"), &window);
    view->setSource(QUrl(QString::fromLatin1(SettingModel::kSettingPage)));
    // The status is read straight after setSource, so the page has to load synchronously. The
    // error list is tested for emptiness because first() may not be called on an empty list.
    QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    page = view->rootObject();
    QVERIFY(page);
    // Waits for the page to be fully opaque before any test clicks on it.
    QTRY_COMPARE(page->opacity(), 1.0);
}

void TestSettingPages::closePage()
{
    if (!view)
        return;
    // Takes the model, the language list and the page along with it. Clearing view afterwards lets
    // closePage be called again without harm, which happens when cleanup follows a test that
    // opened no page.
    delete view;
    view = nullptr;
    model = nullptr;
    page = nullptr;
    // The shared RootContext must not go on naming the context of a deleted view.
    RootContext::instance()->setContext(nullptr);
    // Objects released with deleteLater normally wait for the event loop. Sending these events by
    // hand destroys them now, before a new page is opened or the world is taken down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestSettingPages::pageLoads_data()
{
    // One row per kind of installation: the page hides several sections when the game path may not
    // be changed.
    QTest::addColumn<bool>("editable");
    QTest::newRow("path editable") << true;
    QTest::newRow("path fixed") << false;
}

void TestSettingPages::pageLoads()
{
    QFETCH(bool, editable);
    w->core.gamePathEditable = editable;
    w->apply();
    // The installation kind and the language are both in place before openPage, because the model
    // is created there.
    qCommon::setConfigValue(kPreference, kLanguage, int(LanguageData::de_de));

    openPage();
    QCOMPARE(page->width(), 700.0);
    QCOMPARE(page->height(), 540.0);
    // These four parts follow the editable flag. The start parameters stay hidden in both rows,
    // and the language choice and the about section are shown in both.
    QCOMPARE(item(QStringLiteral("startupGroup"))->isVisible(), editable);
    QCOMPARE(item(QStringLiteral("closeGroup"))->isVisible(), editable);
    QCOMPARE(item(QStringLiteral("settingDownload"))->isVisible(), editable);
    QCOMPARE(item(QStringLiteral("settingUpdate"))->isVisible(), editable);
    QVERIFY(!item(QStringLiteral("settingStartupParams"))->isVisible());
    QVERIFY(item(QStringLiteral("languageGroup"))->isVisible());
    QVERIFY(item(QStringLiteral("aboutUs"))->isVisible());
    QVERIFY(!item(QStringLiteral("settingDialogLayer"))->isVisible());

    // The tabs of the model, the first one chosen.
    QTRY_VERIFY(item(QStringLiteral("tab4")));
    // Indexed by tab number, matching the sections checked above. With editable false the list is
    // true, false, false, false, true, so just tab0 and tab4 remain visible.
    const bool shown[] = {true, editable, false, editable, true};
    for (int index = 0; index < 5; ++index)
        QCOMPARE(item(QStringLiteral("tab%1").arg(index))->isVisible(), shown[index]);
    QVERIFY(item(QStringLiteral("tab0"))->property("checked").toBool());

    // The language box shows the stored language.
    QCOMPARE(item(QStringLiteral("languageBox"))->property("currentValue").toInt(), int(LanguageData::de_de));

    // Gives late bindings and timers a moment to raise their warnings before they are counted.
    QTest::qWait(100);
    const QStringList warnings = settingWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestSettingPages::autoStartClickedSavedAndShownAfterRestart()
{
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    openPage();
    QQuickItem *box = item(QStringLiteral("autoStartOptionBox"));
    QVERIFY(!box->property("checked").toBool());

    click(view, box);
    // No waiting macro is used here: the click has to take effect in the model, the box, the
    // registry and the configuration before it returns.
    QVERIFY(model->autoSetupOnBoot());
    QVERIFY(box->property("checked").toBool());
    QCOMPARE(QString::fromStdString(runValue().value_or("<none>")),
             QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(bootstrapperFile())));
    QVERIFY(qCommon::getConfigBool(kPreference, kSetupOnBoot));

    // The launcher again: the page shows what the registry says.
    openPage();
    // The earlier pointer belonged to the page that openPage has just deleted.
    box = item(QStringLiteral("autoStartOptionBox"));
    QVERIFY(box->property("checked").toBool());
    click(view, box);
    QVERIFY(!model->autoSetupOnBoot());
    QVERIFY(!box->property("checked").toBool());
    // The entry must be gone altogether. A value left behind as an empty string would still fill
    // the optional and fail here.
    QVERIFY(!runValue());
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::closeOptionsClicked()
{
    // One boolean stands behind both boxes: true checks the tray box, false the quit box. Storing
    // it first gives the test a known start.
    qCommon::setConfigValue(kPreference, kSystrayQuit, true);
    openPage();
    QQuickItem *tray = item(QStringLiteral("trayOptionBox"));
    QQuickItem *quit = item(QStringLiteral("quitOptionBox"));
    QVERIFY(tray->property("checked").toBool());
    QVERIFY(!quit->property("checked").toBool());

    click(view, quit);
    QCOMPARE(qCommon::getConfigBool(kPreference, kSystrayQuit), false);
    QVERIFY(!tray->property("checked").toBool());
    QVERIFY(quit->property("checked").toBool());
    // Clicking the chosen one again changes nothing.
    click(view, quit);
    QVERIFY(quit->property("checked").toBool());
    QCOMPARE(qCommon::getConfigBool(kPreference, kSystrayQuit), false);

    openPage();
    QVERIFY(item(QStringLiteral("quitOptionBox"))->property("checked").toBool());
    click(view, item(QStringLiteral("trayOptionBox")));
    QCOMPARE(qCommon::getConfigBool(kPreference, kSystrayQuit), true);
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::languageChangeAsksAndCancels()
{
    // A known starting language makes the key press below a real change.
    qCommon::setConfigValue(kPreference, kLanguage, int(LanguageData::en));
    openPage();
    QQuickItem *box = item(QStringLiteral("languageBox"));
    // Key events sent to the window go to the item with active focus, so without this the box
    // would not see the key.
    box->forceActiveFocus();
    QTest::keyClick(view, Qt::Key_Down);
    // The test does not fix which language comes next in the list, just that it differs from
    // English.
    const int chosen = box->property("currentValue").toInt();
    QVERIFY(chosen != int(LanguageData::en));
    QCOMPARE(model->currentLanguage(), chosen);
    // The choice is stored before the restart question is answered. Cancelling therefore puts off
    // the restart and does not undo the choice.
    QCOMPARE(qCommon::getConfigInt(kPreference, kLanguage), chosen);

    // The layer shows at once, while the loader may need a little longer to supply the dialog,
    // hence the wait that follows.
    QVERIFY(item(QStringLiteral("settingDialogLayer"))->isVisible());
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->objectName(), QStringLiteral("restartDialog"));
    click(view, findItem(dialog(), QStringLiteral("noticeCancelButton")));
    QCOMPARE(model->modalComponent(), SettingModal::Invalid);
    QTRY_VERIFY(!item(QStringLiteral("settingDialogLayer"))->isVisible());
    // Cancelling must not ask the launcher to exit.
    QVERIFY(exits.isEmpty());

    // Still stored: the next start shows it.
    openPage();
    QCOMPARE(item(QStringLiteral("languageBox"))->property("currentValue").toInt(), chosen);
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::languageChangeRestartsThroughBootstrapper()
{
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    const QString record = w->env->path() + QStringLiteral("/starts.jsonl");
    qputenv("KESTRUN_STANDIN_RECORD", record.toUtf8());
    openPage();
    item(QStringLiteral("languageBox"))->forceActiveFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTRY_VERIFY(dialog());

    // The close button fades the dialog first; the primary button closes at once.
    click(view, findItem(dialog(), QStringLiteral("noticePrimaryButton")));
    QCOMPARE(model->modalComponent(), SettingModal::Invalid);
    // Exactly one exit request, with code 0, must already be there when the click returns.
    QCOMPARE(exits, QList<int>{0});
    // The started program is a separate process that writes its record in its own time, so this
    // wait is far longer than the default.
    QTRY_COMPARE_WITH_TIMEOUT(world::records(record).size(), 1, 20000);
    QStringList arguments;
    for (const QJsonValue &value : world::records(record).first().value(QStringLiteral("args")).toArray())
        arguments << value.toString();
    // The new launcher gets this process's own arguments without the program name, plus the
    // restart flag. Had this test been started with "-v", the list would be "-v",
    // "--RestartLauncher".
    QCOMPARE(arguments, QCoreApplication::arguments().mid(1) + QStringList{QStringLiteral("--RestartLauncher")});
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::tabScrollsToSection()
{
    openPage();
    QQuickItem *area = item(QStringLiteral("sectionArea"));
    QQuickItem *about = item(QStringLiteral("aboutUs"));
    QQuickItem *update = item(QStringLiteral("settingUpdate"));
    QTRY_VERIFY(item(QStringLiteral("tab4")));

    click(view, item(QStringLiteral("tab4")));
    // The area has arrived when its contentY equals the section's y, so the section's top edge
    // lies at the top of the area. The tab change is checked afterwards: choosing tab4 must
    // release tab0.
    QTRY_COMPARE(area->property("contentY").toReal(), about->y());
    QVERIFY(item(QStringLiteral("tab4"))->property("checked").toBool());
    QVERIFY(!item(QStringLiteral("tab0"))->property("checked").toBool());

    click(view, item(QStringLiteral("tab3")));
    QTRY_COMPARE(area->property("contentY").toReal(), update->y());

    click(view, item(QStringLiteral("tab0")));
    QTRY_COMPARE(area->property("contentY").toReal(), 0.0);
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::scrollBarShowsTheRest()
{
    openPage();
    QQuickItem *area = item(QStringLiteral("sectionArea"));
    QQuickItem *bar = item(QStringLiteral("sectionScrollBar"));
    QVERIFY(bar);
    // The sections are taller than the area: a scroll bar says there is more below, beside
    // the sections (not over them) and inside the panel.
    QTRY_VERIFY(area->property("contentHeight").toReal() > area->height());
    QTRY_VERIFY(bar->isVisible());
    // A scroll bar's size is the visible share of the content. An area 400 high over content 1600
    // high gives 0.25, and 1.0 would mean that there is nothing to scroll.
    QVERIFY(bar->property("size").toReal() < 1.0);
    QQuickItem *handle = bar->property("contentItem").value<QQuickItem *>();
    QVERIFY(handle && handle->isVisible() && handle->width() > 0 && handle->height() > 0);
    // The three items may have different parents, so their rectangles are compared in scene
    // coordinates.
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    const QRectF areaRect = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    QQuickItem *panel = item(QStringLiteral("settingView"));
    const QRectF panelRect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    QVERIFY(barRect.left() >= areaRect.right());
    QVERIFY(panelRect.contains(barRect));
    // Scrolling moves its handle.
    const qreal before = bar->property("position").toReal();
    click(view, item(QStringLiteral("tab4")));
    QTRY_VERIFY(bar->property("position").toReal() > before);
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::folderButtonWithReselect()
{
    openPage();
    // The first answer contains a "#" and must be refused, the second is acceptable. Both are used
    // up in a single click sequence.
    QStringList answers{QStringLiteral("/srv/Ga#mes"), QStringLiteral("/srv/Games")};
    QStringList asked;
    // Stands in for the folder dialog and notes the folder each request starts from. Once the
    // answers are used up it returns an empty string, so an unexpected third request would show up
    // in asked.
    InstallPathDialog::setDirectoryPicker([&](const QString &start) {
        asked << start;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    // Attached after openPage, because each page comes with a new model.
    QSignalSpy syncs(model, &SettingModel::syncGameBtn);
    const QString before = model->dirpath();

    showSection(1, QStringLiteral("settingDownload"));
    click(view, item(QStringLiteral("folderButton")));
    // The refused folder opens the warning and leaves the stored path alone, as the comparison
    // with before shows.
    QCOMPARE(model->modalComponent(), SettingModal::GamePathValid);
    QTRY_VERIFY(dialog());
    QCOMPARE(dialog()->objectName(), QStringLiteral("gamePathValidDialog"));
    QCOMPARE(model->dirpath(), before);

    // "Reselect Directory": the dialog closes and the picker asks again.
    click(view, findItem(dialog(), QStringLiteral("noticePrimaryButton")));
    // Both requests start from the old path, so the refused answer is not carried into the second
    // one.
    QCOMPARE(asked, (QStringList{before, before}));
    QCOMPARE(model->modalComponent(), SettingModal::Invalid);
    // The game's own folder name is appended to the chosen directory: "/srv/Games" becomes
    // "/srv/Games/Lumivale" in the model, the configuration and the text on the page.
    QCOMPARE(model->dirpath(), QStringLiteral("/srv/Games/Lumivale"));
    QCOMPARE(qCommon::getConfigString(kDownload, kGameDir), QStringLiteral("/srv/Games/Lumivale"));
    // Sent for the accepted folder and not for the refused one.
    QCOMPARE(syncs.count(), 1);
    QCOMPARE(item(QStringLiteral("gamePathText"))->property("text").toString(), QStringLiteral("/srv/Games/Lumivale"));
    QTRY_VERIFY(!item(QStringLiteral("settingDialogLayer"))->isVisible());

    openPage();
    QCOMPARE(item(QStringLiteral("gamePathText"))->property("text").toString(), QStringLiteral("/srv/Games/Lumivale"));
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::folderButtonFollowsWindow()
{
    // Set before the page exists, so its bindings read false from the start and no signal is
    // needed.
    window.delEnableChanged = false;
    openPage();
    int asked = 0;
    InstallPathDialog::setDirectoryPicker([&](const QString &) {
        ++asked;
        return QStringLiteral("/srv/Games");
    });
    QQuickItem *folder = item(QStringLiteral("folderButton"));
    QVERIFY(!folder->isEnabled());
    click(view, folder);
    // The click did reach the button's place, so a count of zero shows that the disabled state
    // held it back.
    QCOMPARE(asked, 0);

    window.delEnableChanged = true;
    // The assignment above is invisible to QML until this signal makes the button's binding read
    // the value again. That happens within the emit, so the next check needs no wait.
    emit window.delEnableChangedChanged();
    QVERIFY(folder->isEnabled());
    click(view, folder);
    QCOMPARE(asked, 1);
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::noticeCloseButtonFadesOut()
{
    openPage();
    model->onModalComponentNaviTo(SettingModal::GamePathValid);
    QTRY_VERIFY(dialog());
    // The dialog has to finish fading in first, so that the click meets it at full opacity and the
    // closing fade is the one being observed.
    QTRY_COMPARE(dialog()->opacity(), 1.0);
    click(view, findItem(dialog(), QStringLiteral("noticeCloseButton")));
    // Closed after its fade, not at once.
    QCOMPARE(model->modalComponent(), SettingModal::GamePathValid);
    QTRY_COMPARE(model->modalComponent(), SettingModal::Invalid);
    QTRY_VERIFY(!item(QStringLiteral("settingDialogLayer"))->isVisible());
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::startupParamsSaved()
{
    openPage();
    QVERIFY(!item(QStringLiteral("settingStartupParams"))->isVisible());
    model->setIsEnableStartupParams(true);
    QVERIFY(item(QStringLiteral("settingStartupParams"))->isVisible());

    // Its tab stays as the model was built (hidden): the area is scrolled by hand, once the
    // column has laid the newly shown section out and the area's content has grown with it
    // (a press on a stale layout lets the area spring back out of bounds).
    QQuickItem *area = item(QStringLiteral("sectionArea"));
    QQuickItem *section = item(QStringLiteral("settingStartupParams"));
    QVERIFY(QQuickTest::qWaitForItemPolished(section->parentItem(), 30000));
    // The largest contentY within bounds is contentHeight minus the area's height. For a section
    // at y 300 in an area 400 high, the content must be at least 700 high before the area can rest
    // there.
    QTRY_VERIFY(area->property("contentHeight").toReal() >= section->y() + area->height());
    area->setProperty("contentY", section->y());
    QTRY_COMPARE(area->property("contentY").toReal(), section->y());
    QQuickItem *field = item(QStringLiteral("startupParamsField"));
    click(view, field);
    // The characters below are sent to the window and not to the field, so typing before the field
    // has focus would lose them.
    QTRY_VERIFY(field->hasActiveFocus());
    for (const char key : QByteArray("-dx12 -windowed"))
        QTest::keyClick(view, key);
    QCOMPARE(field->property("text").toString(), QStringLiteral("-dx12 -windowed"));
    // Typing saves nothing; "Save" does, clicked where the section shows it.
    QCOMPARE(qCommon::getConfigString(kDownload, kStartupParams), QString());
    QQuickItem *save = item(QStringLiteral("startupParamsSave"));
    QTRY_COMPARE(area->property("contentY").toReal(), section->y());
    // A click is aimed at the button's centre. If that point lay outside the window the click
    // would miss, and this says so directly instead of leaving a puzzling failure on the stored
    // value.
    QVERIFY2(QRect(QPoint(), view->size()).contains(quick::centreOf(save)), "Save lies outside the window");
    click(view, save);
    QCOMPARE(qCommon::getConfigString(kDownload, kStartupParams), QStringLiteral("-dx12 -windowed"));

    openPage();
    model->setIsEnableStartupParams(true);
    QCOMPARE(item(QStringLiteral("startupParamsField"))->property("text").toString(),
             QStringLiteral("-dx12 -windowed"));
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::agreementLinks()
{
    openPage();
    const QString href1 = QCoreApplication::translate("ui", "Agreements Href 1");
    const QString href2 = QCoreApplication::translate("ui", "Agreements Href 2");
    // A missing translation returns the source text, here "Agreements Href 1". Without this check
    // the page and the test would agree on that useless text.
    QVERIFY2(href1.startsWith(QLatin1String("https://")), qPrintable(href1));

    showSection(4, QStringLiteral("aboutUs"));
    QQuickItem *link1 = item(QStringLiteral("agreementLink1"));
    QCOMPARE(link1->property("text").toString(), QCoreApplication::translate("ui", "Agreements 1"));
    click(view, link1);
    click(view, item(QStringLiteral("agreementLink2")));
    // The page hands both addresses to the window unchanged and in the order of the clicks.
    QCOMPARE(window.opened, (QStringList{href1, href2}));
    QVERIFY(!item(QStringLiteral("legalNotice"))->property("text").toString().isEmpty());
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::agreementAddressRule_data()
{
    // Web addresses with http or https are accepted. Other schemes, plain text, a program path and
    // an empty string are refused.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shown");
    QTest::newRow("https") << QStringLiteral("https://www.example.com/terms") << true;
    QTest::newRow("http") << QStringLiteral("http://www.example.com/terms") << true;
    QTest::newRow("no address (untranslated key)") << QStringLiteral("Agreements Href 1") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("program") << QStringLiteral("C:/Windows/System32/calc.exe") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSettingPages::agreementAddressRule()
{
    QFETCH(QString, address);
    QFETCH(bool, shown);
    openPage();
    QQuickItem *about = item(QStringLiteral("aboutUs"));
    QVariant result;
    // Functions written in QML without type annotations take and return QVariant when called from
    // C++, so the string is wrapped and the answer unwrapped.
    QVERIFY(QMetaObject::invokeMethod(about, "isWebAddress", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, address)));
    QCOMPARE(result.toBool(), shown);
    // Opening goes through the same rule.
    QVERIFY(QMetaObject::invokeMethod(about, "openLink", Q_ARG(QVariant, address)));
    // init empties the list before each row, so a refused address must leave it empty and an
    // accepted one must be its single entry.
    QCOMPARE(window.opened, shown ? QStringList{address} : QStringList{});
}

void TestSettingPages::updateSection()
{
    openPage();
    QCOMPARE(item(QStringLiteral("currentVersionText"))->property("text").toString(),
             QStringLiteral("v") + qCommon::launcherFullVersion());
    QQuickItem *badge = item(QStringLiteral("newVersionBadge"));
    QVERIFY(!badge->isVisible());
    model->setExistNewVersion(true);
    QVERIFY(badge->isVisible());
    // A new version brings up the badge but not the repair button.
    QVERIFY(!item(QStringLiteral("versionRepairButton"))->isVisible());

    // "Check For Updates" asks the service, with the tip.
    showSection(3, QStringLiteral("settingUpdate"));
    click(view, item(QStringLiteral("checkUpdateButton")));
    QVERIFY(model->isCheckingUpdate());
    QTRY_VERIFY_WITH_TIMEOUT(!model->isCheckingUpdate(), 20000);
    // Counted after the check has ended, since the request travels asynchronously. One click must
    // cause exactly one request.
    QCOMPARE(w->service->requests(QStringLiteral("/v1/accessories/gameconfig/checklauncherpkgupdate")).size(), 1);

    // "Upload Logs" opens the upload's question over the page.
    QMLCppUtils::instance()->closeModalDialog();
    click(view, item(QStringLiteral("uploadLogsButton")));
    QCOMPARE(model->modalComponent(), SettingModal::UploadLog);
    QTRY_VERIFY(dialog());
    QVERIFY(item(QStringLiteral("settingDialogLayer"))->isVisible());
    // Called without an argument, this goes back to no dialog, and the layer has to hide again.
    model->onModalComponentNaviTo();
    QTRY_VERIFY(!item(QStringLiteral("settingDialogLayer"))->isVisible());
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::closeButtonClosesPage()
{
    openPage();
    // The signal is declared in QML and has no C++ member to point to, so the spy connects by the
    // signature string.
    QSignalSpy closed(page, SIGNAL(closeDialog()));
    click(view, item(QStringLiteral("settingCloseButton")));
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(settingWarnings().isEmpty());
}

void TestSettingPages::mainWindowOpensSettings()
{
    // The window builds its own model and context, so openPage and its members are not used here.
    auto *main = new MainView(nullptr);
    main->loadMainQml();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QQuickItem *root = main->rootObject();
    QQuickItem *button = findItem(root, QStringLiteral("settingsButton"));
    QVERIFY(button);
    // The title bar's button (enabled once the page is ready), or the same entry point.
    const bool ready = QTest::qWaitFor([button] { return button->isEnabled() && button->isVisible(); }, 5000);
    if (ready)
        click(main, button);
    else
        QMetaObject::invokeMethod(main, "beginToSetting");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString::fromLatin1(SettingModel::kSettingPage));
    QQuickItem *loader = findItem(root, QStringLiteral("modalLoader"));
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    // The page is created by the window's loader, so it is taken from there. Comparing its object
    // name makes sure that the settings page is what was loaded.
    QQuickItem *settings = loader->property("item").value<QQuickItem *>();
    QCOMPARE(settings->objectName(), QStringLiteral("settingView"));
    QTRY_COMPARE(settings->opacity(), 1.0);
    // The page binds the window's own model.
    QCOMPARE(QQmlEngine::contextForObject(settings)->contextProperty(QStringLiteral("settingModel")).value<QObject *>(),
             static_cast<QObject *>(main->settingModel()));

    QSignalSpy closed(settings, SIGNAL(closeDialog()));
    // The offscreen screen (800 x 600) keeps the window smaller than its 1280 x 720, so the
    // title bar covers the panel's close button here: the button's action closes the page.
    QVERIFY(QMetaObject::invokeMethod(settings, "close"));
    QTRY_COMPARE(closed.count(), 1);
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    // Collected before the window is deleted, so warnings raised while it is torn down do not
    // count. They are checked after the deletion, because a failing check leaves the function at
    // once and would skip it.
    const QStringList warnings = settingWarnings();
    delete main;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestSettingPages::steamWindowOpensSettings()
{
    auto *steam = new MainSteamView(nullptr);
    steam->loadMainQml();
    steam->show();
    QVERIFY(QTest::qWaitForWindowExposed(steam));
    QQuickItem *root = steam->rootObject();
    QVERIFY(root);
    QVERIFY(steam->enableSetting());
    QQuickItem *button = findItem(root, QStringLiteral("settingsButton"));
    // Unlike in the main window test there is no wait for the button: if it is not usable at this
    // moment, the window's entry point is called directly.
    if (button && button->isVisible() && button->isEnabled())
        click(steam, button);
    else
        QMetaObject::invokeMethod(steam, "beginToSetting");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString::fromLatin1(SettingModel::kSettingPage));
    QQuickItem *loader = findItem(root, QStringLiteral("modalLoader"));
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    QQuickItem *settings = loader->property("item").value<QQuickItem *>();
    QCOMPARE(settings->objectName(), QStringLiteral("settingView"));
    QTRY_COMPARE(settings->opacity(), 1.0);
    QCOMPARE(QQmlEngine::contextForObject(settings)->contextProperty(QStringLiteral("settingModel")).value<QObject *>(),
             static_cast<QObject *>(steam->settingModel()));

    // The page works in this window too: a choice is saved.
    QQuickItem *quit = findItem(settings, QStringLiteral("quitOptionBox"));
    // The click goes to the Steam window, because the page lives inside it and the view member is
    // null in this test.
    click(steam, quit);
    QCOMPARE(qCommon::getConfigBool(kPreference, kSystrayQuit), false);

    QVERIFY(QMetaObject::invokeMethod(settings, "close"));
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    const QStringList warnings = settingWarnings();
    delete steam;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// The test classes are defined in a .cpp file, so the code moc generates for them has to be
// included here, after their definitions.
QTEST_MAIN(TestSettingPages)
#include "test-setting-pages.moc"
