// The news page (GamePageMainFrame.qml and its parts) under Qt Quick Test, against a real
// GamePageModel fed canned answers. The window's objects are stand-ins that write what the
// page asks of them into one journal, beside the page's UI-event reports, so that a test
// can check what happened and in which order; the reports also go on to the real
// reporter, whose telemetry events the capture keeps.

#include "application/qml-types.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "common/ui/ui-report-utils.h"
#include "common/ui/ui-setup.h"
#include "game/game-page-model.h"

#include <telemetry-capture.h>
#include <test-env.h>

#include <tallyhub.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QUrl>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>

namespace {

// What the page did, oldest first: "report:<slot>:<argument>" and "call:<function>:<argument>".
class Journal : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList entries READ entries NOTIFY changed)

public:
    QStringList entries() const { return m_entries; }
    void add(const QString &entry)
    {
        m_entries << entry;
        emit changed();
    }
    Q_INVOKABLE void clear()
    {
        m_entries.clear();
        emit changed();
    }

signals:
    void changed();

private:
    QStringList m_entries;
};

// Stands in for CppUtils.uiReport: journals every report and hands it to the real reporter.
class ReportSpy : public QObject
{
    Q_OBJECT

public:
    ReportSpy(Journal *journal, QObject *parent) : QObject(parent), journal(journal), real(new UIReportUtils(this)) {}

public slots:
    void reportOpenUI() { note("reportOpenUI", QString()); real->reportOpenUI(); }
    void reportCloseUI() { note("reportCloseUI", QString()); real->reportCloseUI(); }
    void reportMainBtnClick(int status) { note("reportMainBtnClick", status); real->reportMainBtnClick(status); }
    void reportMenuClick(int id) { note("reportMenuClick", id); real->reportMenuClick(id); }
    void reportTabClick(int id) { note("reportTabClick", id); real->reportTabClick(id); }
    void reportTabListClick(int id) { note("reportTabListClick", id); real->reportTabListClick(id); }
    void reportTabListMoreBtnClick(const QString &url) { note("reportTabListMoreBtnClick", url); real->reportTabListMoreBtnClick(url); }
    void reportAgeBtnClick(const QString &url) { note("reportAgeBtnClick", url); real->reportAgeBtnClick(url); }
    void reportBannerClick(int id) { note("reportBannerClick", id); real->reportBannerClick(id); }
    void reportBannerAppear(int id) { note("reportBannerAppear", id); real->reportBannerAppear(id); }
    void reportSocialhover(const QString &text) { note("reportSocialhover", text); real->reportSocialhover(text); }
    void reportSocialClick(const QString &text) { note("reportSocialClick", text); real->reportSocialClick(text); }
    void reportSocialTipsClick(const QString &url) { note("reportSocialTipsClick", url); real->reportSocialTipsClick(url); }

private:
    void note(const char *slot, const QVariant &argument)
    {
        journal->add(QStringLiteral("report:%1:%2").arg(QLatin1String(slot), argument.toString()));
    }

    Journal *journal;
    UIReportUtils *real;
};

