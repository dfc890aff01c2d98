/*
 * Builds the install window's home, progress and finish pages and connects them with the installer
 * script. Clicks arrive on the GUI thread, while the script's page operations may come from any
 * thread and pass through GuiLifetime, which runs them on the GUI thread or drops them once the
 * event loop has ended. The names, the support address and the path text are shared by both sides
 * under m_valuesMutex. The constructor builds the pages before startUp tells the script of the
 * window.
 */
#include "install/install-widget.h"

#include "app/plugin-application.h"
#include "common/qcommon.h"
#include "install/gui-lifetime.h"
#include "install/page-parts.h"
#include "install/ui-texts.h"
#include "qwidget/prompt-widget.h"
#include "qwidget/push-button.h"
#include "qwidget/style-property.h"

#include <tallyhub.h>

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace setupface {

using namespace pageParts;

namespace {

// The trailing space keeps the search for an opening anchor from stopping at other tags that begin
// with "a".
const QString kAgreementLink = QStringLiteral("<a ");

QLabel *pathTextLabel(const QString &text, const QFont &font, QWidget *parent)
{
    QLabel *label = textLabel(text, font, parent, "installPathText");
    label->setFixedHeight(20);
    return label;
}

// A separator with no content of its own: what shows is its styled background, 1 by 8 pixels.
QWidget *lineWidget(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("lineWidget"));
    line->setFixedSize(1, 8);
    line->setAttribute(Qt::WA_StyledBackground);
    return line;
}

// The comparison is case-sensitive and looks only at the start. fillAgreements blanks an address
// that fails it, so other schemes do not become agreement links.
bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

} // namespace

// Returning true marks a wheel event delivered here as handled without scrolling; everything else
// gets the browser's usual treatment.
bool AgreementsTextBrowser::event(QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        return true;
    return QTextBrowser::event(event);
}

// The order is fixed: initUi creates m_pages, and m_appUniqueName must be set before startUp
// builds its registry key from it. m_gui is a child of the window and is deleted with it.
InstallWidget::InstallWidget(const QString &appUniqueName, QWidget *parent)
    : qWidget::PopupWidget(parent, true)
    , m_gui(new GuiLifetime(this))
{
    initUi();
    m_pages->setCurrentIndex(HomePage);
    m_appUniqueName = appUniqueName;
    startUp();
}

InstallWidget::~InstallWidget() = default;

int InstallWidget::currentPage() const { return m_pages->currentIndex(); }

void InstallWidget::initUi()
{
    setContentObjectName(QStringLiteral("rootWidget"));
    setContentFixedSize(800, 500);

    QWidget *top = pagesPanel(this, "installTopWidget", &m_pages);
    // The order of the three addWidget calls gives the page indexes, which must agree with
    // HomePage, InstallingPage and FinishPage.
    m_pages->addWidget(createHomePage());
    m_pages->addWidget(progressPage(uiText("Install Waiting"), &m_progressBar));
    m_pages->addWidget(createFinishPage());
    addContentWidget(top);

    PushButton *headsetBtn = titleButton(top, "headsetBtn", 676);
    headsetBtn->setToolTip(uiText("Contact Support"));
    PushButton *minBtn = titleButton(top, "minBtn", 716);
    PushButton *closeBtn = titleButton(top, "closeBtn", 756);
    connect(minBtn, &PushButton::clicked, this, &QWidget::showMinimized);
    connect(closeBtn, &PushButton::clicked, closeBtn, [this] { onCloseClicked(); }, Qt::DirectConnection);
    connect(headsetBtn, &PushButton::clicked, this, [this] { onContactSupportClicked(); });
    // Support is reached through the site: the button stays hidden in this window.
    headsetBtn->hide();
}

