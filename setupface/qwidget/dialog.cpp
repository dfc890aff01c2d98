/*
 * Turns the dialog's stored border, radius, margin and colour values into one style sheet rule.
 * Each setter here stores its values and rebuilds the whole sheet, replacing the widget's previous
 * one, so a sheet set from elsewhere is lost at the next setter call. The rule is selected by
 * object name, which is why a rename rebuilds it too.
 */
#include "qwidget/dialog.h"

#include <QStyle>

namespace qWidget {

namespace {

bool anyNonZero(const int (&values)[4])
{
    return values[0] != 0 || values[1] != 0 || values[2] != 0 || values[3] != 0;
}

} // namespace

Dialog::Dialog(QWidget *parent)
    : QDialog(parent)
{
}

void Dialog::setBorderWidth(int width)
{
    setBorderWidth(width, width, width, width);
}

void Dialog::setBorderWidth(int left, int top, int right, int bottom)
{
    m_borderWidths[0] = left;
    m_borderWidths[1] = top;
    m_borderWidths[2] = right;
    m_borderWidths[3] = bottom;
    updateStyleSheet();
}

void Dialog::setMargin(int margin)
{
    setMargin(margin, margin, margin, margin);
}

void Dialog::setMargin(int left, int top, int right, int bottom)
{
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
    updateStyleSheet();
}

void Dialog::setBorderRadius(int radius)
{
    setBorderRadius(radius, radius, radius, radius);
}

// The order starts at the bottom left and goes clockwise, unlike the left, top, right, bottom of
// widths and margins.
void Dialog::setBorderRadius(int bottomLeft, int topLeft, int topRight, int bottomRight)
{
    m_radii[0] = bottomLeft;
    m_radii[1] = topLeft;
    m_radii[2] = topRight;
    m_radii[3] = bottomRight;
    updateStyleSheet();
}

void Dialog::setObjectName(const QString &name)
{
    // The name must change first, since both the style's matching and updateStyleSheet read it.
    // Unpolish and polish then make the style apply the rules for the new name.
    QObject::setObjectName(name);
    style()->unpolish(this);
    style()->polish(this);
    updateStyleSheet();
}

void Dialog::updateStyleSheet()
{
    QString background;
    if (!m_backgroundColor.isEmpty())
        background = QStringLiteral("background-color: %1;").arg(m_backgroundColor);

    // A colour alone is enough: zero widths still give the border part.
    QString border;
    if (!m_borderColor.isEmpty())
        border = QStringLiteral("border-style: solid; border-left-width: %1px; border-top-width: %2px; "
                                "border-right-width: %3px; border-bottom-width: %4px; border-color: %5;")
                     .arg(m_borderWidths[0])
                     .arg(m_borderWidths[1])
                     .arg(m_borderWidths[2])
                     .arg(m_borderWidths[3])
                     .arg(m_borderColor);

    QString radius;
    // One non-zero corner writes all four: 0, 8, 8, 0 rounds the top corners by 8px and gives the
    // bottom ones 0px.
    if (anyNonZero(m_radii))
        radius = QStringLiteral("border-bottom-left-radius: %1px; border-top-left-radius: %2px; "
                                "border-top-right-radius: %3px; border-bottom-right-radius: %4px;")
                     .arg(m_radii[0])
                     .arg(m_radii[1])
                     .arg(m_radii[2])
                     .arg(m_radii[3]);

    QString margin;
    if (anyNonZero(m_margins))
        margin = QStringLiteral("margin-left: %1px; margin-top: %2px; margin-right: %3px; margin-bottom: %4px;")
                     .arg(m_margins[0])
                     .arg(m_margins[1])
                     .arg(m_margins[2])
                     .arg(m_margins[3]);

    // The name selector keeps the border and margins off child widgets with other names, which
    // bare declarations would reach. Each part ends in a semicolon, so they join without
    // separators.
    setStyleSheet(QStringLiteral("#%1 {%2}").arg(objectName(), background + border + radius + margin));
}

} // namespace qWidget
