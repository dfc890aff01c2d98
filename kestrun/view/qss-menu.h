#pragma once

#include <QMenu>
#include <QPointer>

namespace qWidget {

// A menu drawn entirely by a style sheet: frameless, without the system's drop shadow,
// translucent so that rounded corners show, as wide as its longest entry, with the
// pointing hand over enabled entries, and, as a submenu, placed flush with the entry that
// opened it.
class QssMenu : public QMenu
{
    Q_OBJECT

public:
    // Room for the entry's padding beside its text, and for the submenu arrow as well.
    static constexpr int kEntryPadding = 24;
    static constexpr int kSubMenuPadding = 54;
    // Where a submenu goes relative to the top-right corner of the entry that opens it.
    static constexpr int kSubMenuShiftX = 4;
    static constexpr int kSubMenuShiftY = -4;

    // parentMenu: the menu whose active entry opens this one (may be null, not owned).
    explicit QssMenu(QMenu *parentMenu = nullptr, QWidget *parent = nullptr);

    // The width that fits the longest entry; 0 when the menu has no entries.
    int fittedWidth() const;

public slots:
    void onAboutToShow();

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<QMenu> m_parentMenu;
};

// The class submenus are made of; it adds nothing.
class QssMenuInSub : public QssMenu
{
    Q_OBJECT

public:
    using QssMenu::QssMenu;
};

} // namespace qWidget