// Stacks the install button, the agreement row and the hidden path panel in one layout. That
// layout is handed to the click handlers, because opening the panel also changes its bottom
// margin.
QWidget *InstallWidget::createHomePage()
{
    auto *page = new QWidget;
    QWidget *bottom = nullptr;
    m_lowerLayout = pageWithBottom(page, QMargins(40, 24, 40, 16), &bottom, QMargins(0, 324, 0, 0));
    QVBoxLayout *lowerLayout = m_lowerLayout;

    PushButton *startBtn = bigButton(uiText("Install Now"), 240, 18, bottom, "startBtn");
    lowerLayout->addWidget(startBtn, 0, Qt::AlignHCenter);
    lowerLayout->addSpacing(36);
    connect(startBtn, &PushButton::clicked, this, [this, lowerLayout] { onInstallClicked(lowerLayout); });

    // The agreement row: check, text with links, custom-install toggle.
    auto *row = new QWidget(bottom);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    auto *holder = new QWidget(row);
    // The holder is 20 high and the box 16, so moving the box down by (20 - 16) / 2 = 2 centres it
    // on a text line.
    holder->setFixedSize(16, 20);
    m_checkedBtn = new PushButton(holder);
    m_checkedBtn->setObjectName(QStringLiteral("checkedBtn"));
    m_checkedBtn->setFixedSize(16, 16);
    m_checkedBtn->setCheckable(true);
    m_checkedBtn->move(0, 2);
    connect(m_checkedBtn, &PushButton::clicked, m_checkedBtn, [this] { onAgreementCheckClicked(); });
    rowLayout->addWidget(holder, 0, Qt::AlignVCenter);

    auto *browser = new AgreementsTextBrowser(row);
    browser->setObjectName(QStringLiteral("installPolicyTextBrowser"));
    auto *browserStyle = new qWidget::PromptWidgetStyle;
    // setStyle does not take ownership, so the style is made a child of the browser and goes away
    // with it.
    browserStyle->setParent(browser);
    browser->setStyle(browserStyle);
    browser->setFont(qCommon::regularFont(14));
    browser->setFixedHeight(40);
    browser->setLineWrapMode(QTextEdit::WidgetWidth);
    browser->setReadOnly(true);
    browser->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The browser then only signals a click and follows nothing itself; onAgreementLinkClicked
    // reports the click and opens the address.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(true);
    browser->setContextMenuPolicy(Qt::NoContextMenu);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QString agreementText = setupAgreements(uiText("Install Agreements"));
    browser->setText(agreementText);
    // The filled-in text is captured by value: the handler searches it for the clicked link's name
    // long after this method has returned.
    connect(browser, &QTextBrowser::anchorClicked, this,
            [this, agreementText](const QUrl &url) { onAgreementLinkClicked(agreementText, url); });
    rowLayout->addWidget(browser, 1, Qt::AlignVCenter);

    m_customInstallBtn = new PushButton(row);
    m_customInstallBtn->setObjectName(QStringLiteral("customInstallBtn"));
    m_customInstallBtn->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    m_customInstallBtn->setCheckable(true);
    auto *toggleLayout = new QHBoxLayout(m_customInstallBtn);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    toggleLayout->setSpacing(4);
    auto *customText = new QLabel(uiText("Custom Installation"), m_customInstallBtn);
    customText->setObjectName(QStringLiteral("installCustomText"));
    customText->setFont(qCommon::regularFont(14));
    m_arrowLabel = new QLabel(m_customInstallBtn);
    m_arrowLabel->setObjectName(QStringLiteral("pathBtnIconlb"));
    m_arrowLabel->setFixedSize(16, 16);
    toggleLayout->addWidget(customText);
    toggleLayout->addWidget(m_arrowLabel);
    // A button takes its size from its own text, which is empty here, not from a layout inside it.
    // So the width is set by hand: the label's text plus 4 for the spacing and 16 for the arrow.
    m_customInstallBtn->setFixedSize(QFontMetrics(customText->font()).horizontalAdvance(customText->text()) + 20, 20);
    // Matches the unchecked button and the closed panel. updateCustomPathPanel sets the same
    // property, so the name must be spelled alike in both places.
    qWidget::setStyleProperty(m_arrowLabel, "btnCkecked", false);
    connect(m_customInstallBtn, &PushButton::clicked, this,
            [this, lowerLayout] { onCustomInstallClicked(lowerLayout); });
    rowLayout->addWidget(m_customInstallBtn, 0, Qt::AlignRight | Qt::AlignVCenter);
    lowerLayout->addWidget(row);

    m_customPathPanel = createCustomPathPanel();
    lowerLayout->addWidget(m_customPathPanel);
    // The window starts 500 high, which leaves no room for the panel until updateCustomPathPanel
    // enlarges it.
    m_customPathPanel->hide();
    return page;
}

