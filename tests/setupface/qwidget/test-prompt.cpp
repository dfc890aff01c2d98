// The installer's prompts run for real: exec() driven by clicks from a timer, the UI
// events they send through the real telemetry queue (captured at the transport hook),
// link clicks on the rendered text, and the fitting of the prompt to its text.

#include "ui-event-capture.h"

#include "qwidget/prompt-widget.h"
#include "qwidget/push-button.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using qWidget::PromptWidget;
using qWidget::UninstallConfirmPromptWidget;

namespace {

// Stands in for the desktop's URL opener.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Kept in the order of opening. init() empties it, which lets a link test wait for a size of
    // exactly 1.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name as a string, so it has to stay a slot named open
    // that takes one QUrl; a rename would still compile.
    void open(const QUrl &url) { opened << url; }
};

// Gives null when no child has that object name, and callers use the result unchecked, so the
// names must match the widget's exactly.
QAbstractButton *button(QWidget *prompt, const QString &name)
{
    return prompt->findChild<QAbstractButton *>(name);
}

// Runs an action on the prompt as soon as it is shown (by exec()). Should the action not
// end the prompt, it is ended with -1 after a while so that the test fails instead of
// hanging.
template <typename Action>
void whenShown(QDialog *prompt, Action action)
{
    // The prompt owns the timer and is also the context of the connection, so neither outlives it.
    auto *poll = new QTimer(prompt);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, prompt, [prompt, poll, action] {
        if (!prompt->isVisible())
            return;
        // Stopped before the action runs, since an action that spins the event loop would
        // otherwise be started again 10 ms later.
        poll->stop();
        action();
    });
    poll->start();
    // With the prompt as context this shot is dropped if the prompt is destroyed first. The value
    // -1 differs from the answers 0 and 1, so the comparison with exec() fails.
    QTimer::singleShot(20000, prompt, [prompt] {
        if (prompt->isVisible())
            prompt->done(-1);
    });
}

void clickWhenShown(QDialog *prompt, const QString &name)
{
    // Has to be called before exec(), which blocks until the prompt ends. The name is captured by
    // copy because the click happens after this function has returned.
    whenShown(prompt, [prompt, name] { QTest::mouseClick(button(prompt, name), Qt::LeftButton); });
}

QStringList clickEvent(const QString &element, const QString &result = QStringLiteral("1"))
{
    // The order of the fields is module, page, action, element, result, extra; tests compare whole
    // lists, so a shifted field shows up as a failure.
    return {QStringLiteral("installer"), QStringLiteral("installdialog"), QStringLiteral("click"), element, result,
            QString()};
}

QStringList uninstallEvent(const QString &action, const QString &element)
{
    return {QStringLiteral("uninstall"), QStringLiteral("uninstalldialog"), action, element, QStringLiteral("1"),
            QString()};
}

// The three button names given here are what the click events are expected to carry as their
// element. The last argument turns up in the extra field of the appear event and is absent from
// the clicks.
void setReportInfo(PromptWidget &prompt)
{
    prompt.setReportInfo(QStringLiteral("installer"), QStringLiteral("installdialog"), QStringLiteral("closebutton"),
                         QStringLiteral("okbutton"), QStringLiteral("cancelbutton"), QStringLiteral("appear-extra"));
}

// The point of the viewport where the given text of the browser is drawn.
QPoint pointOfText(QTextBrowser *browser, const QString &text)
{
    const QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return QPoint(-1, -1);
    QTextCursor inside(browser->document());
    // One position past the start lies between the first two characters, well inside a link rather
    // than on its edge. In "Read the terms first." the text "the terms" starts at 5, so the cursor
    // goes to 6. cursorRect() answers in viewport coordinates, which is where the click is sent.
    inside.setPosition(found.selectionStart() + 1);
    return browser->cursorRect(inside).center();
}

// Qt scales a fixed line height by the screen's DPI over 96: three lines of 28 px are
// 84 px on a 96-DPI desktop (the offscreen screen has 100 DPI).
int threeLines(QTextBrowser *browser)
{
    // At 96 DPI this is 84 plus 1/64, cut to 84; at 100 DPI it is 87.5 plus 1/64, cut to 87.
    return int(3 * 28 * browser->viewport()->logicalDpiY() / 96.0 + 1.0 / 64);
}

} // namespace

