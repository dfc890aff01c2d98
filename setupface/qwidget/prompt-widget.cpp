/*
 * Two message prompts are built from one widget tree: a general one with optional usage reports,
 * and an uninstall confirmation with a check box. Each constructor builds the tree, connects its
 * buttons and queues a zero timer that later fits the height to the wrapped text. A click is first
 * reported and then ends the dialog with accept() or reject(), so the caller reads the answer from
 * the dialog result. Raising the prompt repeatedly starts on request.
 */
#include "qwidget/prompt-widget.h"

#include "qwidget/prompt-fonts.h"
#include "qwidget/push-button.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace qWidget {

namespace {

constexpr int kContentWidth = 400;
// The content width less the 24-pixel margins on both sides: 400 - 48.
constexpr int kTextWidth = 352;
constexpr int kLineHeight = 28;
// Content height around the text: title, spacings, buttons and margins.
constexpr int kPromptChrome = 128;
constexpr int kUninstallChrome = 160;  // the check-box row adds 32
// The chrome of 160 plus one text line of 28; it holds until fitPromptText puts in the measured
// height.
constexpr int kUninstallContentHeight = 188;
constexpr int kRaiseIntervalMs = 100;

const QString kUninstallModule = QStringLiteral("uninstall");
const QString kUninstallPage = QStringLiteral("uninstalldialog");

// Carries the widgets a constructor has to connect out of the builders. It owns none of them; they
// belong to their Qt parents.
struct PromptTree
{
    QTextBrowser *text = nullptr;
    PushButton *okBtn = nullptr;
    PushButton *cancelBtn = nullptr;
    PushButton *closeBtn = nullptr;
    PushButton *deleteBtn = nullptr;  // the uninstall confirmation only
};

PushButton *dialogButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new PushButton(parent);
    button->setObjectName(objectName);
    button->setFont(promptMediumFont(14));
    button->setFixedHeight(36);
    // A minimum instead of a fixed width lets the button grow with a longer text from
    // setButtonText.
    button->setMinimumWidth(80);
    button->setText(text);
    return button;
}

QHBoxLayout *titleRow(QWidget *parent, PromptTree &tree)
{
    // The row has no parent yet; buildPromptTree's addLayout takes it over.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("titleIcon"));
    icon->setFixedSize(20, 20);
    auto *title = new QLabel(parent);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(promptBoldFont(16));
    title->setText(QCoreApplication::translate("ui", "Notice"));
    tree.closeBtn = new PushButton(parent);
    tree.closeBtn->setObjectName(QStringLiteral("promptCloseBtn"));
    tree.closeBtn->setFixedSize(20, 20);

    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(tree.closeBtn);
    return row;
}

QTextBrowser *promptText(QWidget *parent, const QString &text, QStyle *style)
{
    auto *browser = new QTextBrowser(parent);
    browser->setObjectName(QStringLiteral("text"));
    browser->setFont(promptRegularFont(14));
    browser->setFixedWidth(kTextWidth);
    browser->setLineWrapMode(QTextEdit::WidgetWidth);
    browser->setReadOnly(true);
    browser->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With this off the browser does not follow a link itself but just emits anchorClicked; the
    // prompts' handlers open the URL.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(true);
    // The browser is sized to its text: a scroll bar could only take width from it.
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setStyle does not take ownership, so the browser becomes the style's parent and deletes it.
    // Each browser therefore needs a style of its own.
    style->setParent(browser);
    browser->setStyle(style);
    // setText detects whether the text is HTML or plain, so both kinds can be passed in.
    browser->setText(text);
    return browser;
}

QWidget *deleteRow(QWidget *parent, PromptTree &tree)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    tree.deleteBtn = new PushButton(row);
    tree.deleteBtn->setObjectName(QStringLiteral("deleteBtn"));
    tree.deleteBtn->setFixedSize(16, 16);
    tree.deleteBtn->setCheckable(true);
    // The box starts unticked: removing the game resources has to be chosen by the user.
    tree.deleteBtn->setChecked(false);
    auto *label = new QLabel(row);
    label->setObjectName(QStringLiteral("deteleGameResourceText"));
    label->setFont(promptRegularFont(14));
    label->setFixedHeight(20);
    label->setText(QCoreApplication::translate("ui", "Whether To Uninstall Game Resource"));
    label->setOpenExternalLinks(false);

    layout->addWidget(tree.deleteBtn);
    layout->addWidget(label);
    return row;
}