// Created without a parent; adding it to the home page's layout gives it one. The two size labels
// stay empty until checkDiskSpace fills them for the first time.
QWidget *InstallWidget::createCustomPathPanel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(8);

    auto *info = new QHBoxLayout;
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    info->addWidget(pathTextLabel(uiText("Install Path Select"), qCommon::regularFont(14), panel));
    info->addStretch();
    // checkDiskSpace shows or hides this badge after every successful measurement.
    m_spaceBadge = new QLabel(uiText("Insufficient Space Tips"), panel);
    m_spaceBadge->setObjectName(QStringLiteral("spaceToollb"));
    m_spaceBadge->setFont(qCommon::mediumFont(10));
    m_spaceBadge->setFixedHeight(20);
    info->addWidget(m_spaceBadge);
    info->addSpacing(12);
    info->addWidget(pathTextLabel(uiText("Required Space"), qCommon::regularFont(14), panel));
    info->addSpacing(4);
    m_requiredSpaceLabel = pathTextLabel(QString(), qCommon::robotoMediumFont(14), panel);
    info->addWidget(m_requiredSpaceLabel);
    info->addSpacing(12);
    info->addWidget(lineWidget(panel));
    info->addSpacing(12);
    info->addWidget(pathTextLabel(uiText("Available Space"), qCommon::regularFont(14), panel));
    info->addSpacing(4);
    m_availableSpaceLabel = pathTextLabel(QString(), qCommon::robotoMediumFont(14), panel);
    info->addWidget(m_availableSpaceLabel);
    layout->addLayout(info);
    layout->addSpacing(12);

    auto *inputPath = new QWidget(panel);
    inputPath->setObjectName(QStringLiteral("inputPathWidget"));
    inputPath->setAttribute(Qt::WA_StyledBackground);
    // The width is that of the window less the layout's side margins: 800 - 2 * 40 = 720. The
    // parts inside take 16 + 636 + 1 + 16 + 20 + 16 = 705, and the stretch takes the other 15.
    inputPath->setFixedSize(720, 36);
    auto *inputLayout = new QHBoxLayout(inputPath);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->setSpacing(0);
    inputLayout->addSpacing(16);
    m_pathEdit = new QLineEdit(inputPath);
    m_pathEdit->setObjectName(QStringLiteral("installPathEdit"));
    m_pathEdit->setFixedSize(636, 20);
    m_pathEdit->setFont(qCommon::robotoFont(14));
    // The user cannot type here, so the text changes only through setPathText. That keeps it equal
    // to m_pathText, which installDirectory returns.
    m_pathEdit->setReadOnly(true);
    inputLayout->addWidget(m_pathEdit);
    inputLayout->addStretch();
    inputLayout->addWidget(lineWidget(inputPath));
    inputLayout->addSpacing(16);
    auto *selectBtn = new PushButton(inputPath);
    selectBtn->setObjectName(QStringLiteral("selectInstallPathBtn"));
    selectBtn->setFixedSize(20, 20);
    connect(selectBtn, &PushButton::clicked, selectBtn, [this] { onSelectInstallPath(); }, Qt::DirectConnection);
    inputLayout->addWidget(selectBtn);
    inputLayout->addSpacing(16);
    layout->addWidget(inputPath);
    return panel;
}

QWidget *InstallWidget::createFinishPage()
{
    auto *page = new QWidget;
    QWidget *bottom = nullptr;
    QVBoxLayout *layout = pageWithBottom(page, QMargins(40, 32, 40, 36), &bottom);
    PushButton *startBtn = bigButton(uiText("Run Now"), 240, 18, bottom, "startBtn");
    connect(startBtn, &PushButton::clicked, this, [this] { onRunNowClicked(); });
    layout->addWidget(startBtn, 0, Qt::AlignHCenter);
    return page;
}

