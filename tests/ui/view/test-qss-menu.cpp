/*
 * Drives the style-sheet menu and its submenu class as real pop-up windows and compares what they
 * do with sizes, positions and signals worked out in the tests. Each test builds its own menu, so
 * the mouse position is the state they share, and it is put back before each one. Where a window
 * is needed, the order is fixed: fill the menu, pop it up, wait until it is exposed, then measure
 * or send input. Results that may arrive through the event loop are polled, not read once.
 */
#include "view/qss-menu.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QtTest>

// The style-sheet menu: its width fitted to the entries, the place of its submenus, the
// cursor over its entries, and that it stays an ordinary menu for choosing and keys.
class TestQssMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void windowIsFramelessAndTranslucent();
    void widthFitsLongestEntry();
    void emptyMenuKeepsNaturalWidth();
    void separatorCountsAsEmptyEntry();
    void subMenuSitsBesideItsEntry();
    void cursorFollowsEntries();
    void keyboardChoosesEntry();
    void clickChoosesCheckableEntry();

private:
    QFont fixedFont() const;
};

QFont TestQssMenu::fixedFont() const
{
    // A size in pixels keeps text widths independent of the screen's DPI.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

void TestQssMenu::init()
{
    // Runs before each test: a pointer left over a pop-up, which opens at (100, 100) or (200,
    // 150), could highlight an entry by itself.
    QCursor::setPos(0, 0);
}

void TestQssMenu::windowIsFramelessAndTranslucent()
{
    qWidget::QssMenu menu;
    QVERIFY(menu.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(menu.windowFlags() & Qt::NoDropShadowWindowHint);
    QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
    // Declared after its parent, so it is destroyed first and the parent does not delete a stack
    // object.
    qWidget::QssMenuInSub sub(&menu);
    QVERIFY(qobject_cast<qWidget::QssMenu *>(&sub));
}

void TestQssMenu::widthFitsLongestEntry()
{
    qWidget::QssMenu menu;
    menu.setFont(fixedFont());
    menu.addAction(QStringLiteral("Open the game directory"));
    auto *sub = new qWidget::QssMenuInSub(&menu, &menu);
    sub->setTitle(QStringLiteral("Language"));
    menu.addMenu(sub);

    const QFontMetrics metrics(menu.font());
    // A plain entry needs its text plus 24 pixels, one that opens a submenu its text plus 54. With
    // texts 160 and 60 wide this gives max(184, 114) = 184; a submenu title wins once its text is
    // less than 30 pixels shorter.
    const int expected = std::max(metrics.horizontalAdvance(QStringLiteral("Open the game directory")) + 24,
                                  metrics.horizontalAdvance(QStringLiteral("Language")) + 54);
    QCOMPARE(menu.fittedWidth(), expected);

    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.width(), expected);
    // Equal minimum and maximum show the width is fixed, not merely the size the layout happened
    // to choose.
    QCOMPARE(menu.minimumWidth(), expected);
    QCOMPARE(menu.maximumWidth(), expected);
    menu.close();
}

void TestQssMenu::emptyMenuKeepsNaturalWidth()
{
    qWidget::QssMenu menu;
    QCOMPARE(menu.fittedWidth(), 0);
    // Emitted by hand to run the fitting without opening a window. The fitted width of 0 must not
    // be applied: the limits checked below are Qt's defaults.
    emit menu.aboutToShow();
    QCOMPARE(menu.minimumWidth(), 0);
    QCOMPARE(menu.maximumWidth(), QWIDGETSIZE_MAX);
}

void TestQssMenu::separatorCountsAsEmptyEntry()
{
    qWidget::QssMenu menu;
    menu.setFont(fixedFont());
    menu.addSeparator();
    // No text, so 0 + 24. Adding "A" then gives its own width plus 24, since the widest entry
    // counts and not the sum.
    QCOMPARE(menu.fittedWidth(), 24);
    menu.addAction(QStringLiteral("A"));
    QCOMPARE(menu.fittedWidth(), QFontMetrics(menu.font()).horizontalAdvance(QStringLiteral("A")) + 24);
}

void TestQssMenu::subMenuSitsBesideItsEntry()
{
    qWidget::QssMenu menu;
    menu.setFont(fixedFont());
    menu.addAction(QStringLiteral("First"));
    auto *sub = new qWidget::QssMenuInSub(&menu, &menu);
    sub->setTitle(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Inner"));
    QAction *opener = menu.addMenu(sub);

    menu.popup(QPoint(200, 150));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(opener);
    // The entry's rectangle is in menu coordinates, while pop-up positions are global.
    const QPoint corner = menu.mapToGlobal(menu.actionGeometry(opener).topRight());

    // Opened from its entry (as a hover opens it), then moved after Qt placed it.
    sub->popup(corner);
    QVERIFY(QTest::qWaitForWindowExposed(sub));
    // 4 pixels right of the corner and 4 above it: a corner at (300, 180) puts the submenu at
    // (304, 176). Polled because the move follows Qt's own placement.
    QTRY_COMPARE_WITH_TIMEOUT(sub->pos(), corner + QPoint(4, -4), 5000);
    sub->close();
    menu.close();
}

void TestQssMenu::cursorFollowsEntries()
{
    qWidget::QssMenu menu;
    QAction *enabled = menu.addAction(QStringLiteral("Enabled entry"));
    QAction *disabled = menu.addAction(QStringLiteral("Disabled entry"));
    disabled->setEnabled(false);
    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    QTest::mouseMove(&menu, menu.actionGeometry(enabled).center());
    QTRY_COMPARE(menu.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&menu, menu.actionGeometry(disabled).center());
    QTRY_COMPARE(menu.cursor().shape(), Qt::ForbiddenCursor);

    QEvent leave(QEvent::Leave);
    // Sent directly, as no real pointer leaves the window; delivery is synchronous, so the cursor
    // can be compared at once.
    QApplication::sendEvent(&menu, &leave);
    QCOMPARE(menu.cursor().shape(), Qt::ArrowCursor);
    menu.close();
}

void TestQssMenu::keyboardChoosesEntry()
{
    qWidget::QssMenu menu;
    menu.addAction(QStringLiteral("First"));
    menu.addSeparator();
    QAction *second = menu.addAction(QStringLiteral("Second"));
    // Listens on the menu, whose signal carries the chosen action, so one spy covers both entries.
    QSignalSpy chosen(&menu, &QMenu::triggered);
    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // Down to the first entry, over the separator to the second, and Enter.
    QTest::keyClick(&menu, Qt::Key_Down);
    // Were the separator selectable, this press would stop on it and the comparison below would
    // fail.
    QTest::keyClick(&menu, Qt::Key_Down);
    QCOMPARE(menu.activeAction(), second);
    QTest::keyClick(&menu, Qt::Key_Return);
    QTRY_COMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).value<QAction *>(), second);
    QTRY_VERIFY(!menu.isVisible());
}

void TestQssMenu::clickChoosesCheckableEntry()
{
    qWidget::QssMenu menu;
    QAction *option = menu.addAction(QStringLiteral("Close to the tray"));
    option->setCheckable(true);
    // Toggled fires only when the checked state changes. The option starts unchecked, so a count
    // of 1 with the option checked means the click acted exactly once.
    QSignalSpy toggled(option, &QAction::toggled);
    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(option).center());
    QTRY_COMPARE(toggled.count(), 1);
    QVERIFY(option->isChecked());
}

QTEST_MAIN(TestQssMenu)
#include "test-qss-menu.moc"
