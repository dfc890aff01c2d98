// The install window in this process: page operations from the installer's thread and
// from script threads, the agreement line, the path panel, the checks of "Install Now",
// the end of extraction and "Run Now". Prompts are answered by a robot.

#include "setupface-test-support.h"
#include "setupface-window-support.h"

#include "install/install-widget.h"
#include "qwidget/push-button.h"
#include "app/plugin-application.h"
#include "common/qcommon.h"
#include "qwidget/prompt-widget.h"
#include "test-env.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <future>

using setupface::InstallWidget;

namespace {

// The ull suffix makes the product 64 bits wide, which multiples such as 100 * kGiB need.
constexpr quint64 kGiB = 1024ull * 1024 * 1024;

// Pages go by their index in the stack: 0 is the start page, 1 the installing page and 2 the
// finished page.
QWidget *pageOf(InstallWidget &window, int index)
{
    return window.findChild<QStackedWidget *>()->widget(index);
}

// Searches below one page only, because object names repeat: pages 0 and 2 each have a "startBtn".
template <typename T> T *onPage(InstallWidget &window, int index, const char *name)
{
    return pageOf(window, index)->findChild<T *>(QLatin1String(name));
}

// The percent label of the installing page: the second installPathText there.
QLabel *percentLabel(InstallWidget &window)
{
    // The two labels share a name, so their order among the children tells them apart. value(1)
    // gives a null pointer if there are fewer than two.
    const auto labels = pageOf(window, 1)->findChildren<QLabel *>(QStringLiteral("installPathText"));
    return labels.value(1);
}

// Binds script functions directly in the context, without the bind export. The event name also
// becomes the function's name on the host, so runs() can count by it.
struct Events
{
    int bind(const char16_t *name, std::function<void()> body = {})
    {
        const std::string key = QString::fromStdU16String(name).toStdString();
        // A missing body becomes one that does nothing, as many tests need only the count. Binding
        // a name again replaces its function, which extractionFinishedThenRunNow relies on.
        const int address = linkedHost().bindScript(body ? body : [] {}, key);
        PluginContext::instance().bindInstallEvent(name, address);
        return address;
    }
    // The counts are not reset between tests, so callers take the number beforehand and compare
    // the difference.
    static int runs(const char16_t *name)
    {
        return NsisHost::instance().executionCount(QString::fromStdU16String(name).toStdString());
    }
};

// Takes the place of the browser. QDesktopServices calls the slot by its name, which is why the
// class needs Q_OBJECT.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// Each test builds its own window, while the host, the event bindings, the telemetry list and the
// installed catalogue are shared. Free space and the chosen directory come from functions that the
// tests pass in, so results do not depend on the machine's disk or on a dialog.
class TestInstallWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    Events m_events;
    std::unique_ptr<ScopedCatalogue> m_english;  // the catalogue set-up installs for "en"

    // The number is captured by value, because the window uses the provider after this helper has
    // returned.
    void enoughSpace(InstallWidget &window, quint64 bytes = 100 * kGiB)
    {
        window.setFreeSpaceProvider([bytes](const QString &, quint64 *free) {
            *free = bytes;
            return true;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Installed for the whole run, since the tests compare English labels and prompts whose
        // wording comes from the catalogue, not from the source texts.
        m_english = std::make_unique<ScopedCatalogue>();
        QCOMPARE(m_english->loaded(), setupface::fallbackCatalogue());
        linkedHost();
        // From here on request bodies go into a list and are not sent, so this comes before the
        // first window is built.
        TelemetryRecorder::install();
        m_events.bind(u"START_EXTRACT_FILES");
        m_events.bind(u"BEFORE_FINISHED");
        m_events.bind(u"USER_CANCEL");
    }

    // The list is shared by the whole process. Emptying it before each test and data row is what
    // makes exact counts possible.
    void init() { TelemetryRecorder::clear(); }
    void cleanup()
    {
        // translatedWindow drops the English catalogue and does not put it back. Doing it here
        // also covers a check there that fails and returns early.
        if (!m_english)
            m_english = std::make_unique<ScopedCatalogue>();
    }

    // The unit changes only above 1024, not at it: 1024 stays in bytes, 1536 / 1024 gives
    // "1.50KB", and one byte more than 1024 G gives "1.00T".
    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1024 bytes stay bytes") << qint64(1024) << "1024.00Byte";
        QTest::newRow("1.5 KB") << qint64(1536) << "1.50KB";
        QTest::newRow("50 G") << qint64(53687091200) << "50.00G";
        QTest::newRow("exactly 1024 G") << qint64(1024) * qint64(kGiB) << "1024.00G";
        QTest::newRow("above 1024 G is T") << qint64(1024) * qint64(kGiB) + 1 << "1.00T";
        QTest::newRow("zero") << qint64(0) << "0.00Byte";
    }
    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(InstallWidget::formatSize(bytes), text);
    }

