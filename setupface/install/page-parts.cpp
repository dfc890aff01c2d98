/*
 * Small factories that build child widgets under the caller's parent and hand back only what the
 * caller goes on using, as a return value or through an out-pointer. The out-pointers are written
 * without a null check, so callers must pass real addresses. progressPage is put together from
 * pageWithBottom and textLabel; the other functions stand alone.
 */
#include "install/page-parts.h"

#include "common/qcommon.h"
#include "qwidget/push-button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace setupface::pageParts {

QWidget *pagesPanel(QWidget *parent, const char *name, QStackedWidget **pages)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *pages = new QStackedWidget(panel);
    layout->addWidget(*pages);
    return panel;
}

// The button is placed by coordinates and not by the panel's layout, so it lies over the pages.
// Call it after pagesPanel: among siblings Qt draws the later child on top, and a button made
// before the stack would be covered by it.
PushButton *titleButton(QWidget *panel, const char *name, int x)
{
    auto *button = new PushButton(panel);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(24, 24);
    button->move(x, 16);
    return button;
}

QVBoxLayout *pageWithBottom(QWidget *page, const QMargins &bottomMargins, QWidget **bottom,
                            const QMargins &pageMargins)
{
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pageMargins);
    pageLayout->setSpacing(0);
    // The stretch takes all spare height, which holds the lower panel at the page's bottom edge.
    pageLayout->addStretch();
    *bottom = new QWidget(page);
    (*bottom)->setObjectName(QStringLiteral("bottomWidget"));
    (*bottom)->setAttribute(Qt::WA_StyledBackground);
    pageLayout->addWidget(*bottom);
    auto *layout = new QVBoxLayout(*bottom);
    layout->setContentsMargins(bottomMargins);
    layout->setSpacing(0);
    return layout;
}

QWidget *progressPage(const QString &status, QProgressBar **bar)
{
    // The page has no parent yet; the caller must add it to a stack, which then owns it.
    auto *page = new QWidget;
    QWidget *bottom = nullptr;
    QVBoxLayout *layout = pageWithBottom(page, QMargins(40, 40, 40, 40), &bottom);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel *statusLabel = textLabel(status, qCommon::regularFont(14), bottom, "installPathText");
    statusLabel->setFixedHeight(20);
    row->addWidget(statusLabel);
    row->addStretch();
    QLabel *percent = textLabel(QString(), qCommon::robotoFont(14), bottom, "installPathText");
    percent->setFixedHeight(20);
    row->addWidget(percent);
    layout->addLayout(row);
    layout->addSpacing(16);

    auto *progress = new QProgressBar(bottom);
    progress->setObjectName(QStringLiteral("inputBar"));
    progress->setFixedSize(720, 12);
    progress->setRange(0, 100);
    progress->setTextVisible(false);
    // reset() puts the value below the minimum, at -1. A first setValue(0) therefore counts as a
    // change and shows "0%"; until then the percent label stays empty.
    progress->reset();
    // The label is the connection's context, so the lambda is disconnected when the label is
    // destroyed.
    QObject::connect(progress, &QProgressBar::valueChanged, percent,
                     [percent](int value) { percent->setText(QString::number(value) + QLatin1Char('%')); });
    layout->addWidget(progress);
    *bar = progress;
    return page;
}

PushButton *bigButton(const QString &text, int minimumWidth, int fontSize, QWidget *parent, const char *name)
{
    auto *button = new PushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedHeight(60);
    button->setMinimumWidth(minimumWidth);
    button->setFont(qCommon::boldFont(fontSize));
    button->setText(text);
    return button;
}

QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    return label;
}

} // namespace setupface::pageParts
