#pragma once
// The uninstaller's window: confirmation (home), progress while the script removes files,
// and the farewell page. The version directories of the launcher root are found once the
// install directory is set and are removed through the page operations.

#include "nsis/setup-page-interface.h"
#include "qwidget/popup.h"

#include <QStringList>

#include <mutex>

class QProgressBar;
class QStackedWidget;
class PushButton;

namespace setupface {

class GuiLifetime;

class UninstallWidget : public qWidget::PopupWidget, public SetupPageInterface
{
    Q_OBJECT

public:
    enum Page { HomePage = 0, UninstallingPage = 1, FinishPage = 2 };

    explicit UninstallWidget(QWidget *parent = nullptr);
    ~UninstallWidget() override;

    // SetupPageInterface
    void setInstallDirectory(const WideString &directory) override;
    void removeFile(const WideString &name) override;
    void removeFolders() override;
    void setUnInstallStepDescription(std::int32_t percent) override;
    void unInstallFinished() override;
    void setGameDirectory(const WideString &directory) override;

    QStringList versionDirectories() const;
    int currentPage() const;

private:
    QWidget *createHomePage();
    QWidget *createFinishPage();
    void listVersionDirectories();
    void onUninstallClicked();
    void requestClose();
    void onFinishClicked();
    void quitUninstall();
    void showUnInstallFinished();
    void showProgress(int percent);

    QStackedWidget *m_pages = nullptr;
    QProgressBar *m_progressBar = nullptr;
    PushButton *m_proposalBtn = nullptr;
    QWidget *m_topWidget = nullptr;
    GuiLifetime *m_gui = nullptr;

    // The script may set the directory from its own thread while removal reads the list.
    mutable std::mutex m_mutex;
    QString m_gameDirectory;
    QString m_installDirectory;
    QStringList m_versionDirectories;
};

} // namespace setupface