// Fills %1 and %2 with the first link's address and text, %3 and %4 with the second's. The second
// link needs both a web address and a text; if either is missing, its anchor is cut out of the
// template.
QString InstallWidget::fillAgreements(const QString &agreementTemplate, const QString &text1, const QString &href1,
                                      QString text2, QString href2)
{
    // A first address that is not a web address becomes empty, but its text is still shown.
    const QString address1 = isWebAddress(href1) ? href1 : QString();
    if (!isWebAddress(href2)) {
        text2.clear();
        href2.clear();
    }
    if (!text2.isEmpty() && !href2.isEmpty())
        return agreementTemplate.arg(address1, text1, href2, text2);  // one pass: "%2F" in a URL stays
    if (!agreementTemplate.contains(QLatin1String("%3")))
        return agreementTemplate.arg(address1, text1);
    // A two-link template without its second link: drop that anchor and the text that
    // joins it to the first, so no placeholder and no empty link is shown.
    QString text = agreementTemplate;
    // Finds the cut around %3. In '<a href="%1">%2</a> and <a href="%3">%4</a>.' the placeholder
    // is at 33, its anchor starts at 24, the first closing tag is at 15 and the second at 39.
    const int secondHref = text.indexOf(QLatin1String("%3"));
    const int secondAnchor = text.lastIndexOf(kAgreementLink, secondHref);
    const int firstAnchorEnd = text.lastIndexOf(QLatin1String("</a>"), secondAnchor);
    const int secondAnchorEnd = text.indexOf(QLatin1String("</a>"), secondHref);
    // Without a complete anchor around %3 nothing is cut, and only the bare placeholders are
    // removed below.
    if (secondAnchor >= 0 && secondAnchorEnd > secondAnchor) {
        // The 4 is the length of "</a>". In the example the cut starts at 15 + 4 = 19 and takes 39
        // + 4 - 19 = 24 characters, which leaves the first link and the full stop.
        const int from = firstAnchorEnd >= 0 ? firstAnchorEnd + 4 : secondAnchor;
        text.remove(from, secondAnchorEnd + 4 - from);
    }
    // Must come before arg: an address may itself contain "%3D", and removing "%3" afterwards
    // would damage it.
    text.replace(QLatin1String("%3"), QString()).replace(QLatin1String("%4"), QString());
    return text.arg(address1, text1);
}

// The link texts and addresses come from the translated texts, so they can differ by language.
// Both the home page and the agreement prompt of onInstallClicked are filled here.
QString InstallWidget::setupAgreements(const QString &agreementTemplate)
{
    return fillAgreements(agreementTemplate, uiText("Agreements 1"), uiText("Agreements Href 1"),
                          uiText("Agreements 2"), uiText("Agreements Href 2"));
}

