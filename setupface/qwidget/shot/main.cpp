// qwidget-shot: shows each control and prompt of the installer's widget toolkit as a
// real window, with the installer's style sheet, and saves a picture of each.
//
//   qwidget-shot <out-dir>
//
// Writes prompt.png, prompt-notice.png, uninstall-confirm.png, controls.png and
// dialog.png. Windows are drawn over a light backdrop so that their drop shadow shows.
// Run it through qwidget-shot.sh, which gives it a virtual X display.

#include "qwidget/dialog.h"
#include "qwidget/popup.h"
#include "qwidget/prompt-widget.h"
#include "qwidget/push-button.h"
#include "qwidget/style-property.h"
#include "qwidget/widget.h"

#include <tallyhub.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Set once in main() before the first picture; save() builds each path from it.
QString outDir;
// Counts pictures that could not be written. The run goes on after a failure, and main() turns a
// count above zero into exit code 1.
int failures = 0;

// Saves the window as drawn, over a backdrop that shows its translucent shadow.
void save(QWidget *window, const QString &name)
{
    // grab() renders the widget and its children into a pixmap instead of copying the screen, so a
    // window lying over it does not show.
    const QPixmap drawn = window->grab();
    // Leaves 20 pixels of backdrop on each side: a 400x200 window gives a 440x240 picture with the
    // window at (20, 20). The format has no alpha channel, so translucent pixels are blended with
    // the fill colour.
    QImage picture(drawn.size() + QSize(40, 40), QImage::Format_RGB32);
    picture.fill(QColor(0xD8, 0xDC, 0xE6));
    QPainter painter(&picture);
    painter.drawPixmap(20, 20, drawn);
    painter.end();
    const QString path = QDir(outDir).filePath(name);
    // The image format follows from the suffix of the file name, .png for each caller here.
    if (!picture.save(path)) {
        std::fprintf(stderr, "qwidget-shot: could not write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s %dx%d\n", qPrintable(path), picture.width(), picture.height());
}

// Runs the prompt modally, as the installer does, and saves it once it has been shown
// and fitted to its text.
void shootModal(QDialog *prompt, const QString &name)
{
    // Armed before exec(), which blocks in an event loop of its own; the timer fires inside that
    // loop, and done() then ends it. The prompt is the context object, so the call is dropped if
    // the prompt is destroyed first.
    QTimer::singleShot(300, prompt, [prompt, name] {
        save(prompt, name);
        prompt->done(QDialog::Accepted);
    });
    prompt->exec();
}

// Covers the prompt with a link and two buttons, the prompt without Cancel, and the uninstall
// confirmation with its box ticked. Each is closed before the next one is built.
void shootPrompts()
{
    qWidget::PromptWidget prompt(
        QStringLiteral("The game is running. Close it and try again, or read the "
                       "<a href=\"https://example.invalid/help\">installation help</a>."),
        true);
    prompt.setButtonText(QStringLiteral("Retry"), QString());
    shootModal(&prompt, QStringLiteral("prompt.png"));

    qWidget::PromptWidget notice(QStringLiteral("Installation finished."), false);
    shootModal(&notice, QStringLiteral("prompt-notice.png"));

    qWidget::UninstallConfirmPromptWidget confirm(QStringLiteral("Uninstall the launcher from this computer?"), true);
    confirm.setButtonText(QStringLiteral("Uninstall"), QString());
    // The class can report the state of this box but has no setter for it, so the box is reached
    // by object name. The lookup depends on the child keeping the name deleteBtn and the type
    // PushButton.
    confirm.findChild<PushButton *>(QStringLiteral("deleteBtn"))->setChecked(true);
    shootModal(&confirm, QStringLiteral("uninstall-confirm.png"));
}

// Object names are what the #name selectors of a style sheet match, so the name passed here
// decides which rules can apply. With a null parent the caller hands the widget over later, as
// shootControls() does through addContentWidget().
template <typename T>
T *named(const QString &name, QWidget *parent)
{
    auto *widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

PushButton *iconButton(const QString &name, QWidget *parent, int size)
{
    auto *button = named<PushButton>(name, parent);
    button->setFixedSize(size, size);
    return button;
}

// Fixes the height only; the width follows the text, because PushButton's Maximum size policy
// stops it growing past its size hint.
PushButton *textButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = named<PushButton>(name, parent);
    button->setText(text);
    button->setFixedHeight(36);
    return button;
}

// One row of controls with a caption.
QHBoxLayout *row(QGridLayout *grid, const QString &caption, QWidget *parent)
{
    // Read before anything is added, so that caption and controls share one row. An empty
    // QGridLayout already counts one row: the first call gets 1, the next 2, and row 0 stays empty
    // without taking up space.
    const int at = grid->rowCount();
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("installPathText"));
    grid->addWidget(label, at, 0);
    auto *layout = new QHBoxLayout;
    layout->setSpacing(12);
    grid->addLayout(layout, at, 1);
    return layout;
}

