// The program's icon: the ":/appicon/app.ico" resource that the application gives its
// windows and its tray icon reads as a real, multi-size icon through Qt's image plug-in.

#include "common/system-tray.h"
#include "common/ui/frameless-quickwindow.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QtTest>

namespace {

const QString kAppIcon = QStringLiteral(":/appicon/app.ico");

} // namespace

class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void iconFileHoldsEverySize();
    void windowAndTrayShowTheIcon();
};

void TestAppIcon::iconFileHoldsEverySize()
{
    QImageReader reader(kAppIcon);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QCOMPARE(reader.format(), QByteArray("ico"));
    QList<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        // Drawn, not blank: the emblem's centre is opaque, the rounded corner clear.
        QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        sides << image.width();
    }
    QCOMPARE(sides, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
}

void TestAppIcon::windowAndTrayShowTheIcon()
{
    const QIcon icon(kAppIcon);
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.pixmap(32, 32).isNull());

    // As the application sets them up: the application's icon is every window's, and the
    // tray is made with the same icon.
    QGuiApplication::setWindowIcon(icon);
    FramelessQuickWindow window;
    QVERIFY(!window.icon().isNull());
    QCOMPARE(window.icon().pixmap(48, 48).toImage(), icon.pixmap(48, 48).toImage());

    SystemTray tray(icon);
    QVERIFY(!tray.icon().isNull());
    QCOMPARE(tray.icon().pixmap(16, 16).size(), QSize(16, 16));
}

QTEST_MAIN(TestAppIcon)
#include "test-app-icon.moc"