    void agreementText_data()
    {
        const QString two = QStringLiteral("agree <a href=\"%1\">%2</a> &amp; <a href=\"%3\">%4</a>.");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("href1");
        QTest::addColumn<QString>("href2");
        QTest::addColumn<QString>("expected");
        // The first address contains "%2F". Chained QString::arg() calls would take its "%2" for
        // the marker of the first name, so the expected text demands that it comes out unchanged.
        QTest::newRow("two links") << two << "https://a.example/x%2Fy" << "http://b.example"
                                   << "agree <a href=\"https://a.example/x%2Fy\">One</a> &amp; "
                                      "<a href=\"http://b.example\">Two</a>.";
        QTest::newRow("single-link template") << QStringLiteral("agree <a href=\"%1\">%2</a>.") << "https://a.example"
                                              << "" << "agree <a href=\"https://a.example\">One</a>.";
        // The two addresses fail differently. An unusable second one takes its whole link away,
        // along with the text between the links. An unusable first one only leaves an empty href,
        // and both names stay.
        QTest::newRow("invalid second address") << two << "https://a.example" << "ftp://b.example"
                                                << "agree <a href=\"https://a.example\">One</a>.";
        QTest::newRow("invalid first address") << two << "javascript:x" << "https://b.example"
                                               << "agree <a href=\"\">One</a> &amp; <a href=\"https://b.example\">Two</a>.";
    }
    void agreementText()
    {
        QFETCH(QString, templ);
        QFETCH(QString, href1);
        QFETCH(QString, href2);
        QFETCH(QString, expected);
        const QString text = InstallWidget::fillAgreements(templ, QStringLiteral("One"), href1, QStringLiteral("Two"), href2);
        QCOMPARE(text, expected);
        // No marker of the second agreement may be left for the user to see, whichever template or
        // address was given.
        QVERIFY(!text.contains(QLatin1String("%3")) && !text.contains(QLatin1String("%4")));
    }

