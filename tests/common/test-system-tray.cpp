// The signal hub and the tray icon: activation, the menu's actions and their texts in
// every catalogue.

#include "test-env.h"

#include "common/config/app-config.h"
#include "common/global-signals.h"
#include "common/system-tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

// Drives a SystemTray through its activated signal and its two menu actions, and judges it by what
// reaches the GlobalSignals singleton, by the exit code of the event loop and by the texts of the
// actions. Each test builds its own tray with makeTray, which fills the shared AppConfig first.
// The signal hub is shared as well, so a spy is created just before the step it counts.
class SystemTrayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SystemTray> makeTray()
    {
        // The name is put into AppConfig before the tray exists; menuActions expects to find it
        // again as the tooltip.
        AppCoreData core;
        core.appUniqueName = QStringLiteral("Lumivale");
        qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
        auto tray = std::make_unique<SystemTray>(QIcon(QStringLiteral(":/appicon/app.ico")));
        tray->setup();
        return tray;
    }

    // Index 0 is the entry that shows the main window, index 1 is "Exit". value() yields null for
    // an index past the end, where at() would assert.
    static QAction *action(SystemTray &tray, int index) { return tray.menu->actions().value(index); }

private slots:
    // QSignalSpy keeps signal arguments as QVariants, so the enum is registered before a spy on
    // sigTrayIconActivated is created.
    void initTestCase() { qRegisterMetaType<QSystemTrayIcon::ActivationReason>(); }

    void onlyDoubleClickActivates_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    }

    void onlyDoubleClickActivates()
    {
        QFETCH(int, reason);
        QFETCH(bool, passedOn);
        auto tray = makeTray();
        QSignalSpy activated(GlobalSignals::instance(), &GlobalSignals::sigTrayIconActivated);
        QSignalSpy shown(GlobalSignals::instance(), &GlobalSignals::sigShowMainWindow);
        // Emitting the signal directly stands for the click, so no desktop tray has to deliver
        // one. The table carries the reason as an int, hence the cast back.
        emit tray->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
        QCOMPARE(activated.count(), passedOn ? 1 : 0);
        if (passedOn)
            QCOMPARE(activated.first().first().value<QSystemTrayIcon::ActivationReason>(), QSystemTrayIcon::DoubleClick);
        // Holds for the double click too: the tray passes the activation on and does not itself
        // ask for the main window.
        QCOMPARE(shown.count(), 0);
    }

    void menuActions()
    {
        auto tray = makeTray();
        QCOMPARE(tray->toolTip(), QStringLiteral("Lumivale"));
        QCOMPARE(tray->contextMenu(), tray->menu);
        QCOMPARE(tray->menu->actions().size(), 2);
        QSignalSpy shown(GlobalSignals::instance(), &GlobalSignals::sigShowMainWindow);
        action(*tray, 0)->trigger();
        QCOMPARE(shown.count(), 1);

        // "Exit" ends the event loop, whatever the settings say about the tray.
        QTimer::singleShot(0, action(*tray, 1), &QAction::trigger);
        // Should "Exit" fail to quit, exec() would block for good; this ends it after 20 seconds
        // with code 7, which the comparison with 0 then reports.
        QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
        // The zero timer fires only once the loop runs. A quit requested before exec() would be
        // lost.
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void menuTextsFollowTheCatalogue_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("wakeUp");
        QTest::addColumn<QString>("exit");
        QTest::newRow("en") << "en" << "Show Main Screen" << "Exit";
        QTest::newRow("zh-cn-cn") << "zh-cn-cn" << "显示主界面" << "退出";
        QTest::newRow("zh-cn-en") << "zh-cn-en" << "显示主界面" << "退出";
        QTest::newRow("zh-tw") << "zh-tw" << "顯示主介面" << "退出";
        QTest::newRow("jp") << "jp" << "ランチャーを表示" << "終了";
        QTest::newRow("ko") << "ko" << "메인 화면 표시하기" << "나가기";
        QTest::newRow("de-de") << "de-de" << "Hauptbildschirm" << "Verlassen";
        QTest::newRow("fr-fr") << "fr-fr" << "Ouvrir lanceur" << "Quitter";
        QTest::newRow("th-th") << "th-th" << "แสดงหน้าจอหลัก" << "ออก";
        QTest::newRow("es-la") << "es-la" << "Mostrar interfaz" << "Salir";
        QTest::newRow("pt-br") << "pt-br" << "Tela Principal" << "Sair";
        QTest::newRow("it-it") << "it-it" << "Vedi scherm. pr." << "Esci";
        QTest::newRow("id-id") << "id-id" << "Layar Utama" << "Keluar";
    }

    void menuTextsFollowTheCatalogue()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, wakeUp);
        QFETCH(QString, exit);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/qm/%1.qm").arg(catalogue)));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The catalogue must be installed before this call, because the actions get their texts
        // while the tray is built.
        auto tray = makeTray();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(action(*tray, 0)->text(), wakeUp);
        QCOMPARE(action(*tray, 1)->text(), exit);
    }
};

int main(int argc, char *argv[])
{
    // Declared before the application, so it is set up first and destroyed last.
    TestEnv env;
    QApplication app(argc, argv);
    SystemTrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test-system-tray.moc"