// The signal carries only the address, so the visible link text is looked up in the shown HTML for
// the report.
void InstallWidget::onAgreementLinkClicked(const QString &agreementText, const QUrl &url)
{
    const QString urlText = url.toString();
    // The address is escaped because characters such as "." and "?" have a meaning in the pattern.
    // The lazy group stops at the first closing tag and so does not run into a second link.
    const QRegularExpression anchor(
        QStringLiteral("<a[^>]*href\\s*=\\s*[\"']%1[\"'][^>]*>(.*?)</a>").arg(QRegularExpression::escape(urlText)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = anchor.match(agreementText);
    // The address itself is reported when no anchor matches, for example because QUrl writes it
    // differently from the HTML. The link is opened in either case.
    const QString linkName = match.hasMatch() && !match.captured(1).isEmpty() ? match.captured(1) : urlText;
    tallyhub::ins().reportUI(report::kInstall, report::kHomePage, tallyhub::Click, QStringLiteral("protocolbutton"),
                             linkName, QString(), -1);
    QDesktopServices::openUrl(url);
}

// The button has already toggled when clicked arrives, so "1" means that the agreement is now
// accepted.
void InstallWidget::onAgreementCheckClicked()
{
    tallyhub::ins().reportUI(report::kInstall, report::kHomePage, tallyhub::Click, QStringLiteral("protocolcheckbox"),
                             m_checkedBtn->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), QString(), -1);
}

void InstallWidget::onCustomInstallClicked(QVBoxLayout *lowerLayout)
{
    // Opening and closing the panel are both reported with "1"; the new state is not part of the
    // report.
    tallyhub::ins().reportUI(report::kInstall, report::kHomePage, tallyhub::Click, QStringLiteral("diypathbutton"),
                             QStringLiteral("1"), QString(), -1);
    updateCustomPathPanel(lowerLayout);
}

// Derives the arrow, the panel, the window height and the bottom margin from the button's checked
// state, so they cannot drift apart. Calling it twice changes nothing more, and code that sets the
// button itself must call it.
void InstallWidget::updateCustomPathPanel(QVBoxLayout *lowerLayout)
{
    const bool checked = m_customInstallBtn->isChecked();
    qWidget::setStyleProperty(m_arrowLabel, "btnCkecked", checked);
    m_customPathPanel->setVisible(checked);
    // The 96 extra pixels are the panel's 8 + 20 + 12 + 36 = 76 and the 20 by which the bottom
    // margin grows.
    setContentFixedSize(800, checked ? 596 : 500);
    lowerLayout->setContentsMargins(40, 24, 40, checked ? 36 : 16);
}

void InstallWidget::onContactSupportClicked()
{
    reportPageClick(QStringLiteral("customerbutton"));
    QString url;
    {
        // The script may set the address from another thread, so it is copied under the lock and
        // opened after the lock is released.
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        url = m_customerServiceUrl;
    }
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// The one place that changes the editor, and GUI thread only. The lock covers just the cached
// copy, which other threads read through installDirectory.
void InstallWidget::setPathText(const QString &text)
{
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        m_pathText = text;
    }
    m_pathEdit->setText(text);
}

void InstallWidget::showProgress(int percent)
{
    // Values outside 0 to 100 are ignored, and the bar stays where it was.
    if (percent < 0 || percent > 100)
        return;
    m_progressBar->setValue(percent);
}

// Page operations -------------------------------------------------------------------------

void InstallWidget::setInstanceMutexName(const WideString &name)
{
    // Only stored: onInstallClicked reads it at the click, so it has to be set before then to take
    // part in the running check.
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_instanceMutexName = wstringToQString(name);
}

void InstallWidget::setInstallFolderName(const WideString &name)
{
    // Takes effect at the next choice of a directory; a path already shown is not changed.
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_installFolderName = wstringToQString(name);
}

void InstallWidget::setLauncherExeName(const WideString &name)
{
    // Read at the click on "Install Now", where it is used to look for an existing installation in
    // the chosen path.
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_launcherExeName = wstringToQString(name);
}

void InstallWidget::setCustomerServiceUrl(const WideString &url)
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_customerServiceUrl = wstringToQString(url);
}

void InstallWidget::setRequiredSpace(std::int32_t kibibytes)
{
    // Stored before the check, which reads it on the GUI thread. checkDiskSpace loads it without
    // m_valuesMutex.
    m_requiredSpace = kibibytes;
    // Once the loop has ended only the value is kept.
    m_gui->runBlocking([this] { checkDiskSpace(); });
}

// Shows the script's directory as given; unlike onSelectInstallPath it neither checks the
// characters nor adds the folder name.
void InstallWidget::setInstallDirectory(const WideString &directory)
{
    const QString text = wstringToQString(directory);
    // The text is captured by value: if the loop ends while the caller waits, the caller returns,
    // and the queued function must not refer to its variables.
    const bool shown = m_gui->runBlocking([this, text] {
        setPathText(text);
        checkDiskSpace();
    });
    // The editor can no longer be reached, so only the cached text is updated and installDirectory
    // still gives the new path.
    if (!shown) {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        m_pathText = text;
    }
}

WideString InstallWidget::installDirectory()
{
    // The cached text is the editor's: every change goes through setPathText on the GUI
    // thread, so it answers the same without a trip there (and after the loop has ended).
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    // Converted while the lock is held, so that no other thread replaces the text during the copy.
    return qStringToWString(m_pathText);
}

void InstallWidget::setInstallStepDescription(const WideString &, std::int32_t percent)
{
    // Queued without waiting, so drawing does not slow the reporting thread. The description is
    // not used, and a report after the loop's end is dropped.
    m_gui->post([this, percent] { showProgress(percent); });
}

void InstallWidget::extractFilesFinished()
{
    // Uses the same queue as the progress reports, so those posted earlier by the same thread are
    // shown before the page changes.
    m_gui->post([this] { onExtractFilesFinished(); });
}

void InstallWidget::installErrorBox()
{
    // The caller does not wait: its thread goes on while the prompt is still open.
    m_gui->post([this] { showInstallErrorBox(); });
}

} // namespace setupface
