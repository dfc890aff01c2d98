/*
 * Draws PE_Widget through the current style, with an option filled from the widget's own state.
 */
#include "qwidget/widget.h"

#include <QPainter>
#include <QStyleOption>

namespace qWidget {

Widget::Widget(QWidget *parent)
    : QWidget(parent)
{
}

void Widget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace qWidget
