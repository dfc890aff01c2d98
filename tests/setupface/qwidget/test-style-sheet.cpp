// The installer's style sheet on the application, as the plug-in installs it: it parses
// without warnings, every picture it names is in the resources with its @2x twin, and
// its rules reach the widgets that carry the object names: read back through the
// computed palettes and through what the widgets draw, states and dynamic properties
// included.

#include "qwidget/popup.h"
#include "qwidget/prompt-widget.h"
#include "qwidget/push-button.h"
#include "qwidget/style-property.h"
#include "qwidget/widget.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Guards messages, because Qt calls a message handler on whichever thread logs. captureMessages
// appends under it and parsesWithoutWarnings holds it while reading.
QMutex messagesMutex;
// Holds the texts of all message types from the moment initTestCase installs the handler and is
// not cleared between tests.
QStringList messages;
// The handler that was active before captureMessages. It is needed twice: to pass each message on,
// so the normal test log still shows it, and to be put back in cleanupTestCase.
QtMessageHandler previousHandler = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The inner scope releases the lock before the previous handler runs. The mutex is not
        // recursive, so a handler that logged something itself would otherwise block here for
        // good.
        QMutexLocker lock(&messagesMutex);
        messages << text;
    }
    previousHandler(type, context, text);
}

QString readStyleSheet()
{
    // An unreadable resource gives an empty string, which initTestCase turns into a failure.
    QFile file(QStringLiteral(":/qss/default.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QColor pixelAt(QWidget *widget, const QPoint &point)
{
    // Renders the widget and its children off screen. The point is in image pixels, which equal
    // widget coordinates only at a device pixel ratio of 1.
    return widget->grab().toImage().pixelColor(point);
}

// The sizes the windows are laid out for.
QSize expectedSize(const QString &name)
{
    // Whole prefixes stand for families of pictures, and they match only at the start of the name:
    // "pthbtn_close" and "prompt_close" do not fall under "close" below.
    if (name == QLatin1String("install") || name.startsWith(QLatin1String("uninstall")))
        return QSize(800, 372);
    if (name.startsWith(QLatin1String("headset")) || name.startsWith(QLatin1String("min"))
        || name.startsWith(QLatin1String("close")))
        return QSize(24, 24);
    // An exact match, so "prompt_close" passes by and takes the 20 x 20 at the end, one pixel
    // narrower than its hover picture.
    if (name == QLatin1String("prompt_close_hover"))
        return QSize(21, 20);
    if (name.startsWith(QLatin1String("checkbox")))
        return QSize(17, 17);
    if (name.startsWith(QLatin1String("pthbtn")))
        return QSize(16, 16);
    // A picture newly named in the sheet also lands here unless it gets a case of its own above.
    return QSize(20, 20);  // attention, xinsui, folder, folder_hover, prompt_close
}

} // namespace

// QTest runs the slots in the order they are declared, between initTestCase and cleanupTestCase.
// The sheet sits on the application, so it styles the widgets of every test and no test sets it
// again.
class StyleSheetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qWidget::initResources();
        // Installed before the sheet is set, so that nothing logged while it is applied is missed.
        previousHandler = qInstallMessageHandler(&captureMessages);
        m_sheet = readStyleSheet();
        // A failure here makes QTest skip the test functions. Without it an empty sheet would
        // count as one that parses cleanly.
        QVERIFY(!m_sheet.isEmpty());
        qApp->setStyleSheet(m_sheet);
    }

    // The handler must not outlive the tests: messages is a static and is destroyed at exit, while
    // Qt may still log.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void parsesWithoutWarnings()
    {
        // Qt parses the sheet when it first styles a widget; style one of every kind.
        qWidget::PromptWidget prompt(QStringLiteral("Text"), true);
        qWidget::UninstallConfirmPromptWidget confirm(QStringLiteral("Text"), true);
        QWidget page;
        // The layout hands the widgets to page, which deletes them when it goes out of scope.
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QProgressBar);
        layout->addWidget(new QLabel);
        layout->addWidget(new PushButton);
        prompt.show();
        confirm.show();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Taken only after the waits. Showing windows and running the event loop can log on this
        // thread, and captureMessages would then wait for a lock its own thread holds.
        QMutexLocker lock(&messagesMutex);
        // Other messages are tolerated; only Qt's parse complaint fails the test.
        for (const QString &message : qAsConst(messages))
            QVERIFY2(!message.contains(QLatin1String("Could not parse")), qPrintable(message));
    }

    void everyPictureIsThereWithItsTwin()
    {
        // Capture 2 is the bare name: "url(:/img/skins/folder_hover.png)" gives "folder_hover". A
        // path in quotes would not match.
        const QRegularExpression url(QStringLiteral(R"(url\((:/img/skins/([^)]+)\.png)\))"));
        QStringList names;
        for (auto it = url.globalMatch(m_sheet); it.hasNext();)
            names << it.next().captured(2);
        // Several rules may use one picture, and the count below is of distinct names.
        names.removeDuplicates();
        // The number has to change with the sheet's set of pictures. It also catches an expression
        // that no longer matches, which would leave the loop below empty and passing.
        QCOMPARE(names.size(), 20);

        for (const QString &name : qAsConst(names)) {
            // A missing or undecodable file gives a null image rather than an error.
            const QImage picture(QStringLiteral(":/img/skins/%1.png").arg(name));
            const QImage twin(QStringLiteral(":/img/skins/%1@2x.png").arg(name));
            QVERIFY2(!picture.isNull(), qPrintable(name));
            QVERIFY2(!twin.isNull(), qPrintable(name + QStringLiteral("@2x")));
            QCOMPARE(picture.size(), expectedSize(name));
            // QImage::size counts pixels whatever the pixel ratio, so the twin of a 17 x 17
            // picture has to be 34 x 34.
            QCOMPARE(twin.size(), expectedSize(name) * 2);
        }
        // The checked-and-hovered box is drawn too, though no rule names it.
        QVERIFY(!QImage(QStringLiteral(":/img/skins/checkbox_checked_hover@2x.png")).isNull());
    }

    void promptRules()
    {
        qWidget::PromptWidget prompt(QStringLiteral("Text"), true);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));

        // The children are looked up by the object names that the sheet's rules select on, so
        // renaming one breaks both the rule and this test.
        auto *title = prompt.findChild<QLabel *>(QStringLiteral("title"));
        // Qt's style sheet style writes a rule's colours into the widget's palette when it
        // polishes it, so the palette shows whether the rule matched.
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0x61, 0x66, 0x7A));
        auto *text = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
        QCOMPARE(text->palette().color(QPalette::Text), QColor(0x61, 0x66, 0x7A));
        // A QTextBrowser has a frame by default; zero means the rule took it away.
        QCOMPARE(text->frameWidth(), 0);

        auto *ok = prompt.findChild<PushButton *>(QStringLiteral("okBtn"));
        QCOMPARE(ok->palette().color(QPalette::ButtonText), QColor(Qt::white));
        QCOMPARE(ok->palette().color(QPalette::Button), QColor(0x77, 0xB9, 0xD9));
        auto *cancel = prompt.findChild<PushButton *>(QStringLiteral("cancelBtn"));
        QCOMPARE(cancel->palette().color(QPalette::ButtonText), QColor(0x8A, 0x8E, 0xA2));
        QCOMPARE(cancel->palette().color(QPalette::Button), QColor(Qt::white));

        // The background panel and the warning icon as drawn.
        auto *background = prompt.findChild<QWidget *>(QStringLiteral("background"));
        // The grab includes child widgets, so this holds only while nothing paints another colour
        // over the centre of the panel.
        QCOMPARE(pixelAt(background, QPoint(background->width() / 2, background->height() / 2)),
                 QColor(0xF6, 0xF4, 0xFB));
        auto *icon = prompt.findChild<QLabel *>(QStringLiteral("titleIcon"));
        const QImage attention(QStringLiteral(":/img/skins/attention.png"));
        // rgb() leaves the alpha out, so only the colour is compared. The same coordinates serve
        // both images because the picture is drawn unscaled from the label's top-left corner.
        QCOMPARE(pixelAt(icon, QPoint(10, 12)).rgb(), attention.pixelColor(10, 12).rgb());
    }

    void okButtonStates()
    {
        qWidget::PromptWidget prompt(QStringLiteral("Text"), true);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto *ok = prompt.findChild<PushButton *>(QStringLiteral("okBtn"));
        const QPoint side(6, ok->height() / 2);  // in the padding, clear of text and corners

        // Read before the pointer is moved, while the button is in its normal state.
        QCOMPARE(pixelAt(ok, side), QColor(0x77, 0xB9, 0xD9));
        QTest::mouseMove(ok, QPoint(ok->width() / 2, ok->height() / 2));
        // Enter and hover events come through the event loop, so both checks poll instead of
        // reading once.
        QTRY_VERIFY(ok->underMouse());
        QTRY_COMPARE(pixelAt(ok, side), QColor(0x8B, 0xC4, 0xDF));
        // setDown gives the pressed look without a click. The pointer still rests on the button,
        // so the pressed colour has to win over the hover colour.
        ok->setDown(true);
        QCOMPARE(pixelAt(ok, side), QColor(0x65, 0x9D, 0xB8));
        ok->setDown(false);
    }

    void uninstallVariantRules()
    {
        qWidget::UninstallConfirmPromptWidget confirm(QStringLiteral("Text"), true);
        confirm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&confirm));
        // The spelling of the name is the one the widget carries; correcting it here alone would
        // find no label.
        auto *label = confirm.findChild<QLabel *>(QStringLiteral("deteleGameResourceText"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x8A, 0x8E, 0xA2));
        auto *ok = confirm.findChild<PushButton *>(QStringLiteral("okBtn"));
        QCOMPARE(ok->palette().color(QPalette::Button), QColor(0x77, 0xB9, 0xD9));

        // The check box draws its picture for each state.
        auto *box = confirm.findChild<PushButton *>(QStringLiteral("deleteBtn"));
        // Assumes the box starts unchecked. Were it checked already, both grabs would be the same
        // and the comparison below would fail.
        const QImage unchecked = box->grab().toImage();
        box->setChecked(true);
        const QImage checked = box->grab().toImage();
        QVERIFY(unchecked != checked);
        const QImage picture(QStringLiteral(":/img/skins/checkbox_checked.png"));
        // The 17 px picture centred in the 16 px button: the middle shows its middle tick.
        QVERIFY(checked.pixelColor(8, 8).alpha() > 0);
        // Makes sure the chosen pixel is not transparent in the picture itself.
        QVERIFY(picture.pixelColor(8, 8).alpha() > 0);
    }

    void pageRules_data()
    {
        // Each row must fill the columns in this order, and pageRules fetches them by these names.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");

        QTest::newRow("install path text") << "QLabel" << "installPathText" << int(QPalette::WindowText)
                                           << QColor(0x8A, 0x8E, 0xA2);
        QTest::newRow("policy text") << "QLabel" << "installPolicyText" << int(QPalette::WindowText)
                                     << QColor(0x61, 0x66, 0x7A);
        QTest::newRow("space tool") << "QLabel" << "spaceToollb" << int(QPalette::Window) << QColor(0xB8, 0xBD, 0xD0);
        // Written in quotes: still a colour.
        QTest::newRow("path edit") << "QLineEdit" << "installPathEdit" << int(QPalette::Text)
                                   << QColor(0x61, 0x66, 0x7A);
        QTest::newRow("uninstall button") << "PushButton" << "uninstallBtn" << int(QPalette::ButtonText)
                                          << QColor(0x8A, 0x8E, 0xA2);
        QTest::newRow("start button") << "PushButton" << "startBtn" << int(QPalette::Button)
                                      << QColor(0x77, 0xB9, 0xD9);
        // The alpha counts in the comparison: 0x33 is 51 of 255, a fifth, and an opaque colour
        // with the same red, green and blue would fail.
        QTest::newRow("progress bar") << "QProgressBar" << "inputBar" << int(QPalette::Window)
                                      << QColor(0xB8, 0xBD, 0xD0, 0x33);
    }

    void pageRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QColor, colour);

        // The parent is a bare QWidget, so only rules that ask for no particular ancestor can
        // match.
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        QWidget *widget = nullptr;
        // Any kind not listed, a misspelt one included, ends as a PushButton.
        if (kind == QLatin1String("QLabel"))
            widget = new QLabel(QStringLiteral("text"));
        else if (kind == QLatin1String("QLineEdit"))
            widget = new QLineEdit;
        else if (kind == QLatin1String("QProgressBar"))
            widget = new QProgressBar;
        else
            widget = new PushButton;
        // Named before the first show, because rules are matched when the widget is polished and a
        // later name would not match them again.
        widget->setObjectName(name);
        layout->addWidget(widget);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(widget->palette().color(QPalette::ColorRole(role)), colour);
    }

    void dynamicPropertiesSwitchPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        // A byte array, since the property functions take a const char pointer.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("whenFalse");
        QTest::addColumn<QString>("whenTrue");
        QTest::addColumn<QSize>("size");

        // Any kind but "QLabel" builds a qWidget::Widget. The size must be the picture's own, or
        // drawnAs returns false.
        QTest::newRow("uninstall header") << "Widget" << "uninstallTopWidget" << QByteArray("uninstall")
                                          << "uninstall_front" << "uninstall" << QSize(800, 372);
        // The property name must keep the spelling used by the selector in the sheet.
        QTest::newRow("path switch") << "QLabel" << "pathBtnIconlb" << QByteArray("btnCkecked") << "pthbtn_close"
                                     << "pthbtn_open" << QSize(16, 16);
    }

    void dynamicPropertiesSwitchPictures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QString, whenFalse);
        QFETCH(QString, whenTrue);
        QFETCH(QSize, size);

        QWidget page;
        // The cast gives both branches of the conditional one type.
        QWidget *widget = kind == QLatin1String("QLabel") ? static_cast<QWidget *>(new QLabel(&page))
                                                          : new qWidget::Widget(&page);
        widget->setObjectName(name);
        widget->setFixedSize(size);
        // Set explicitly before the show: a selector on the value false does not match a property
        // that does not exist.
        qWidget::setStyleProperty(widget, property.constData(), false);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Drawn as the picture: every opaque pixel of the picture is on the widget.
        const auto drawnAs = [&](const QString &picture) {
            // Both images go to one format, so that equal colours give equal pixel values.
            const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage expected = QImage(QStringLiteral(":/img/skins/%1.png").arg(picture))
                                        .convertToFormat(QImage::Format_ARGB32);
            // Also catches a missing picture, whose size is empty, and keeps the loops below
            // inside both images.
            if (drawn.size() != expected.size())
                return false;
            int opaque = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    // Pixels that are not fully opaque blend with what lies beneath, so their
                    // drawn value is not the picture's.
                    if (qAlpha(expected.pixel(x, y)) != 255)
                        continue;
                    ++opaque;
                    if (drawn.pixel(x, y) != expected.pixel(x, y))
                        return false;
                }
            }
            // A picture without one opaque pixel would agree with anything, so it does not count
            // as drawn.
            return opaque > 0;
        };
        QVERIFY(drawnAs(whenFalse));
        // Switched on the visible widget. The grab follows without waiting, so the helper has to
        // restyle at once.
        qWidget::setStyleProperty(widget, property.constData(), true);
        QCOMPARE(widget->property(property.constData()).toBool(), true);
        QVERIFY(drawnAs(whenTrue));
    }

private:
    // Filled once by initTestCase; everyPictureIsThereWithItsTwin searches it for picture names.
    QString m_sheet;
};

// Creates the QApplication that widgets and qApp need, then runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StyleSheetTest)
#include "test-style-sheet.moc"
