#pragma once
// The installer's window: home page (install button, agreement line, install-path panel),
// installing page (progress) and finish page ("Run Now"). The flow behind the buttons is
// in install-flow.cpp, the path choice and the disk-space check in install-path.cpp.

#include "nsis/setup-page-interface.h"
#include "qwidget/popup.h"

#include <QTextBrowser>

#include <atomic>
#include <functional>
#include <mutex>

class PushButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;

namespace setupface {

class GuiLifetime;

// The one-line agreement text: it never scrolls.
class AgreementsTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    using QTextBrowser::QTextBrowser;

protected:
    bool event(QEvent *event) override;
};

class InstallWidget : public qWidget::PopupWidget, public SetupPageInterface
{
    Q_OBJECT

public:
    enum Page { HomePage = 0, InstallingPage = 1, FinishPage = 2 };

    // Asks the user for a directory (the window as parent); "" when cancelled.
    using DirectoryPicker = std::function<QString(QWidget *parent)>;
    // Free bytes available to the user on the volume of a path; false when unknown.
    using FreeSpaceProvider = std::function<bool(const QString &path, quint64 *freeBytes)>;

    explicit InstallWidget(const QString &appUniqueName, QWidget *parent = nullptr);
    ~InstallWidget() override;

    // SetupPageInterface
    void setInstanceMutexName(const WideString &name) override;
    void setInstallFolderName(const WideString &name) override;
    void setLauncherExeName(const WideString &name) override;
    void setRequiredSpace(std::int32_t kibibytes) override;
    void setInstallDirectory(const WideString &directory) override;
    WideString installDirectory() override;
    void setInstallStepDescription(const WideString &text, std::int32_t percent) override;
    void setCustomerServiceUrl(const WideString &url) override;
    bool isCreateDesktopShortcutEnabled() override { return true; }
    bool isAutoStartupOnBootEnabled() override { return false; }
    bool isAutoStartupOnFinished() override { return m_runNow.load(); }
    void extractFilesFinished() override;
    void installErrorBox() override;

    // Test seams; the defaults are the folder dialog and the volume of the path.
    void setDirectoryPicker(DirectoryPicker picker) { m_picker = std::move(picker); }
    void setFreeSpaceProvider(FreeSpaceProvider provider) { m_freeSpace = std::move(provider); }

    // The agreement template with the catalogue's links filled in.
    static QString setupAgreements(const QString &agreementTemplate);
    // The same from given texts: an address without http(s) is not offered as a link; a
    // dropped second link takes its connecting text with it.
    static QString fillAgreements(const QString &agreementTemplate, const QString &text1, const QString &href1,
                                  QString text2, QString href2);
    static QString formatSize(qint64 bytes);

    // Refreshes the space labels; true when the volume of the path has enough free space.
    bool checkDiskSpace();
    int currentPage() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Layout (install-widget.cpp)
    void initUi();
    QWidget *createHomePage();
    QWidget *createFinishPage();
    QWidget *createCustomPathPanel();
    void onAgreementLinkClicked(const QString &agreementText, const QUrl &url);
    void onAgreementCheckClicked();
    void onCustomInstallClicked(QVBoxLayout *lowerLayout);
    void updateCustomPathPanel(QVBoxLayout *lowerLayout);
    void onContactSupportClicked();
    void setPathText(const QString &text);
    void showProgress(int percent);

    // Flow (install-flow.cpp)
    void startUp();
    void onInstallClicked(QVBoxLayout *lowerLayout);
    void killRunningLauncher(const QString &appUniqueName);
    void onExtractFilesFinished();
    void showInstallErrorBox();
    void onRunNowClicked();
    void onCloseClicked();
    void requestClose();
    void reportPageClick(const QString &element);

    // Path (install-path.cpp)
    void onSelectInstallPath();
    bool freeBytes(const QString &path, quint64 *bytes) const;

    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_arrowLabel = nullptr;
    QLabel *m_requiredSpaceLabel = nullptr;
    QLabel *m_availableSpaceLabel = nullptr;
    QLabel *m_spaceBadge = nullptr;
    QWidget *m_customPathPanel = nullptr;
    PushButton *m_checkedBtn = nullptr;
    PushButton *m_customInstallBtn = nullptr;
    QVBoxLayout *m_lowerLayout = nullptr;

    // Written by the page operations before the window shows, or only stored once the
    // event loop has ended; read on the GUI thread.
    mutable std::mutex m_valuesMutex;
    QString m_instanceMutexName;
    QString m_installFolderName;
    QString m_launcherExeName = QStringLiteral("launcher.exe");
    QString m_customerServiceUrl;
    QString m_pathText;  // the editor's text, kept for callers once the loop has ended
    std::atomic<int> m_requiredSpace{0};
    std::atomic<bool> m_runNow{false};

    QString m_appUniqueName;
    GuiLifetime *m_gui = nullptr;
    DirectoryPicker m_picker;
    FreeSpaceProvider m_freeSpace;
};

} // namespace setupface
