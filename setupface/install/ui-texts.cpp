#include "install/ui-texts.h"

#include <QCoreApplication>
#include <QHash>

namespace setupface {

namespace {

const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> texts = {
        {"Contact Support", "Contact Support"},
        {"Install Now", "Install Now"},
        {"Install Agreements",
         "I have read and agree to the terms and conditions of "
         "<a href=\"%1\" style=\"text-decoration:none; color:#5EACF4;\">%2</a> &amp; "
         "<a href=\"%3\" style=\"text-decoration:none; color:#5EACF4;\">%4</a>"},
        {"Agreements 1", "User Agreement"},
        {"Agreements 2", "Privacy Policy"},
        {"Agreements Href 1", "https://www.lumivale.example/en/agreement"},
        {"Agreements Href 2", "https://www.lumivale.example/en/privacy"},
        {"Custom Installation", "Custom Installation"},
        {"Install Path Select", "Select Installation Path"},
        {"Insufficient Space Tips", "Insufficient Space"},
        {"Required Space", "Required Space"},
        {"Available Space", "Available Space"},
        {"Install Waiting", "Installing..."},
        {"Run Now", "Run Now"},
        {"Exe Is Running", "The launcher is currently running. Do you want to force quit and install?"},
        {"Launcher Already Installed",
         "Launcher detected as already installed, do you want to continue installation?"},
        {"Install Insufficient Space", "Insufficient space, please change the installation path."},
        {"File Write Failed", "File write failed, please retry or contact customer service."},
        {"Installing Notice", "The launcher is installing, do you want to exit?"},
        {"Installing Continue", "Continue"},
        {"Installing Exit", "Exit"},
        {"Not Install", "Don't Install"},
        {"Agree", "Agree"},
        {"Disagree", "Disagree"},
        {"OK", "OK"},
        {"Cancel", "Cancel"},
        {"Prompt Agreements Notice",
         "Please read and agree to the following terms.<br/>"
         "<a href=\"%1\" style=\"text-decoration:none; color:#5EACF4;\">%2</a><br/>"
         "<a href=\"%3\" style=\"text-decoration:none; color:#5EACF4;\">%4</a>"},
        {"Game Directory Exist Special Char",
         "The selected path contains characters that cannot be used. Please choose another directory."},
        {"Uninstall Text 1", "Are you sure you want to uninstall Lumivale?"},
        {"Uninstall", "Uninstall"},
        {"Proposal", "Suggestions & Feedback"},
        {"Uninstalling", "Uninstalling..."},
        {"Uninstall Finish", "Uninstalled"},
        {"Uninstall Text 2", "Farewell, traveller. We hope to meet you again in the world of Lumivale."},
        {"The Game Will Not Run After Uninstallation",
         "The game will not run after uninstallation, do you want to continue?"},
        {"Game Is Running Close And Try Again", "Please exit the game first and try again."},
    };
    return texts;
}

} // namespace

QString uiText(const char *source)
{
    const QString translated = QCoreApplication::translate("ui", source);
    const QString sourceText = QString::fromUtf8(source);
    if (translated != sourceText)
        return translated;
    return englishTexts().value(sourceText, sourceText);
}

} // namespace setupface