// The controls the install and uninstall windows are made of, each in its states.
void shootControls()
{
    qWidget::PopupWidget window;
    window.setContentObjectName(QStringLiteral("rootWidget"));
    window.setContentFixedSize(800, 760);

    auto *top = named<qWidget::Widget>(QStringLiteral("installTopWidget"), nullptr);
    top->setFixedHeight(372);  // the picture's height: a smaller area would scale it down
    auto *topButtons = new QHBoxLayout(top);
    topButtons->setContentsMargins(0, 12, 16, 0);
    topButtons->addStretch();
    topButtons->addWidget(iconButton(QStringLiteral("headsetBtn"), top, 24), 0, Qt::AlignTop);
    topButtons->addWidget(iconButton(QStringLiteral("minBtn"), top, 24), 0, Qt::AlignTop);
    topButtons->addWidget(iconButton(QStringLiteral("closeBtn"), top, 24), 0, Qt::AlignTop);
    window.addContentWidget(top);

    auto *bottom = named<qWidget::Widget>(QStringLiteral("bottomWidget"), nullptr);
    auto *grid = new QGridLayout(bottom);
    grid->setContentsMargins(32, 20, 32, 20);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);

    auto *buttons = row(grid, QStringLiteral("Buttons (normal, hover, pressed)"), bottom);
    buttons->addWidget(textButton(QStringLiteral("startBtn"), QStringLiteral("Install"), bottom));
    auto *hover = textButton(QStringLiteral("startBtn"), QStringLiteral("Hover"), bottom);
    buttons->addWidget(hover);
    auto *pressed = textButton(QStringLiteral("startBtn"), QStringLiteral("Pressed"), bottom);
    // Changes the look only: setDown() emits neither pressed() nor clicked().
    pressed->setDown(true);
    buttons->addWidget(pressed);
    buttons->addWidget(textButton(QStringLiteral("uninstallBtn"), QStringLiteral("Uninstall"), bottom));
    buttons->addStretch();

    auto *boxes = row(grid, QStringLiteral("Check boxes (off, on)"), bottom);
    boxes->addWidget(iconButton(QStringLiteral("checkedBtn"), bottom, 17));
    auto *checked = iconButton(QStringLiteral("checkedBtn"), bottom, 17);
    // Must come before setChecked(), which has no effect on a button that is not checkable.
    checked->setCheckable(true);
    checked->setChecked(true);
    boxes->addWidget(checked);
    auto *policy = named<QLabel>(QStringLiteral("installPolicyText"), bottom);
    policy->setText(QStringLiteral("I have read and agree to the licence"));
    boxes->addWidget(policy);
    boxes->addStretch();

    auto *path = row(grid, QStringLiteral("Install path"), bottom);
    auto *pathBox = named<qWidget::Widget>(QStringLiteral("inputPathWidget"), bottom);
    pathBox->setFixedSize(340, 36);
    auto *pathLayout = new QHBoxLayout(pathBox);
    pathLayout->setContentsMargins(12, 0, 8, 0);
    auto *edit = named<QLineEdit>(QStringLiteral("installPathEdit"), pathBox);
    edit->setText(QStringLiteral("/home/player/Games/Lumivale"));
    pathLayout->addWidget(edit);
    pathLayout->addWidget(iconButton(QStringLiteral("selectInstallPathBtn"), pathBox, 20));
    path->addWidget(pathBox);
    auto *space = named<QLabel>(QStringLiteral("spaceToollb"), bottom);
    space->setText(QStringLiteral("Needs 12.4 GB"));
    space->setFixedHeight(20);
    path->addWidget(space);
    path->addStretch();

    auto *icons = row(grid, QStringLiteral("Path switch (closed, open), shield"), bottom);
    // Builds one label for each value, in the order the caption gives: closed, then open. The
    // property name has to match the style-sheet selector letter for letter.
    for (bool open : {false, true}) {
        auto *icon = named<QLabel>(QStringLiteral("pathBtnIconlb"), bottom);
        icon->setFixedSize(16, 16);
        qWidget::setStyleProperty(icon, "btnCkecked", open);
        icons->addWidget(icon);
    }
    auto *shield = named<QLabel>(QStringLiteral("xinsuilb"), bottom);
    shield->setFixedSize(20, 20);
    icons->addWidget(shield);
    icons->addStretch();

    auto *progress = row(grid, QStringLiteral("Progress"), bottom);
    auto *bar = named<QProgressBar>(QStringLiteral("inputBar"), bottom);
    bar->setFixedSize(480, 12);
    bar->setTextVisible(false);
    // The range is left at the default of 0 to 100, so 62 stands for 62 percent.
    bar->setValue(62);
    progress->addWidget(bar);
    progress->addStretch();

    auto *line = named<qWidget::Widget>(QStringLiteral("lineWidget"), bottom);
    line->setFixedHeight(1);
    // rowCount() is one past the last row in use, so the line gets a new row; it spans the caption
    // and the control column.
    grid->addWidget(line, grid->rowCount(), 0, 1, 2);

    auto *browser = named<QTextBrowser>(QStringLiteral("installPolicyTextBrowser"), bottom);
    browser->setText(QStringLiteral("The licence text scrolls here. <a href=\"https://example.invalid\">Privacy</a>"));
    browser->setFixedHeight(48);
    grid->addWidget(browser, grid->rowCount(), 0, 1, 2);
    // Gives the spare height to an empty row below the last one, which keeps the rows above
    // together at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    window.addContentWidget(bottom);

    window.show();
    // Lets the pending show and layout events run first, so that the widgets have their places
    // before the timers start.
    QApplication::processEvents();
    // The pointer rests on the "Hover" button, as a person's would.
    QTimer::singleShot(300, hover, [hover] { QCursor::setPos(hover->mapToGlobal(hover->rect().center())); });
    // Fires 400 ms after the pointer was moved, which leaves time for the hover state to be drawn.
    // quit() only ends the exec() below: control returns to main(), and the dialog can still be
    // shown afterwards. The window outlives the capture by reference, because this function does
    // not return before that loop ends.
    QTimer::singleShot(700, &window, [&window] {
        save(&window, QStringLiteral("controls.png"));
        QApplication::quit();
    });
    QApplication::exec();
}