    // In the user's language the window, its agreement line and its prompts speak it: the
    // catalogue set-up installs is the only one, as in the installer.
    void translatedWindow_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("installNow");
        QTest::addColumn<QString>("customInstallation");
        QTest::addColumn<QString>("agreement");
        QTest::addColumn<int>("links");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("agree");
        QTest::newRow("de-de") << ":/tr/qm/de-de.qm" << "Jetzt installieren" << "Benutzerdefinierte Installation"
                               << "Nutzungsvereinbarung" << 2 << "Bitte lies die folgenden Bedingungen" << "Zustimmen";
        QTest::newRow("jp") << ":/tr/qm/jp.qm" << QString::fromUtf8("今すぐインストール")
                            << QString::fromUtf8("カスタムインストール") << QString::fromUtf8("利用規約") << 2
                            << QString::fromUtf8("以下の規約をお読みになり") << QString::fromUtf8("同意する");
        QTest::newRow("zh-tw, one agreement") << ":/tr/qm/zh-tw.qm" << QString::fromUtf8("立即安裝")
                                              << QString::fromUtf8("自訂安裝")
                                              << QString::fromUtf8("使用者協議與隱私權政策") << 1
                                              << QString::fromUtf8("請閱讀並同意以下條款") << QString::fromUtf8("同意");
    }
    void translatedWindow()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, installNow);
        QFETCH(QString, customInstallation);
        QFETCH(QString, agreement);
        QFETCH(int, links);
        QFETCH(QString, prompt);
        QFETCH(QString, agree);
        // Qt asks the newest translator first and goes on to older ones when a text is missing.
        // With the English catalogue still installed, a gap in the tested one would be filled from
        // it.
        m_english.reset();
        ScopedCatalogue language(catalogue);
        QCOMPARE(language.loaded(), catalogue);

        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window);
        QCOMPARE(onPage<PushButton>(window, 0, "startBtn")->text(), installNow);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("installCustomText"))->text(), customInstallation);
        auto *browser = window.findChild<QTextBrowser *>(QStringLiteral("installPolicyTextBrowser"));
        QVERIFY(browser->toPlainText().contains(agreement));
        // Counts links by their addresses. The zh-tw catalogue has no second agreement, so its row
        // expects 1.
        QCOMPARE(browser->toHtml().count(QLatin1String("href=\"https://")), links);
        // A text that no translator holds is shown as its source, such as "Agreements 1". That
        // word in the line would mean a missing translation.
        QVERIFY(!browser->toPlainText().contains(QLatin1String("Agreements")));

        // The agreement prompt: its text, its links and its buttons.
        QString agreeText;
        PromptRobot robot({"cancelBtn"});
        QTimer probe;
        // The prompt is gone once the robot has answered it, so a second timer reads the button's
        // text while it is open.
        connect(&probe, &QTimer::timeout, this, [&agreeText] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (auto *ok = modal->findChild<QPushButton *>(QStringLiteral("okBtn")))
                    agreeText = ok->text();
            }
        });
        probe.start(10);
        QTest::mouseClick(onPage<PushButton>(window, 0, "startBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(agreeText, agree, 10000);
        QVERIFY(robot.texts().value(0).startsWith(prompt));
        QVERIFY(robot.texts().value(0).contains(agreement));
        // Declining the agreement must leave the window on the start page.
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), 0, 10000);
    }

    void flagsAndEmptyDirectory()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        QVERIFY(window.isCreateDesktopShortcutEnabled());
        QVERIFY(!window.isAutoStartupOnBootEnabled());
        QVERIFY(!window.isAutoStartupOnFinished());
        QVERIFY(window.installDirectory().empty());
        QCOMPARE(window.currentPage(), 0);
        QCOMPARE(window.size(), QSize(800, 500));
        // The window is never shown here, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the button would appear along with the window.
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("headsetBtn"))->isVisibleTo(&window));
    }

    // Percentages outside 0 to 100 are dropped and leave the label as it was: first empty, later
    // at "100%". The limit 100 itself is accepted.
    void progressFromScriptThread()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        QCOMPARE(percentLabel(window)->text(), QString());
        std::thread([&window] {
            window.setInstallStepDescription(u"Extracting", -1);
            window.setInstallStepDescription(u"Extracting", 101);
        }).join();
        // There is no change to wait for, so an update that should not come gets 50 ms to arrive.
        QTest::qWait(50);
        QCOMPARE(percentLabel(window)->text(), QString());
        // This thread is blocked in join() and handles no events, so the call must return without
        // waiting for it. The label changes only when events run again, hence the QTRY below.
        std::thread([&window] { window.setInstallStepDescription(u"Extracting", 100); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(percentLabel(window)->text(), QStringLiteral("100%"), 10000);
        QCOMPARE(onPage<QProgressBar>(window, 1, "inputBar")->value(), 100);
        std::thread([&window] { window.setInstallStepDescription(u"Extracting", 101); }).join();
        QTest::qWait(50);
        QCOMPARE(percentLabel(window)->text(), QStringLiteral("100%"));
    }

    void directoryFromScriptThread()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window);
        window.setRequiredSpace(1048576);
        const QString dir = m_tmp.filePath(QStringLiteral("install"));
        // The directory is set and read back on another thread, and the read has to see the value
        // just set.
        auto answer = std::async(std::launch::async, [&window, dir] {
            window.setInstallDirectory(dir.toStdU16String());
            return QString::fromStdU16String(window.installDirectory());
        });
        // Polls the future while events keep running. Calling get() straight away would block the
        // GUI thread, which the page's operations may need before they can answer.
        QTRY_VERIFY_WITH_TIMEOUT(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 10000);
        QCOMPARE(answer.get(), dir);
        QCOMPARE(onPage<QLineEdit>(window, 0, "installPathEdit")->text(), dir);
    }

    // Opening the path panel makes the window 96 pixels taller, from 500 to 596, and widens the
    // lower margin from 16 to 36. Closing it has to restore both.
    void customInstallToggle()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        auto *toggle = window.findChild<PushButton *>(QStringLiteral("customInstallBtn"));
        auto *arrow = window.findChild<QLabel *>(QStringLiteral("pathBtnIconlb"));
        auto *lower = pageOf(window, 0)->findChild<QWidget *>(QStringLiteral("bottomWidget"))->layout();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(window.size(), QSize(800, 596));
        QCOMPARE(lower->contentsMargins().bottom(), 36);
        // The property name has to match letter for letter. An unknown property reads as false, so
        // a misspelt name would fail here yet pass the check after closing.
        QCOMPARE(arrow->property("btnCkecked").toBool(), true);
        // The button ignores a second click within its guard time, so the test waits until that
        // has passed.
        QTest::qWait(PushButton::kGuardMs + 50);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(window.size(), QSize(800, 500));
        QCOMPARE(lower->contentsMargins().bottom(), 16);
        QCOMPARE(arrow->property("btnCkecked").toBool(), false);
        // Both clicks are reported, the one that closes the panel as well.
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"diypathbutton", "homepage"}), 2, 10000);
    }

    void agreementLink()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        InstallWidget window(QStringLiteral("Lumivale"));
        auto *browser = window.findChild<QTextBrowser *>(QStringLiteral("installPolicyTextBrowser"));
        QVERIFY(browser->toHtml().contains(QLatin1String("User Agreement")));
        const QUrl url(QStringLiteral("https://www.lumivale.example/en/agreement"));
        // Emits the signal directly, so the test does not need the position of the link in the
        // rendered text.
        emit browser->anchorClicked(url);
        QCOMPARE(recorder.urls, QList<QUrl>{url});
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"protocolbutton", "User Agreement"}), 1, 10000);
        // The handler is registered for the whole process but points at a local object, so it is
        // taken out before the test ends.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QVERIFY(QCoreApplication::sendEvent(browser->viewport() ? static_cast<QObject *>(browser) : browser, &wheel));
    }

    void diskSpace()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        auto *badge = window.findChild<QLabel *>(QStringLiteral("spaceToollb"));
        QVERIFY(!badge->isHidden());  // until the first successful check
        quint64 free = 0;
        bool known = false;
        // free and known are captured by reference, so the steps below change the answer without
        // setting a new provider.
        window.setFreeSpaceProvider([&](const QString &, quint64 *bytes) {
            *bytes = free;
            return known;
        });
        // The requirement is given in KiB, while the provider reports bytes.
        window.setRequiredSpace(1023);
        QVERIFY(!window.checkDiskSpace());
        QVERIFY(!badge->isHidden());
        const auto labels = pageOf(window, 0)->findChildren<QLabel *>(QStringLiteral("installPathText"));
        // With the free space unknown the check fails, and the labels must not take on new values.
        QVERIFY(std::none_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "0M"; }));

        known = true;
        free = 1023ull * 1024;  // exactly the need: not enough
        // 1023 KiB are 1,047,552 bytes and exactly that much is free. The check asks for strictly
        // more, so the single byte added below makes it pass.
        QVERIFY(!window.checkDiskSpace());
        // The need is shown in whole megabytes: 1023 / 1024 gives "0M", and 1048576 / 1024 further
        // down gives "1024M".
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "0M"; }));
        free += 1;
        QVERIFY(window.checkDiskSpace());
        QVERIFY(badge->isHidden());

        window.setRequiredSpace(4194304);  // 4 GiB: the product needs 64 bits
        free = 5 * kGiB;
        QVERIFY(window.checkDiskSpace());
        // No checkDiskSpace() follows: setting the requirement refreshes the labels by itself.
        window.setRequiredSpace(1048576);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "1024M"; }));
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "5.00G"; }));

        known = false;  // labels keep what they showed
        free = 1;
        QVERIFY(!window.checkDiskSpace());
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "5.00G"; }));
    }

    // The folder name is appended unless the picked path already ends with it. The comparison
    // respects case and looks at characters, not path parts: "/apps/game" becomes
    // "/apps/game/Game", while "/apps/MyGame" stays. The root gets no second slash, and an empty
    // folder name adds nothing.
    void pickDirectory_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("path");
        QTest::newRow("appends the folder") << "Game" << "/apps" << "/apps/Game";
        QTest::newRow("root") << "Game" << "/" << "/Game";
        QTest::newRow("already ends with it") << "Game" << "/apps/Game" << "/apps/Game";
        QTest::newRow("case-sensitive") << "Game" << "/apps/game" << "/apps/game/Game";
        QTest::newRow("plain suffix counts") << "Game" << "/apps/MyGame" << "/apps/MyGame";
        QTest::newRow("no folder name") << "" << "/apps" << "/apps";
    }
    void pickDirectory()
    {
        QFETCH(QString, folder);
        QFETCH(QString, picked);
        QFETCH(QString, path);
        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window);
        window.setInstallFolderName(folder.toStdU16String());
        window.setDirectoryPicker([picked](QWidget *) { return picked; });
        QTest::mouseClick(window.findChild<PushButton *>(QStringLiteral("selectInstallPathBtn")), Qt::LeftButton);
        QCOMPARE(QString::fromStdU16String(window.installDirectory()), path);
        // The reported path is the completed one, not the picked one. The space is the 100 GiB
        // that enoughSpace() provides, written as formatSize() does.
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"savepath", "path:" + path + ",space:100.00G"}), 1, 10000);
    }

    void pickDirectoryRefusedOrCancelled()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window);
        window.setInstallDirectory(u"/games/Lumivale");
        QString answer = QStringLiteral("/apps/bad|name");
        // The picker reads answer by reference, so the second half of the test turns the same
        // picker into a cancelled one.
        window.setDirectoryPicker([&answer](QWidget *) { return answer; });
        PromptRobot robot({"okBtn"});
        auto *select = window.findChild<PushButton *>(QStringLiteral("selectInstallPathBtn"));
        QTest::mouseClick(select, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        QCOMPARE(robot.texts().value(0).left(30), QStringLiteral("The selected path contains cha"));
        // A refused path leaves the earlier directory in place.
        QCOMPARE(QString::fromStdU16String(window.installDirectory()), QStringLiteral("/games/Lumivale"));
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"savepath", "Game Directory Exist Special Char"}), 1, 10000);

        // The refusal above was reported under "savepath" as well. Without emptying the list, the
        // zero expected below could not hold.
        TelemetryRecorder::clear();
        answer.clear();  // cancelled
        QTest::qWait(PushButton::kGuardMs + 50);
        QTest::mouseClick(select, Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(TelemetryRecorder::count({"savepath"}), 0);
    }

    // Unlike a path with a forbidden character, one without enough room is kept: the prompt warns,
    // the directory becomes "/small" and the badge stays. The need is 1048576 KiB, that is 1 GiB,
    // against 1024 free bytes.
    void pickDirectoryWithoutSpaceShowsPrompt()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window, 1024);
        window.setRequiredSpace(1048576);
        window.setDirectoryPicker([](QWidget *) { return QStringLiteral("/small"); });
        PromptRobot robot({"okBtn"});
        QTest::mouseClick(window.findChild<PushButton *>(QStringLiteral("selectInstallPathBtn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        QCOMPARE(robot.texts().value(0), QStringLiteral("Insufficient space, please change the installation path."));
        QCOMPARE(QString::fromStdU16String(window.installDirectory()), QStringLiteral("/small"));
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("spaceToollb"))->isHidden());
    }

    // Each row leaves a single check that asks something, so one robot answer decides the page: 0
    // when refused, 1 when installing. The last column is the text that the telemetry body must
    // hold, and it is empty when installation starts.
    void installNowChecks_data()
    {
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<bool>("launcherThere");
        QTest::addColumn<QString>("launcherExeName");
        QTest::addColumn<quint64>("freeBytes");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("refusal");
        const QString exe = QStringLiteral("launcher.exe");
        QTest::newRow("agreement declined") << false << false << exe << 100 * kGiB << QStringList{"cancelBtn"} << 0
                                            << "disagree protocol";
        QTest::newRow("agreement accepted") << false << false << exe << 100 * kGiB << QStringList{"okBtn"} << 1 << "";
        QTest::newRow("installed launcher, don't install")
            << true << true << exe << 100 * kGiB << QStringList{"cancelBtn"} << 0 << "User canceled the installation";
        QTest::newRow("installed launcher, continue") << true << true << exe << 100 * kGiB << QStringList{"okBtn"} << 1
                                                      << "";
        // A script that names no launcher file still gets the already-installed question.
        QTest::newRow("installed launcher, no file name, don't install")
            << true << true << QString() << 100 * kGiB << QStringList{"cancelBtn"} << 0
            << "User canceled the installation";
        // "okBtn" only closes the notice here; the window stays on the start page.
        QTest::newRow("not enough space") << true << false << exe << quint64(1024) << QStringList{"okBtn"} << 0
                                          << "Not enough storage";
    }
    void installNowChecks()
    {
        QFETCH(bool, agreed);
        QFETCH(bool, launcherThere);
        QFETCH(QString, launcherExeName);
        QFETCH(quint64, freeBytes);
        QFETCH(QStringList, answers);
        QFETCH(int, page);
        QFETCH(QString, refusal);

        QTemporaryDir root;
        if (launcherThere) {
            // An empty launcher.exe in the chosen directory is enough for the window to treat the
            // product as installed.
            QFile launcher(root.filePath(QStringLiteral("launcher.exe")));
            QVERIFY(launcher.open(QIODevice::WriteOnly));
        }
        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window, freeBytes);
        window.setRequiredSpace(1048576);
        window.setLauncherExeName(launcherExeName.toStdU16String());
        window.setInstallDirectory(root.path().toStdU16String());
        auto *check = window.findChild<PushButton *>(QStringLiteral("checkedBtn"));
        check->setChecked(agreed);
        const int extractsBefore = Events::runs(u"START_EXTRACT_FILES");
        // Emptied after the set-up calls, so that the counts below cover the click alone.
        TelemetryRecorder::clear();

        PromptRobot robot(answers);
        QTest::mouseClick(onPage<PushButton>(window, 0, "startBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        // The robot counts as done when it takes its last answer, 50 ms before it clicks. The
        // extra wait lets that click take effect.
        QTest::qWait(100);
        QCOMPARE(window.currentPage(), page);
        // START_EXTRACT_FILES runs once when installation starts and not at all after a refusal.
        QCOMPARE(Events::runs(u"START_EXTRACT_FILES") - extractsBefore, page == 1 ? 1 : 0);
        // The box ends up ticked in every row but the declined one: accepting the agreement prompt
        // ticks it, and the other rows start with it ticked.
        QCOMPARE(check->isChecked(), agreed || page == 1 || refusal != "disagree protocol");
        if (refusal.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"startinstall"}), 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"installingpage"}), 1, 10000);
            QCOMPARE(window.size(), QSize(800, 500));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"installbutton", refusal}), 1, 10000);
        }
        // Ticking the box from code or by accepting the prompt must not be reported as a click on
        // it.
        QCOMPARE(TelemetryRecorder::count({"protocolcheckbox"}), 0);
    }

    // The launcher runs (its mutex is held): "Continue" ends the process that data.db names
    // when it is a launcher of this product, also one installed outside the chosen path,
    // skips the already-installed check and goes on to the space check. Another process
    // named in data.db is left alone.
    void runningLauncher_data()
    {
        QTest::addColumn<bool>("isLauncher");
        QTest::addColumn<bool>("chosenElsewhere");
        QTest::newRow("the launcher is ended") << true << false;
        QTest::newRow("the launcher outside the chosen path is ended") << true << true;
        QTest::newRow("another program is left alone") << false << false;
    }
    void runningLauncher()
    {
        QFETCH(bool, isLauncher);
        QFETCH(bool, chosenElsewhere);
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        QDir().mkpath(root.filePath("1.0.0"));
        const QString program = root.filePath(isLauncher ? "1.0.0/kestrun" : "1.0.0/other");
        // A copy of sleep gives a live process whose file name and directory the row can choose,
        // which is what tells a launcher from another program here.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QFile(root.filePath("launcher.exe")).open(QIODevice::WriteOnly);  // would ask "already installed"
        QFile(root.filePath("launcher")).open(QIODevice::WriteOnly);      // the bootstrapper
        QProcess launcher;
        launcher.start(program, {"60"});
        QVERIFY(launcher.waitForStarted());
        const QString dataDir = setupface::dataDirectory(QStringLiteral("Lumivale"));
        QDir().mkpath(dataDir);
        QFile db(dataDir + "/data.db");
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(QByteArray::number(launcher.processId()));
        // Closed before the click, so that the process id is on disk when the window reads it.
        db.close();

        const QString mutexName = QStringLiteral("1008670001");
        QProcess holder;
        holder.start(TestEnv::binDir() + QStringLiteral("/../tests/hold-named-mutex"), {mutexName});
        QVERIFY(holder.waitForStarted());
        // A started process need not hold the mutex yet. Waiting for the helper's first output
        // keeps the window from looking too early.
        QVERIFY(holder.waitForReadyRead(10000));

        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window);
        window.setInstanceMutexName(mutexName.toStdU16String());
        window.setInstallDirectory((chosenElsewhere ? elsewhere.path() : root.path()).toStdU16String());
        // Ticked in advance, so that the prompt about the running launcher is the one the robot
        // meets.
        window.findChild<PushButton *>(QStringLiteral("checkedBtn"))->setChecked(true);
        PromptRobot robot({"okBtn"});
        QTest::mouseClick(onPage<PushButton>(window, 0, "startBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        QCOMPARE(robot.texts().value(0), QStringLiteral("The launcher is currently running. Do you want to force quit and install?"));
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), 1, 20000);
        if (isLauncher) {
            QVERIFY(launcher.waitForFinished(20000));
        } else {
            // The other program has to be alive still after 500 ms. The test then ends it itself,
            // since nothing else will before its 60 seconds are over.
            QVERIFY(!launcher.waitForFinished(500));
            launcher.kill();
            launcher.waitForFinished(10000);
        }
        // The helper ends when its standard input closes, and the mutex is held no longer.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        // The data directory follows from the product name, not from the temporary directories, so
        // this file would otherwise be left for later runs.
        QFile::remove(dataDir + "/data.db");
    }

    // The prompts draw with the plug-in's faces: titles in the bold face at 16 px, buttons
    // in the medium face at 14 px, texts in the regular face; without the skin's font files
    // those faces come from the system's fonts of the same design, at their weights.
    void promptsUseThePluginFaces()
    {
        // The temporary directory holds no font files, which brings about the case where the
        // system's fonts are used.
        setupface::registerPluginFonts(nullptr, m_tmp.path());
        qWidget::PromptWidget prompt(QStringLiteral("text"), true, nullptr);
        const QFont title = prompt.findChild<QLabel *>(QStringLiteral("title"))->font();
        QCOMPARE(title.family(), QStringLiteral("Source Han Sans CN Bold"));
        QCOMPARE(title.pixelSize(), 16);
        for (const char *name : {"okBtn", "cancelBtn"}) {
            const QFont button = prompt.findChild<PushButton *>(QLatin1String(name))->font();
            QCOMPARE(button.family(), QStringLiteral("Source Han Sans CN Medium"));
            QCOMPARE(button.pixelSize(), 14);
        }
        // QFont keeps the family that was asked for, while QFontInfo gives the one the system
        // matched. So the title asks for "Source Han Sans CN Bold" above and is drawn with a Noto
        // Sans CJK SC face here.
        const QFontInfo bold(title);
        QVERIFY2(bold.family().startsWith(QStringLiteral("Noto Sans CJK SC")), qPrintable(bold.family()));
        QVERIFY(bold.weight() >= QFont::Bold);
        const QFontInfo medium(qCommon::mediumFont(14));
        QVERIFY2(medium.family().startsWith(QStringLiteral("Noto Sans CJK SC")), qPrintable(medium.family()));
        // Strictly between the two, so neither the regular nor the bold face can pass for the
        // medium one.
        QVERIFY(medium.weight() > QFont::Normal && medium.weight() < QFont::Bold);
        const QFontInfo regular(qCommon::regularFont(14));
        QVERIFY2(regular.family().startsWith(QStringLiteral("Noto Sans CJK SC")), qPrintable(regular.family()));
        QCOMPARE(regular.weight(), int(QFont::Normal));
    }

    void installErrorBox_data()
    {
        QTest::addColumn<quint64>("freeBytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("write failed") << 100 * kGiB << "File write failed, please retry or contact customer service.";
        QTest::newRow("no space") << quint64(10) << "Insufficient space, please change the installation path.";
    }
    // One call picks its message by the free space. The need is 1024 KiB, that is 1 MiB: with 100
    // GiB free the failure is put down to writing, with 10 bytes free to lack of space.
    void installErrorBox()
    {
        QFETCH(quint64, freeBytes);
        QFETCH(QString, text);
        InstallWidget window(QStringLiteral("Lumivale"));
        enoughSpace(window, freeBytes);
        window.setRequiredSpace(1024);
        // Puts the window on the installing page by hand, so that the return to page 0 at the end
        // is a real change.
        window.findChild<QStackedWidget *>()->setCurrentIndex(1);
        PromptRobot robot({"okBtn"});
        // join() blocks the GUI thread, so the call has to return before the box is answered; the
        // prompt opens once events run again.
        std::thread([&window] { window.installErrorBox(); }).join();
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        QCOMPARE(robot.texts().value(0), text);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), 0, 10000);
    }

    // BEFORE_FINISHED runs twice: when extraction has ended and again on "Run Now". The start flag
    // is still off after the first run and on during the second, which lets the script tell the
    // two apart.
    void extractionFinishedThenRunNow()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        window.show();
        bool flagInsideSecondRun = false;
        int finishedRuns = 0;
        m_events.bind(u"BEFORE_FINISHED", [&] {
            if (++finishedRuns == 2)
                flagInsideSecondRun = window.isAutoStartupOnFinished();
        });
        std::thread([&window] { window.extractFilesFinished(); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), 2, 10000);
        QCOMPARE(finishedRuns, 1);
        QVERIFY(!window.isAutoStartupOnFinished());
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"successinstall"}), 1, 10000);

        QTest::mouseClick(onPage<PushButton>(window, 2, "startBtn"), Qt::LeftButton);
        QCOMPARE(finishedRuns, 2);
        // Read inside the script function, because that is the moment when the script asks for the
        // flag.
        QVERIFY(flagInsideSecondRun);
        QVERIFY(window.isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"openlauncher"}), 2, 10000);
        // The function bound above refers to locals of this test, so an empty one replaces it
        // before they go out of scope.
        m_events.bind(u"BEFORE_FINISHED");
    }

    void closeWhileInstalling()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        window.findChild<QStackedWidget *>()->setCurrentIndex(1);
        const int cancels = Events::runs(u"USER_CANCEL");
        {
            // "Continue" keeps installing; so does the prompt's close button.
            PromptRobot robot({"okBtn", "promptCloseBtn"});
            window.close();
            // The robot waits 250 ms after its click. These 300 ms let it finish with the first
            // prompt before the second close().
            QTest::qWait(300);
            window.close();
            QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
            QTest::qWait(300);
        }
        QCOMPARE(Events::runs(u"USER_CANCEL"), cancels);
        QCOMPARE(window.currentPage(), 1);
        QCOMPARE(TelemetryRecorder::count({"closebutton"}), 0);  // Alt+F4 sends no report
    }

    // Last: the loop is marked ended and telemetry stops.
    void operationsAfterTheLoopEnded()
    {
        InstallWidget window(QStringLiteral("Lumivale"));
        const int cancels = Events::runs(u"USER_CANCEL");
        // On the start page the close button asks nothing: no robot is there to answer, and
        // USER_CANCEL still runs once.
        QTest::mouseClick(window.findChild<PushButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Events::runs(u"USER_CANCEL"), cancels + 1, 10000);

        // aboutToQuit is a private signal that cannot be emitted from outside, so it is called by
        // name. The direct connection runs its slots before the next line, while the test itself
        // goes on.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        auto calls = std::async(std::launch::async, [&window] {
            window.setInstallDirectory(u"/late/path");
            window.setRequiredSpace(5);
            window.setInstallStepDescription(u"late", 50);
            window.extractFilesFinished();
            return QString::fromStdU16String(window.installDirectory());
        });
        // Answers without this thread's loop running.
        QVERIFY(calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
        // The directory is still stored and can be read back. The progress and the end of
        // extraction leave no trace in the window, even after events have run.
        QCOMPARE(calls.get(), QStringLiteral("/late/path"));
        QTest::qWait(50);
        QCOMPARE(window.currentPage(), 0);
        QCOMPARE(percentLabel(window)->text(), QString());
    }
};

// Widgets need a full QApplication, so this program does not use the GUI-less main of the other
// two.
QTEST_MAIN(TestInstallWindow)
#include "tst_setupface_install.moc"