QHBoxLayout *buttonRow(QWidget *parent, PromptTree &tree, bool showCancel)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    tree.cancelBtn = dialogButton(QStringLiteral("cancelBtn"), QCoreApplication::translate("ui", "Cancel"), parent);
    tree.okBtn = dialogButton(QStringLiteral("okBtn"), QCoreApplication::translate("ui", "OK"), parent);
    // The button is created even when it is not wanted, so connecting it and setting its text need
    // no null check.
    tree.cancelBtn->setVisible(showCancel);
    row->addStretch();
    row->addWidget(tree.cancelBtn);
    row->addWidget(tree.okBtn);
    return row;
}

// The widget tree both prompts share; the uninstall confirmation adds the check-box row.
PromptTree buildPromptTree(PopupDialog *popup, const QString &text, bool showCancel, QStyle *textStyle,
                           bool withDeleteRow)
{
    PromptTree tree;
    auto *background = new QWidget(popup->contentWidget());
    background->setObjectName(QStringLiteral("background"));
    auto *layout = new QVBoxLayout(background);
    // The heights here must agree with the chrome constants. Margins 20 + 20, gaps 12 + 16 and the
    // 36-pixel buttons make 104, which leaves 24 of kPromptChrome's 128 for the title row.
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(0);

    layout->addLayout(titleRow(background, tree));
    layout->addSpacing(12);
    tree.text = promptText(background, text, textStyle);
    layout->addWidget(tree.text);
    if (withDeleteRow) {
        layout->addSpacing(16);
        layout->addWidget(deleteRow(background, tree));
    }
    layout->addSpacing(16);
    layout->addLayout(buttonRow(background, tree, showCancel));

    popup->addContentWidget(background);
    return tree;
}

// Every line 28 px high, the browser as high as its text, the prompt as high as that
// plus its chrome. Runs once the event loop turns, before the prompt is painted.
void fitPromptText(PopupDialog *popup, QTextBrowser *browser, int chrome)
{
    QTextDocument *document = browser->document();
    // Qt's default document margin would add to the measured height and narrow the text.
    document->setDocumentMargin(0);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // A fixed height keeps the lines even when fonts differ within the text, and makes the
        // total a multiple of 28 for plain paragraphs.
        format.setLineHeight(kLineHeight, QTextBlockFormat::FixedHeight);
        QTextCursor(block).setBlockFormat(format);
    }
    // Wrap at the width the browser will show, also when it has not been laid out yet.
    browser->ensurePolished();
    // The frame takes its width on both sides: a 1-pixel frame would leave 350 of the 352.
    document->setTextWidth(browser->width() - 2 * browser->frameWidth());
    const int height = static_cast<int>(document->size().height());
    browser->setFixedHeight(height);
    // Three lines measure 84, so the content becomes 84 + 128 = 212 high, and the shadow margins
    // make the window 232.
    popup->setContentFixedHeight(height + chrome);
}

void reportUI(const QString &module, const QString &page, tallyhub::ActionType action, const QString &element,
              const QString &result = QStringLiteral("1"), const QString &extra = QString())
{
    tallyhub::ins().reportUI(module, page, action, element, result, extra, -1);
}

// Idle until started; then raises the prompt every 100 ms for as long as it lives.
void setUpRaiseTimer(QTimer &timer, QWidget *prompt)
{
    // The timer is a member of the prompt as well as its child. Members are destroyed before the
    // QObject base deletes the children, and the timer leaves the child list then, so it is not
    // deleted twice.
    timer.setParent(prompt);
    timer.setObjectName(QStringLiteral("raiseTimer"));
    timer.setInterval(kRaiseIntervalMs);
    QObject::connect(&timer, &QTimer::timeout, prompt, &QWidget::raise);
}