#define FAKE_PROPERTY(Type, name, initial)                                                      \
    Q_PROPERTY(Type name MEMBER m_##name NOTIFY name##Changed)                                  \
public:                                                                                         \
    Type m_##name = initial;                                                                    \
    Q_SIGNAL void name##Changed();                                                              \
                                                                                                \
private:

// Stands in for the window's view-model: the properties the page reads, and the functions
// it calls, journalled.
class FakeMainView : public QObject
{
    Q_OBJECT
    FAKE_PROPERTY(int, btnStatus, 11)
    FAKE_PROPERTY(QString, btnStateText, QStringLiteral("Start Game"))
    FAKE_PROPERTY(bool, btnEnableClicked, true)
    FAKE_PROPERTY(double, progressValue, 0)
    FAKE_PROPERTY(QString, downloadSpeed, QStringLiteral("0B/s"))
    FAKE_PROPERTY(QString, remainingSize, QStringLiteral("(0%)"))
    FAKE_PROPERTY(QString, currentTaskCountText, QString())
    FAKE_PROPERTY(bool, downloadInfoTipsShow, false)
    FAKE_PROPERTY(bool, delEnableChanged, true)
    FAKE_PROPERTY(bool, showGamePage, false)

public:
    explicit FakeMainView(Journal *journal, QObject *parent) : QObject(parent), journal(journal) {}

    Q_INVOKABLE void onBtnClicked() { journal->add(QStringLiteral("call:onBtnClicked:")); }
    Q_INVOKABLE void onMenuBtnClicked(int id) { journal->add(QStringLiteral("call:onMenuBtnClicked:%1").arg(id)); }
    Q_INVOKABLE void beginToLocateGame() { journal->add(QStringLiteral("call:beginToLocateGame:")); }
    Q_INVOKABLE void openUrls(const QString &url) { journal->add(QStringLiteral("call:openUrls:") + url); }

private:
    Journal *journal;
};

class FakeSettingModel : public QObject
{
    Q_OBJECT
    FAKE_PROPERTY(bool, gamePathEditable, true)
public:
    using QObject::QObject;
};

class FakePreDownload : public QObject
{
    Q_OBJECT
    FAKE_PROPERTY(int, currentState, 0)
    FAKE_PROPERTY(double, progressValue, 0)
    FAKE_PROPERTY(QString, progressValueText, QStringLiteral("0%"))
    FAKE_PROPERTY(QString, downloadSpeed, QStringLiteral("--"))
    FAKE_PROPERTY(QString, remainingSize, QString())
    FAKE_PROPERTY(QString, errorMsg, QString())
    FAKE_PROPERTY(bool, runFinishedAni, false)

public:
    explicit FakePreDownload(Journal *journal, QObject *parent) : QObject(parent), journal(journal) {}

    Q_INVOKABLE void onPreBtnClicked() { journal->add(QStringLiteral("call:onPreBtnClicked:")); }
    Q_INVOKABLE void onPreBtnVisibleReport() { journal->add(QStringLiteral("call:onPreBtnVisibleReport:")); }

private:
    Journal *journal;
};

// The test's handle on the world around the page ("news" in QML).
class NewsFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *journal READ journal CONSTANT)

