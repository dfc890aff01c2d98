#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-helper.h"
#include "game/game-page-model.h"

#include <quick-input.h>
#include <test-env.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include <optional>

// Qt's own lookup of the units compiled into the program ahead of time, which its loader
// asks before it reads a page's text (exported by QtQml, declared here as QtQml has it).
namespace QV4 {
namespace CompiledData {
struct Unit;
}
} // namespace QV4
class QQmlMetaType
{
public:
    enum class CachedUnitLookupError { NoError, NoUnitFound, VersionMismatch };
    static const QV4::CompiledData::Unit *findCachedCompilationUnit(const QUrl &uri, CachedUnitLookupError *status);
};

namespace {

QStringList qmlPages(const QStringList &patterns = {QStringLiteral("*.qml")})
{
    QStringList pages;
    QDirIterator it(QStringLiteral(":/ui/qml"), patterns, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    pages.sort();
    return pages;
}

} // namespace

// Creates every page of the program's resources and fails on any QML warning: a typo, a
// missing import, a binding to something that is not there, a picture that is not in the
// resources.
class TestUiPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageLoadsWithoutWarnings_data();
    void pageLoadsWithoutWarnings();
    void pageCompiledAheadOfTime_data();
    void pageCompiledAheadOfTime();
    void namedPicturesExist_data();
    void namedPicturesExist();
    void designFontsResolve_data();
    void designFontsResolve();

private:
    TestEnv env;
    QQmlEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
    QList<QObject *> stubs;
    // Every warning and critical message, of the pages or not.
    std::optional<quick::WarningCollector> warnings;
};

void TestUiPages::initTestCase()
{
    // As kestrun's main sets it.
    qputenv("QML_DISABLE_DISK_CACHE", "true");
    registerUiTypes();
    qCommon::installUiFontSubstitutions();
    engine = new QQmlEngine(this);
    window = new QQuickWindow;
    window->resize(1280, 720);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QQmlContext *context = engine->rootContext();
    RootContext::instance()->setContext(context);
    context->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    PromptHelper::instance();
    QVERIFY(context->contextProperty(QStringLiteral("promptHelper")).value<QObject *>());
    // The real news page model ("gamePage"), before any answer: the pages that show the
    // news must load with its empty lists and its menu.
    new GamePageModel(this);
    QVERIFY(context->contextProperty(QStringLiteral("gamePage")).value<QObject *>());

    const QDir stubDir(TestEnv::sourceDir() + QStringLiteral("/tests/ui/qml/stubs"));
    for (const QFileInfo &file : stubDir.entryInfoList({QStringLiteral("*.qml")}, QDir::Files)) {
        QQmlComponent component(engine, QUrl::fromLocalFile(file.absoluteFilePath()));
        QObject *stub = component.create();
        QVERIFY2(stub, qPrintable(component.errorString()));
        stubs << stub;
        context->setContextProperty(file.completeBaseName(), stub);
    }
    warnings.emplace();
}

void TestUiPages::cleanupTestCase()
{
    warnings.reset();
    qDeleteAll(stubs);
    delete window;
    RootContext::instance()->setContext(nullptr);
}

void TestUiPages::pageLoadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    const QStringList pages = qmlPages();
    QVERIFY(pages.contains(QStringLiteral(":/ui/qml/dialog/PromptDialog.qml")));
    QVERIFY(pages.contains(QStringLiteral(":/ui/qml/Common/CommonButton.qml")));
    for (const QString &page : pages)
        QTest::newRow(qPrintable(page.mid(9))) << page;
}

// Every page and script is compiled into the program for this Qt, so a start does not
// parse and compile it (QML_DISABLE_DISK_CACHE, which main sets, leaves these units in use).
void TestUiPages::pageCompiledAheadOfTime_data()
{
    QTest::addColumn<QString>("page");
    const QStringList pages = qmlPages({QStringLiteral("*.qml"), QStringLiteral("*.js")});
    QVERIFY(pages.contains(QStringLiteral(":/ui/qml/main.qml")));
    QVERIFY(pages.contains(QStringLiteral(":/ui/qml/Common/CacheSource.js")));
    for (const QString &page : pages)
        QTest::newRow(qPrintable(page.mid(9))) << page;
}

