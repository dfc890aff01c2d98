// Registers the install and uninstall windows with the plug-in's application when the
// module loads, so that ShowSetupUI and ShowUninstallUI open them.

#include "app/plugin-application.h"
#include "common/qcommon.h"
#include "install/install-widget.h"
#include "qwidget/prompt-fonts.h"
#include "qwidget/style-property.h"
#include "uninstall/uninstall-widget.h"

namespace setupface {

namespace {

class WindowFactory : public PageFactory
{
public:
    QWidget *createInstallPage(const QString &uniqueName, SetupPageInterface **page) override
    {
        auto *window = new InstallWidget(uniqueName);
        *page = window;
        return window;
    }

    QWidget *createUninstallPage(SetupPageInterface **page) override
    {
        auto *window = new UninstallWidget;
        *page = window;
        return window;
    }
};

struct Registrar
{
    Registrar()
    {
        // The style sheet and its pictures live in the toolkit's resource, which a static
        // library does not register by itself; the application reads the sheet later.
        qWidget::initResources();
        // The prompts draw their titles, texts and buttons with the plug-in's fonts.
        qWidget::setPromptFonts({qCommon::boldFont, qCommon::mediumFont, qCommon::regularFont});
        static WindowFactory factory;
        setPageFactory(&factory);
    }
};

const Registrar registrar;

} // namespace

} // namespace setupface