// The dialog whose look is set as values, and the uninstall header in both states.
void shootDialog()
{
    qWidget::Dialog dialog;
    dialog.setObjectName(QStringLiteral("sampleDialog"));
    dialog.setBackgroundColor(QStringLiteral("#FFF6F4FB"));
    dialog.setBorderColor(QStringLiteral("#77B9D9"));
    dialog.setBorderWidth(2);
    dialog.setBorderRadius(0, 12, 12, 0);
    auto *layout = new QHBoxLayout(&dialog);
    // Holds the dialog at the size its layout asks for. Two headers of 400x186 with a gap of 10
    // and margins of 10 come to 830x206 (10 + 400 + 10 + 400 + 10 by 10 + 186 + 10).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    // Half size: the picture is scaled down to the area, keeping its shape.
    for (bool uninstalling : {false, true}) {
        auto *header = named<qWidget::Widget>(QStringLiteral("uninstallTopWidget"), &dialog);
        qWidget::setStyleProperty(header, "uninstall", uninstalling);
        header->setFixedSize(400, 186);
        layout->addWidget(header);
    }
    shootModal(&dialog, QStringLiteral("dialog.png"));
}

} // namespace

// Returns 2 without an output directory, 1 when the style sheet cannot be opened or a picture was
// not saved, and otherwise 0. The argument count is tested after QApplication is built, because
// its constructor takes options of its own, such as -platform, out of argc and argv.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qwidget-shot <out-dir>\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    // The result is not needed here: if the directory cannot be made, each save() fails and is
    // counted.
    QDir().mkpath(outDir);

    // Quiet, and nothing leaves the machine: the uninstall confirmation reports itself.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
    // Has to be replaced before shootPrompts() builds the confirmation, whose constructor already
    // sends a report.
    tallyhub::_curlfunc = [](const QString &, const QString &, const QString &) {};

    qWidget::initResources();
    QFile sheet(QStringLiteral(":/qss/default.css"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qwidget-shot: the style sheet is missing from the resources\n");
        return 1;
    }
    // Set on the application before the first window is built, so it applies to all the windows
    // that follow.
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));

    shootPrompts();
    shootControls();
    shootDialog();
    return failures == 0 ? 0 : 1;
}