void TestUiPages::pageCompiledAheadOfTime()
{
    QFETCH(QString, page);
    QVERIFY(qEnvironmentVariableIsSet("QML_DISABLE_DISK_CACHE"));
    auto status = QQmlMetaType::CachedUnitLookupError::NoUnitFound;
    QVERIFY(QQmlMetaType::findCachedCompilationUnit(QUrl(QStringLiteral("qrc") + page), &status));
    QVERIFY(status == QQmlMetaType::CachedUnitLookupError::NoError);
}

void TestUiPages::pageLoadsWithoutWarnings()
{
    QFETCH(QString, page);
    warnings->take();

    const QUrl url(QStringLiteral("qrc") + page);
    QQmlComponent component(engine, url);
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    QObject *object = component.beginCreate(engine->rootContext());
    QVERIFY2(object, qPrintable(component.errorString()));
    if (auto *item = qobject_cast<QQuickItem *>(object))
        item->setParentItem(window->contentItem());
    component.completeCreate();

    // Pictures load asynchronously and report a missing file later.
    const auto loading = [object]() {
        for (QQuickItem *item : object->findChildren<QQuickItem *>()) {
            const QVariant status = item->property("status");
            if (item->property("source").isValid() && status.isValid() && status.toInt() == 2) // Loading
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!loading(), 10000);
    QTest::qWait(50);
    delete object;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QStringList pageWarnings = warnings->take();
    QVERIFY2(pageWarnings.isEmpty(), qPrintable(pageWarnings.join(QLatin1Char('\n'))));
}

void TestUiPages::namedPicturesExist_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("picture");

    // Every resource address a page names, whether or not its state shows it now.
    const QRegularExpression address(QStringLiteral("\"qrc:(/(?:img|apng|appicon)/[^\"]+)\""));
    for (const QString &page : qmlPages()) {
        QFile file(page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = address.globalMatch(text);
        while (matches.hasNext()) {
            const QString picture = matches.next().captured(1);
            QTest::newRow(qPrintable(page.mid(9) + QLatin1Char(' ') + picture)) << page << picture;
        }
    }
}

void TestUiPages::namedPicturesExist()
{
    QFETCH(QString, picture);
    QVERIFY2(QFileInfo::exists(QLatin1Char(':') + picture), qPrintable(picture));
    QImageReader reader(QLatin1Char(':') + picture);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
}

void TestUiPages::designFontsResolve_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("installed"); // what the family may resolve to here

    const QStringList cjk{QStringLiteral("Source Han Sans CN"), QStringLiteral("Noto Sans CJK SC")};
    const QStringList roboto{QStringLiteral("Roboto"), QStringLiteral("Roboto Medium")};
    QTest::newRow("CN Medium") << QStringLiteral("思源黑体 CN Medium") << cjk;
    QTest::newRow("CN Bold") << QStringLiteral("思源黑体 CN Bold") << cjk;
    QTest::newRow("Roboto") << QStringLiteral("Roboto") << roboto;
    QTest::newRow("Roboto Medium") << QStringLiteral("Roboto Medium") << roboto;
}

void TestUiPages::designFontsResolve()
{
    QFETCH(QString, family);
    QFETCH(QStringList, installed);

    bool available = false;
    for (const QString &candidate : installed)
        available = available || QFontDatabase().hasFamily(candidate);
    if (!available)
        QSKIP("the substitute font families are not installed here");
    const QString resolved = QFontInfo(QFont(family)).family();
    bool matched = false;
    for (const QString &candidate : installed)
        matched = matched || resolved.startsWith(candidate);
    QVERIFY2(matched, qPrintable(family + QLatin1String(" resolved to ") + resolved));
}

QTEST_MAIN(TestUiPages)
#include "test-ui-pages.moc"