int styleHintWithoutLinkFocus(const QProxyStyle *style, QStyle::StyleHint hint, const QStyleOption *option,
                              const QWidget *widget, QStyleHintReturn *returnData)
{
    // Zero tells the text control that there is no focus format, so a clicked link gets no focus
    // frame.
    if (hint == QStyle::SH_TextControl_FocusIndicatorTextCharFormat)
        return 0;
    // The qualified name bypasses the virtual call. A plain styleHint would land in the override
    // that called this function and recurse without end.
    return style->QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace

// --- PromptWidget ------------------------------------------------------------------

PromptWidget::PromptWidget(const QString &text, bool showCancel, QWidget *parent)
    : PopupDialog(parent, false)
    , m_showCancel(showCancel)
    , m_text(text)
{
    // The width is fixed first and the height follows from the text in fitPromptText.
    setContentFixedWidth(kContentWidth);
    const PromptTree tree = buildPromptTree(this, text, showCancel, new PromptWidgetStyle, false);
    m_okBtn = tree.okBtn;
    m_cancelBtn = tree.cancelBtn;

    connect(m_okBtn, &QPushButton::clicked, this, &PromptWidget::onOk);
    connect(m_cancelBtn, &QPushButton::clicked, this, &PromptWidget::onCancel);
    connect(tree.closeBtn, &QPushButton::clicked, this, &PromptWidget::onClose);
    connect(tree.text, &QTextBrowser::anchorClicked, this, &PromptWidget::onLinkClicked);

    setUpRaiseTimer(m_raiseTimer, this);

    QTextBrowser *browser = tree.text;
    // The timer fires once the caller has finished setting up and the event loop runs, as in
    // exec(). With this as its context it is dropped if the prompt is destroyed earlier, so the
    // captured pointers stay valid.
    QTimer::singleShot(0, this, [this, browser] { fitPromptText(this, browser, kPromptChrome); });
}

void PromptWidget::setButtonText(const QString &okText, const QString &cancelText)
{
    // An empty text keeps the present label, so one button can be renamed alone.
    if (!okText.isEmpty())
        m_okBtn->setText(okText);
    if (!cancelText.isEmpty())
        m_cancelBtn->setText(cancelText);
}

void PromptWidget::setReportInfo(const QString &module, const QString &page, const QString &closeElement,
                                 const QString &okElement, const QString &cancelElement, const QString &appearExtra)
{
    m_module = module;
    m_page = page;
    m_closeElement = closeElement;
    m_okElement = okElement;
    m_cancelElement = cancelElement;
    m_appearExtra = appearExtra;
    // Turns on the appear and button reports. Call it before the first show for the appearance to
    // be reported then.
    m_reporting = true;
}

void PromptWidget::startRaiseTimer()
{
    m_raiseTimer.start();
}

void PromptWidget::showEvent(QShowEvent *event)
{
    // The flag is cleared only when the report goes out, so a show without report information does
    // not use it up. Hiding and showing again sends no second report.
    if (m_firstShow && m_reporting) {
        m_firstShow = false;
        reportUI(m_module, m_page, tallyhub::Appear, QString(), QStringLiteral("1"), m_appearExtra);
    }
    PopupDialog::showEvent(event);
}

void PromptWidget::onOk()
{
    // Swapped roles exchange the result and the reported element together: the OK button then
    // rejects and reports m_cancelElement, and onCancel mirrors this. The report thus names the
    // role and not the button.
    if (m_rolesSwapped) {
        reportClick(m_cancelElement);
        reject();
    } else {
        reportClick(m_okElement);
        accept();
    }
}

void PromptWidget::onCancel()
{
    if (m_rolesSwapped) {
        reportClick(m_okElement);
        accept();
    } else {
        reportClick(m_cancelElement);
        reject();
    }
}

void PromptWidget::onClose()
{
    // Closing rejects whichever way the roles stand. The caller sees the same result as for a
    // cancel; the reported element can tell them apart.
    reportClick(m_closeElement);
    reject();
}

void PromptWidget::reportClick(const QString &element)
{
    if (m_reporting)
        reportUI(m_module, m_page, tallyhub::Click, element);
}

void PromptWidget::onLinkClicked(const QUrl &url)
{
    // The link's own text, when the URL stands verbatim in an anchor of the prompt text.
    const QString urlText = url.toString();
    // The URL is escaped so that characters such as "." and "?" match literally, and the lazy
    // group stops at the first closing tag. For <a href="page">Terms</a> and the URL page it
    // captures Terms.
    const QRegularExpression anchor(
        QStringLiteral(R"(<a[^>]*href\s*=\s*["']%1["'][^>]*>(.*?)</a>)").arg(QRegularExpression::escape(urlText)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = anchor.match(m_text);
    // Tags nested in the link stay in the captured text. A URL written with &amp; in the HTML does
    // not match its decoded form, and then the URL itself is reported.
    const QString linkText = match.hasMatch() ? match.captured(1) : urlText;

    // Reported with or without report information.
    reportUI(m_module, m_page, tallyhub::Click, QStringLiteral("protocolbutton"), linkText);
    QDesktopServices::openUrl(url);
}

// --- UninstallConfirmPromptWidget --------------------------------------------------

UninstallConfirmPromptWidget::UninstallConfirmPromptWidget(const QString &text, bool showCancel, QWidget *parent)
    : PopupDialog(parent, false)
    , m_showCancel(showCancel)
{
    // Both sides are fixed right away, at the height of a one-line text.
    setContentFixedSize(kContentWidth, kUninstallContentHeight);
    const PromptTree tree = buildPromptTree(this, text, showCancel, new UninstallConfirmPromptWidgetStyle, true);
    m_okBtn = tree.okBtn;
    m_cancelBtn = tree.cancelBtn;
    m_deleteBtn = tree.deleteBtn;

    connect(m_okBtn, &QPushButton::clicked, this, &UninstallConfirmPromptWidget::onOk);
    connect(m_cancelBtn, &QPushButton::clicked, this, &UninstallConfirmPromptWidget::onCancel);
    connect(tree.closeBtn, &QPushButton::clicked, this, [this] {
        // The close button reports the same element as a cancel, so the reports do not tell the
        // two apart.
        reportUI(kUninstallModule, kUninstallPage, tallyhub::Click, QStringLiteral("cancelbutton"));
        reject();
    });
    // Sent for ticking and unticking alike, without the new state. A setChecked() from code emits
    // no clicked signal and so no report.
    connect(m_deleteBtn, &QPushButton::clicked, this, [] {
        reportUI(kUninstallModule, kUninstallPage, tallyhub::Click, QStringLiteral("checkoutbutton"));
    });
    // Unlike in PromptWidget, a link opens without a report.
    connect(tree.text, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { QDesktopServices::openUrl(url); });

    setUpRaiseTimer(m_raiseTimer, this);

    QTextBrowser *browser = tree.text;
    QTimer::singleShot(0, this, [this, browser] { fitPromptText(this, browser, kUninstallChrome); });

    // Sent once for each object, at construction and not at the first show.
    reportUI(kUninstallModule, kUninstallPage, tallyhub::Appear, QString());
}

void UninstallConfirmPromptWidget::setButtonText(const QString &okText, const QString &cancelText)
{
    if (!okText.isEmpty())
        m_okBtn->setText(okText);
    if (!cancelText.isEmpty())
        m_cancelBtn->setText(cancelText);
}

void UninstallConfirmPromptWidget::startRaiseTimer()
{
    m_raiseTimer.start();
}

bool UninstallConfirmPromptWidget::isDeleteGameResourceChecked() const
{
    // The tick is independent of the dialog result and survives a cancel, so a caller has to check
    // for acceptance as well.
    return m_deleteBtn && m_deleteBtn->isChecked();
}

void UninstallConfirmPromptWidget::onOk()
{
    // As in PromptWidget, the swap covers result and report together: the OK button then rejects
    // and reports a cancel.
    if (m_rolesSwapped) {
        reportUI(kUninstallModule, kUninstallPage, tallyhub::Click, QStringLiteral("cancelbutton"));
        reject();
    } else {
        reportUI(kUninstallModule, kUninstallPage, tallyhub::Click, QStringLiteral("uninstallbutton"));
        accept();
    }
}

void UninstallConfirmPromptWidget::onCancel()
{
    // With swapped roles this button confirms the uninstall, so callers must go by the dialog
    // result and not by which button was pressed.
    if (m_rolesSwapped) {
        reportUI(kUninstallModule, kUninstallPage, tallyhub::Click, QStringLiteral("uninstallbutton"));
        accept();
    } else {
        reportUI(kUninstallModule, kUninstallPage, tallyhub::Click, QStringLiteral("cancelbutton"));
        reject();
    }
}

// --- Styles ------------------------------------------------------------------------

int PromptWidgetStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    // Both style classes delegate to one helper; passing this lets it fetch QProxyStyle's answer
    // for the other hints.
    return styleHintWithoutLinkFocus(this, hint, option, widget, returnData);
}

int UninstallConfirmPromptWidgetStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                                 QStyleHintReturn *returnData) const
{
    return styleHintWithoutLinkFocus(this, hint, option, widget, returnData);
}

} // namespace qWidget