public:
    explicit NewsFixture(QObject *parent = nullptr) : QObject(parent) {}

    QObject *journal() { return &m_journal; }

    void attach(QQmlContext *context)
    {
        // Handed to QML by the functions below: they stay ours.
        for (QObject *object : {static_cast<QObject *>(&m_journal), static_cast<QObject *>(&m_reports),
                                static_cast<QObject *>(&m_mainView), static_cast<QObject *>(&m_settingModel),
                                static_cast<QObject *>(&m_preDownload), static_cast<QObject *>(this)})
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        m_context = context;
        RootContext::instance()->setContext(context);
        context->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
        QMLCppUtils::instance()->setUiReport(QVariant::fromValue<QObject *>(&m_reports));
        context->setContextProperty(QStringLiteral("mainView"), &m_mainView);
        context->setContextProperty(QStringLiteral("settingModel"), &m_settingModel);
        context->setContextProperty(QStringLiteral("news"), this);
        setPreDownloadPresent(true);
        resetModel();
    }

    // A fresh news page model ("gamePage") that never reaches the network.
    Q_INVOKABLE QObject *resetModel()
    {
        delete m_model;
        m_model = new GamePageModel(this);
        m_model->setRequestSender([](QObject *, qRequest::Callback) {});
        QQmlEngine::setObjectOwnership(m_model, QQmlEngine::CppOwnership);
        return m_model;
    }

    Q_INVOKABLE QObject *model() const { return m_model; }
    Q_INVOKABLE QObject *mainView() { return &m_mainView; }
    Q_INVOKABLE QObject *settingModel() { return &m_settingModel; }
    Q_INVOKABLE QObject *preDownload() { return &m_preDownload; }

    // Hands the model an answer of the service with these entries, as if it had asked.
    Q_INVOKABLE void feed(const QJsonArray &entries)
    {
        const QJsonObject envelope{{QStringLiteral("code"), 0},
                                   {QStringLiteral("info"), QStringLiteral("success")},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), entries}}}};
        m_model->handleAnswer(200, QJsonDocument(envelope).toJson(QJsonDocument::Compact), m_model->videoEntryId());
    }

    // A failed answer (the service refused).
    Q_INVOKABLE void feedFailure()
    {
        m_model->handleAnswer(500, QByteArrayLiteral("{}"), m_model->videoEntryId());
    }

    // The background to show at the next start, as kept in config.ini.
    Q_INVOKABLE int storedBackground() const
    {
        return qCommon::getConfigInt(qCommon::settings::kOther, qCommon::settings::kBackground);
    }
    Q_INVOKABLE void setStoredBackground(int id)
    {
        qCommon::setConfigValue(qCommon::settings::kOther, qCommon::settings::kBackground, id);
    }

    // The colour of one pixel of a picture the page shows (a "qrc:" or "file:" address),
    // for the legibility checks where nothing renders; transparent outside it.
    Q_INVOKABLE QColor pictureColour(const QString &address, int x, int y) const
    {
        const QUrl url(address);
        const QImage picture(url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile());
        return picture.valid(x, y) ? picture.pixelColor(x, y) : QColor(Qt::transparent);
    }

    // A video address on a local server that takes the connection and never answers: the
    // video stays loading, neither ready nor failed. A new address each time, so that no
    // case waits on the transfer of an earlier one.
    Q_INVOKABLE QString stalledVideo()
    {
        if (!m_silent.isListening() && !m_silent.listen(QHostAddress::LocalHost))
            qWarning() << "no local port for the stalled video:" << m_silent.errorString();
        static int videos = 0;
        return QStringLiteral("http://127.0.0.1:%1/stalled-%2.mp4").arg(m_silent.serverPort()).arg(++videos);
    }

    // An address on a local server that answers every request with `body`: content from
    // the operator's hosts, which the page takes only from web addresses.
    QString servedAddress(const QString &name, const QByteArray &body)
    {
        if (!m_served.isListening()) {
            connect(&m_served, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_served.nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                        if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
                            return;
                        socket->readAll();
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_servedBody.size())
                                      + "\r\nConnection: close\r\n\r\n" + m_servedBody);
                        socket->disconnectFromHost();
                    });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
            if (!m_served.listen(QHostAddress::LocalHost))
                qWarning() << "no local port for served content:" << m_served.errorString();
        }
        m_servedBody = body;
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_served.serverPort()).arg(name);
    }

    Q_INVOKABLE void setPreDownloadPresent(bool present)
    {
        if (m_context)
            m_context->setContextProperty(QStringLiteral("preDownload"), present ? &m_preDownload : nullptr);
    }

    // The interface events that reached telemetry since the last clear, oldest first
    // (modelname, pagename, actiontype, elementname, eventresult, extra, timeonpages).
    Q_INVOKABLE QVariantList uiEvents()
    {
        QVariantList list;
        for (const QJsonObject &event : TelemetryCapture::events(QStringLiteral("launcherUIEvent")))
            list << event.toVariantMap();
        return list;
    }
    Q_INVOKABLE void clearEvents() { TelemetryCapture::settleAndClear(); }
    // Waits until the telemetry worker has handed over everything reported so far.
    Q_INVOKABLE void settleEvents()
    {
        static int marks = 0;
        const QString marker = QStringLiteral("mark-%1").arg(++marks);
        tallyhub::ins().report(QStringLiteral("capturefence"), 0, marker);
        QElapsedTimer waited;
        waited.start();
        while (!TelemetryCapture::has(QStringLiteral("capturefence"), 0, marker) && waited.elapsed() < 10000)
            QTest::qWait(10);
    }

private:
    QPointer<QQmlContext> m_context;
    Journal m_journal;
    ReportSpy m_reports{&m_journal, this};
    FakeMainView m_mainView{&m_journal, this};
    FakeSettingModel m_settingModel;
    FakePreDownload m_preDownload{&m_journal, this};
    QPointer<GamePageModel> m_model;
    QTcpServer m_silent;
    QTcpServer m_served;
    QByteArray m_servedBody;
};

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerUiTypes();
        qCommon::installUiFontSubstitutions();
        qCommon::AppConfig::instance()->initIni();
        TelemetryCapture::installWithoutService();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        installBackdrop();
        engine->rootContext()->setContextProperty(
            QStringLiteral("testGarbageVideo"),
            fixture.servedAddress(QStringLiteral("garbage.mp4"), QByteArray("this is not a video at all").repeated(40)));
        fixture.attach(engine->rootContext());
    }

    void cleanupTestCase() { RootContext::instance()->setContext(nullptr); }

private:
    // The news panel's backdrop lies beside the program, as the build installs it.
    void installBackdrop()
    {
        const QString name = QStringLiteral("/resource/image/information_bk.png");
        QFile source(TestEnv::sourceDir() + QStringLiteral("/kestrun/resources/disk") + name);
        QVERIFY(source.open(QIODevice::ReadOnly));
        TestEnv::writeFile(env.appDir() + name, source.readAll());
    }

    TestEnv env;
    NewsFixture fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_news_page, Setup)

#include "test-ui-news-page.moc"