// The tests share one event capture and one URL recorder. Both are hooked up once before the first
// test, and init() clears them again, because most checks compare the complete list of events
// rather than search it.
class PromptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The telemetry queue logs every event it takes at debug level.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        UiEventCapture::install();
        // The handler covers the https scheme, which the links in these tests use; without it a
        // click would go to the desktop's own URL opener.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_recorder, "open");
    }

    // Qt Test runs this before each test function and again before each data row. Some tests, such
    // as withoutCancel(), leave their events unread, and those must not show up in the next
    // comparison.
    void init()
    {
        UiEventCapture::settle();
        m_recorder.opened.clear();
    }

    // The handler is taken away while m_recorder still exists, so no URL can be sent to a
    // destroyed object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void widgetTree()
    {
        PromptWidget prompt(QStringLiteral("Text"), true);
        QCOMPARE(QByteArray(prompt.metaObject()->className()), QByteArray("qWidget::PromptWidget"));
        // The other tests find their widgets by these object names, so renaming one in the prompt
        // breaks more than this loop.
        for (const char *name : {"background", "titleIcon", "title", "promptCloseBtn", "text", "okBtn", "cancelBtn"})
            QVERIFY2(prompt.findChild<QWidget *>(QLatin1String(name)), name);
        QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Notice"));
        QCOMPARE(button(&prompt, QStringLiteral("okBtn"))->text(), QStringLiteral("OK"));
        QCOMPARE(button(&prompt, QStringLiteral("cancelBtn"))->text(), QStringLiteral("Cancel"));
        QVERIFY(qobject_cast<PushButton *>(button(&prompt, QStringLiteral("okBtn"))));
        // Equal minimum and maximum fix the width; fitting to the text changes the height alone.
        QCOMPARE(prompt.minimumWidth(), 420);
        QCOMPARE(prompt.maximumWidth(), 420);

        auto *text = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
        QCOMPARE(text->width(), 352);
        // The browser must not follow a link itself, as it would try to load the target as its own
        // document. It still signals the click, which leaves the opening to the prompt.
        QVERIFY(!text->openLinks());
        // Mouse access to links and nothing else: the text can't be selected, and links can't be
        // reached with the keyboard.
        QCOMPARE(text->textInteractionFlags(), Qt::LinksAccessibleByMouse);
        QVERIFY(qobject_cast<qWidget::PromptWidgetStyle *>(text->style()));
        // A hint of 0 keeps the text control from drawing its focus mark around a link that was
        // clicked.
        QCOMPARE(text->style()->styleHint(QStyle::SH_TextControl_FocusIndicatorTextCharFormat, nullptr, text), 0);
        QVERIFY(prompt.testAttribute(Qt::WA_TranslucentBackground));
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("element");

        QTest::newRow("ok") << false << "okBtn" << 1 << "okbutton";
        QTest::newRow("cancel") << false << "cancelBtn" << 0 << "cancelbutton";
        QTest::newRow("close") << false << "promptCloseBtn" << 0 << "closebutton";
        // Swapping exchanges both the answer and the reported element of the two buttons. A click
        // on okBtn then ends exec() with 0 and reports cancelbutton, while the close button keeps
        // 0 and closebutton in either setting.
        QTest::newRow("swapped ok") << true << "okBtn" << 0 << "cancelbutton";
        QTest::newRow("swapped cancel") << true << "cancelBtn" << 1 << "okbutton";
        QTest::newRow("swapped close") << true << "promptCloseBtn" << 0 << "closebutton";
    }

    void buttons()
    {
        QFETCH(bool, swapped);
        // This local hides the helper function of the same name for the rest of the body, so the
        // lookup is left to clickWhenShown(), which takes the name.
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(QString, element);

        {
            // The block destroys the prompt before the events are read, so anything sent during
            // its closing or destruction would be counted too.
            PromptWidget prompt(QStringLiteral("Install now?"), true);
            setReportInfo(prompt);
            prompt.setButtonRolesSwapped(swapped);
            clickWhenShown(&prompt, button);
            QCOMPARE(prompt.exec(), answer);
        }
        const QList<QStringList> events = UiEventCapture::settledFields();
        // Exactly two: the appearance when exec() shows the prompt, then the click. An exact size
        // also catches a click that is reported twice.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0), (QStringList{"installer", "installdialog", "appear", "", "1", "appear-extra"}));
        QCOMPARE(events.at(1), clickEvent(element));

        // Without report information the same buttons answer the same, and report nothing.
        {
            PromptWidget prompt(QStringLiteral("Install now?"), true);
            prompt.setButtonRolesSwapped(swapped);
            clickWhenShown(&prompt, button);
            QCOMPARE(prompt.exec(), answer);
        }
        QCOMPARE(UiEventCapture::settledFields(), QList<QStringList>());
    }

    void withoutCancel()
    {
        PromptWidget prompt(QStringLiteral("Done."), false);
        setReportInfo(prompt);
        clickWhenShown(&prompt, QStringLiteral("promptCloseBtn"));
        QCOMPARE(prompt.exec(), 0);
        QVERIFY(!button(&prompt, QStringLiteral("cancelBtn"))->isVisible());
        // After exec() the whole prompt is hidden, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the button would show together with the prompt, which tells a
        // button hidden on purpose from one that is merely inside a closed window.
        QVERIFY(!button(&prompt, QStringLiteral("cancelBtn"))->isVisibleTo(&prompt));
        QVERIFY(button(&prompt, QStringLiteral("okBtn"))->isVisibleTo(&prompt));
    }

    void keys()
    {
        // The buttons take no focus, so Return picks none of them; Escape rejects, as in
        // any dialog, without a report.
        PromptWidget prompt(QStringLiteral("Install now?"), true);
        setReportInfo(prompt);
        whenShown(&prompt, [&prompt] {
            // The order matters: had Return pressed a button, the prompt would have ended there
            // with a click event, and the event list below would not match.
            QTest::keyClick(&prompt, Qt::Key_Return);
            QTest::keyClick(&prompt, Qt::Key_Escape);
        });
        QCOMPARE(prompt.exec(), 0);
        QCOMPARE(UiEventCapture::settledFields(),
                 (QList<QStringList>{{"installer", "installdialog", "appear", "", "1", "appear-extra"}}));
    }

    void buttonTexts()
    {
        PromptWidget prompt(QStringLiteral("Text"), true);
        // A null text leaves the button as it is. The second call therefore changes okBtn to
        // "Install" while cancelBtn keeps "Later" from the first.
        prompt.setButtonText(QString(), QStringLiteral("Later"));
        QCOMPARE(button(&prompt, QStringLiteral("okBtn"))->text(), QStringLiteral("OK"));
        QCOMPARE(button(&prompt, QStringLiteral("cancelBtn"))->text(), QStringLiteral("Later"));
        prompt.setButtonText(QStringLiteral("Install"), QString());
        QCOMPARE(button(&prompt, QStringLiteral("okBtn"))->text(), QStringLiteral("Install"));
        QCOMPARE(button(&prompt, QStringLiteral("cancelBtn"))->text(), QStringLiteral("Later"));
    }

    void appearsOnceOnFirstShowWithReporting()
    {
        PromptWidget prompt(QStringLiteral("Text"), true);
        // Shown without report information: nothing, and the first show is still to come.
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        prompt.hide();
        QCOMPARE(UiEventCapture::settledFields(), QList<QStringList>());

        setReportInfo(prompt);
        prompt.show();
        prompt.hide();
        // The second show with report information must add nothing, so three shows in this test
        // give one appear event in total.
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        const QList<QStringList> events = UiEventCapture::settledFields();
        QCOMPARE(events, (QList<QStringList>{{"installer", "installdialog", "appear", "", "1", "appear-extra"}}));
    }

    void raiseTimer()
    {
        PromptWidget prompt(QStringLiteral("Text"), true);
        // Found as a named child of the prompt. It exists from construction but stays idle until
        // startRaiseTimer(), then fires repeatedly every 100 ms.
        auto *timer = prompt.findChild<QTimer *>(QStringLiteral("raiseTimer"));
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        prompt.startRaiseTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100);
        QVERIFY(!timer->isSingleShot());
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("linkText");   // as shown
        QTest::addColumn<bool>("reporting");
        QTest::addColumn<QString>("url");        // as opened
        QTest::addColumn<QString>("result");     // reported

        const QString terms = QStringLiteral("Read <a href=\"https://example.invalid/terms\">the terms</a> first.");
        QTest::newRow("verbatim href") << terms << "the terms" << true << "https://example.invalid/terms"
                                       << "the terms";
        QTest::newRow("no report information") << terms << "the terms" << false << "https://example.invalid/terms"
                                               << "the terms";
        // The browser draws the line break as a space, so the search uses just "our", whereas the
        // reported result is expected with the break as it stands in the source text.
        QTest::newRow("single quotes, line break in the link")
            << QStringLiteral("See <a class='x' href='https://example.invalid/a?b=1'>our\nsite</a>.") << "our"
            << true << "https://example.invalid/a?b=1" << "our\nsite";
        // The browser normalises the host; the text spells it otherwise: the URL is reported.
        QTest::newRow("spelled otherwise") << QStringLiteral("Go <a href=\"https://EXAMPLE.invalid/x\">there</a>.")
                                           << "there" << true << "https://example.invalid/x"
                                           << "https://example.invalid/x";
    }

    void links()
    {
        QFETCH(QString, text);
        QFETCH(QString, linkText);
        QFETCH(bool, reporting);
        QFETCH(QString, url);
        QFETCH(QString, result);

        PromptWidget prompt(text, true);
        // Unlike the buttons, a link reports its click even without report information; the event
        // then has an empty module and page.
        if (reporting)
            setReportInfo(prompt);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto *browser = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
        const QPoint point = pointOfText(browser, linkText);
        // pointOfText() gives (-1, -1) for text it can't find; failing here is clearer than a
        // click that misses.
        QVERIFY(point.x() >= 0);
        // In a scrollable widget the viewport is what receives mouse events, so the click goes
        // there and not to the browser itself.
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);

        QTRY_COMPARE(m_recorder.opened.size(), 1);
        QCOMPARE(m_recorder.opened.first().toString(), url);
        QList<QStringList> events = UiEventCapture::settledFields();
        if (reporting) {
            QVERIFY(!events.isEmpty());
            // The appear event comes first because the prompt was shown before the click. Taking
            // it off leaves one list to compare for both kinds of row.
            QCOMPARE(events.takeFirst().at(2), QStringLiteral("appear"));
        }
        const QString module = reporting ? QStringLiteral("installer") : QString();
        const QString page = reporting ? QStringLiteral("installdialog") : QString();
        QCOMPARE(events, (QList<QStringList>{{module, page, "click", "protocolbutton", result, ""}}));
    }

    void textFitting()
    {
        PromptWidget prompt(QStringLiteral("a\nb\nc"), true);
        auto *browser = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
        // The fitting is a queued step: one turn of the event loop.
        QCoreApplication::processEvents();
        QTextDocument *document = browser->document();
        // Each line break in the plain text starts a new block, and the fixed line height is a
        // block format, so the loop below has to find it on all three.
        QCOMPARE(document->blockCount(), 3);
        QCOMPARE(document->documentMargin(), 0.0);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
            QCOMPARE(block.blockFormat().lineHeight(), 28.0);
        }
        const int lines = threeLines(browser);
        // A cross-check of threeLines() in whole numbers: at 100 DPI, 84 * 100 / 96 gives 87. One
        // pixel of difference is allowed for rounding.
        QVERIFY2(qAbs(lines - 84 * browser->viewport()->logicalDpiY() / 96) <= 1, "three lines of 28 px");
        QCOMPARE(browser->height(), int(document->size().height()));
        QCOMPARE(browser->height(), lines);
        // With 87 px of text at 100 DPI the window is 87 + 128 + 20 = 235 px high.
        QCOMPARE(prompt.height(), lines + 128 + 20);  // content + 128, window + the shadow margins
        QCOMPARE(prompt.width(), 420);

        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // Showing the prompt must not fit it a second time or add the margins again; 148 is the
        // same 128 + 20 as above.
        QCOMPARE(browser->height(), lines);
        QCOMPARE(prompt.height(), lines + 148);
    }

    void uninstallTextFitting()
    {
        UninstallConfirmPromptWidget prompt(QStringLiteral("a\nb\nc"), true);
        QCOMPARE(prompt.size(), QSize(420, 208));  // 400 x 188 before the fitting
        QCoreApplication::processEvents();
        auto *browser = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
        const int lines = threeLines(browser);
        QCOMPARE(browser->height(), lines);
        // The surroundings of the text take 160 px here against 128 in the plain prompt: 87 px of
        // text give a window of 267 px.
        QCOMPARE(prompt.size(), QSize(420, lines + 160 + 20));
        // This prompt reports its appearance on construction, so there is an event to clear
        // although it was not shown.
        UiEventCapture::settle();
    }

    // --- The uninstall confirmation --------------------------------------------------

    void uninstallAppearsWhenBuilt()
    {
        {
            // The prompt is built and destroyed without a show, and the appear event is still
            // expected. PromptWidget differs: it reports on its first show with report
            // information.
            UninstallConfirmPromptWidget prompt(QStringLiteral("Uninstall?"), true);
            QCOMPARE(QByteArray(prompt.metaObject()->className()),
                     QByteArray("qWidget::UninstallConfirmPromptWidget"));
            auto *text = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
            QVERIFY(qobject_cast<qWidget::UninstallConfirmPromptWidgetStyle *>(text->style()));
            // findChild() compares object names letter for letter, so this spelling has to stay
            // the same as in the widget.
            QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("deteleGameResourceText"))->text(),
                     QStringLiteral("Whether To Uninstall Game Resource"));
        }
        QCOMPARE(UiEventCapture::settledFields(), (QList<QStringList>{uninstallEvent("appear", "")}));
    }

    void uninstallButtons_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("element");

        QTest::newRow("ok") << false << "okBtn" << 1 << "uninstallbutton";
        QTest::newRow("cancel") << false << "cancelBtn" << 0 << "cancelbutton";
        // The close button reports cancelbutton here, where the plain prompt has a separate
        // closebutton.
        QTest::newRow("close") << false << "promptCloseBtn" << 0 << "cancelbutton";
        QTest::newRow("swapped ok") << true << "okBtn" << 0 << "cancelbutton";
        QTest::newRow("swapped cancel") << true << "cancelBtn" << 1 << "uninstallbutton";
        QTest::newRow("swapped close") << true << "promptCloseBtn" << 0 << "cancelbutton";
    }

    void uninstallButtons()
    {
        QFETCH(bool, swapped);
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(QString, element);

        UninstallConfirmPromptWidget prompt(QStringLiteral("Uninstall?"), true);
        prompt.setButtonRolesSwapped(swapped);
        clickWhenShown(&prompt, button);
        QCOMPARE(prompt.exec(), answer);
        QCOMPARE(UiEventCapture::settledFields(),
                 (QList<QStringList>{uninstallEvent("appear", ""), uninstallEvent("click", element)}));
        // The choice can still be read after exec() has returned, since the prompt lives on the
        // stack. None of these buttons may tick the box.
        QVERIFY(!prompt.isDeleteGameResourceChecked());
    }

    void uninstallDeleteCheckBox()
    {
        UninstallConfirmPromptWidget prompt(QStringLiteral("Uninstall?"), true);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto *box = button(&prompt, QStringLiteral("deleteBtn"));
        QVERIFY(box->isCheckable());
        QCOMPARE(box->size(), QSize(16, 16));
        QVERIFY(!prompt.isDeleteGameResourceChecked());

        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(prompt.isDeleteGameResourceChecked());
        // A second click within the guard is ignored; after it, it toggles back.
        QTRY_VERIFY(!box->findChild<QTimer *>(QStringLiteral("clickGuard"))->isActive());
        // Sent once the guard timer has run out; a click before that would be swallowed and leave
        // the box ticked.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!prompt.isDeleteGameResourceChecked());

        // Ticking and unticking send the same event, so the state has to be read from
        // isDeleteGameResourceChecked().
        QCOMPARE(UiEventCapture::settledFields(),
                 (QList<QStringList>{uninstallEvent("appear", ""), uninstallEvent("click", "checkoutbutton"),
                                     uninstallEvent("click", "checkoutbutton")}));
    }

    void uninstallLinkOnlyOpens()
    {
        UninstallConfirmPromptWidget prompt(
            QStringLiteral("Read <a href=\"https://example.invalid/help\">the help</a>."), true);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto *browser = prompt.findChild<QTextBrowser *>(QStringLiteral("text"));
        // If the text were not found, the click would land outside and the wait for one opened URL
        // would fail.
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, pointOfText(browser, "the help"));
        QTRY_COMPARE(m_recorder.opened.size(), 1);
        QCOMPARE(m_recorder.opened.first(), QUrl(QStringLiteral("https://example.invalid/help")));
        // The plain prompt reports protocolbutton for a link; here the list holds nothing but the
        // appearance from construction.
        QCOMPARE(UiEventCapture::settledFields(), (QList<QStringList>{uninstallEvent("appear", "")}));
    }

private:
    UrlRecorder m_recorder;
};

// Widgets need a QApplication, which this macro creates. The moc file included after it holds the
// meta-objects of UrlRecorder and PromptTest, as both are declared in a source file.
QTEST_MAIN(PromptTest)
#include "test-prompt.moc"
