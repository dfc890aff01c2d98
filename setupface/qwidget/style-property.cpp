/*
 * Re-applies the style after a property change and registers the skins.
 */
#include "qwidget/style-property.h"

#include <QStyle>
#include <QWidget>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initSkinResource()
{
    Q_INIT_RESOURCE(setupface_skins);
}

namespace qWidget {

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    widget->setProperty(name, value);
    QStyle *style = widget->style();
    // Changing a property does not make Qt test the selectors again; unpolishing and polishing
    // does.
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

void initResources()
{
    initSkinResource();
}

} // namespace qWidget
