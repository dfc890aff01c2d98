// The main window's test-account login. An edition configured with a whitelist role id
// above 0 asks for a test account before the launcher can be used: the login panel calls
// onloginClicked, the title bar's "Log Out" calls onlogoutClicked, and every press of the
// game button that starts work has the service confirm the account first.
//
// The password and the token go to the service only: they are never logged, shown or
// written anywhere, and the accepted account (LoginInfo) lives in memory only.

#include "view/main-view.h"

#include "common/config/app-config.h"
#include "common/request/http-helper.h"
#include "common/request/request-result.h"
#include "common/ui/qml-utils.h"
#include "dialog/prompt-dialog.h"

#include <wirelane.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int kToastMs = 2000;

int whitelistRoleId()
{
    return qCommon::AppConfig::instance()->appCoreData().whitelistRoleId;
}

void showToast(const QString &text)
{
    QMLCppUtils::instance()->showToast(text, kToastMs);
}

// The role id of an answer, read as an integer: a whole JSON number. A text ("7") or a
// fraction is no role id, so such an answer is refused like one without a role.
std::optional<int> roleIdOf(const QJsonObject &data)
{
    const QJsonValue value = data.value(QStringLiteral("roleid"));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// An identifier of the answer as text: a text stays as it is, a whole number becomes its
// decimal text (through a 64-bit integer, so 1234567890123 stays exact instead of
// "1.23457e+12"); anything else is empty.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        constexpr double kLimit = 9007199254740992.0;   // 2^53: beyond it a double is no longer exact
        if (std::floor(number) == number && std::fabs(number) <= kLimit)
            return QString::number(static_cast<qint64>(number));
    }
    return QString();
}

// The toast of an answer that is no envelope the login can use.
QString malformedAnswerText()
{
    return QStringLiteral("[%1] %2").arg(RequestResult::kDataFormatError).arg(QStringLiteral("Data format error"));
}

} // namespace

// --- login state ------------------------------------------------------------------------

void MainView::onLoginStatus()
{
    // A logout or a refusal drops the account held in memory; the title bar shows the
    // account of the record (none, or the one just accepted).
    if (m_loginStatus == LoginStatus::Type::NotLoggedIn)
        qCommon::AppConfig::instance()->setLoginInfo(LoginInfo());
    setLoginAccount(qCommon::AppConfig::instance()->loginInfo().account);
}

// --- login and logout -------------------------------------------------------------------

void MainView::onloginClicked(QString account, QString password)
{
    if (m_loginStatus == LoginStatus::Type::LoggingIn) {
        qWarning() << "onloginClicked repeat!";
        return;
    }
    setLoginStatus(LoginStatus::Type::LoggingIn);
    qInfo() << "test-account login requested for" << account;

    qRequest::login(account, password, this, [this, account](int code, QByteArray body) {
        const RequestResult result(code, body);
        if (!result.isOk()) {
            qWarning() << "test-account login failed:" << result.code() << result.info();
            setLoginStatus(LoginStatus::Type::NotLoggedIn);
            showToast(result.errorText());
            return;
        }
        const QJsonObject data = result.data().toObject();
        const std::optional<int> role = roleIdOf(data);
        const int wanted = whitelistRoleId();
        if (!role || (*role != wanted && wanted != -1)) {
            qWarning() << "test-account login refused: role" << (role ? QString::number(*role) : QStringLiteral("none"))
                       << "wanted" << wanted;
            setLoginStatus(LoginStatus::Type::NotLoggedIn);
            showToast(QCoreApplication::translate("ui", "You Do Not Currently Have Test Access"));
            return;
        }
        LoginInfo login;
        login.nid = idText(data.value(QStringLiteral("nid")));
        login.token = idText(data.value(QStringLiteral("token")));
        login.account = account;
        if (login.nid.isEmpty() || login.token.isEmpty()) {
            // Without both the account could never be confirmed at a press.
            qWarning() << "test-account login answer without nid or token; refused";
            setLoginStatus(LoginStatus::Type::NotLoggedIn);
            showToast(malformedAnswerText());
            return;
        }
        qInfo() << "test-account login accepted for" << account << "role" << *role;
        showToast(QCoreApplication::translate("ui", "Login Successful"));
        qCommon::AppConfig::instance()->setLoginInfo(login);
        setLoginStatus(LoginStatus::Type::LoggedIn);
    });
}

void MainView::onlogoutClicked()
{
    auto *prompt = new PromptDialog(this);
    prompt->setContent(QCoreApplication::translate("ui", "Are You Sure You Want To Log Out"));
    prompt->setButtons(QCoreApplication::translate("ui", "Log Out"), QCoreApplication::translate("ui", "Cancel"));
    prompt->exec(this, [this](bool accepted) {
        if (!accepted)
            return;
        qInfo() << "test account logged out";
        setLoginStatus(LoginStatus::Type::NotLoggedIn);
    });
}

// --- the press check --------------------------------------------------------------------

void MainView::verifyLoginThenAct(GameBtn::Status status)
{
    const LoginInfo login = qCommon::AppConfig::instance()->loginInfo();
    if (login.nid.isEmpty() || login.token.isEmpty()) {
        qWarning() << "nid or token is empty!";
        return;
    }
    if (loginVerifyInFlight) {
        qWarning() << "the test account is being confirmed; press dropped:" << status;
        return;
    }
    loginVerifyInFlight = true;
    const int wanted = whitelistRoleId();   // as at the press

    qRequest::loginVerify(login.nid, login.token, this, [this, status, wanted, nid = login.nid](int code, QByteArray body) {
        loginVerifyInFlight = false;
        // A logout (and maybe another login) while the service answered: the answer is
        // about an account that is no longer the player's.
        if (m_loginStatus != LoginStatus::Type::LoggedIn || qCommon::AppConfig::instance()->loginInfo().nid != nid) {
            qInfo() << "the test account changed while it was confirmed; press dropped:" << status;
            return;
        }
        const RequestResult result(code, body);
        if (!result.isOk()) {
            qWarning() << "test-account confirmation failed:" << code << result.code() << result.info();
            // The service answered and refused the token: the login is over. A failed
            // exchange (network, time-out, a reply that is no envelope) keeps the account.
            if (code == wirelane::CodeSuccess && result.code() != RequestResult::kDataFormatError)
                setLoginStatus(LoginStatus::Type::NotLoggedIn);
            showToast(result.errorText());
            return;
        }
        const std::optional<int> role = roleIdOf(result.data().toObject());
        if (!role || *role != wanted) {
            qWarning() << "test-account confirmation refused: role"
                       << (role ? QString::number(*role) : QStringLiteral("none")) << "wanted" << wanted;
            setLoginStatus(LoginStatus::Type::NotLoggedIn);
            showToast(QCoreApplication::translate("ui", "You Do Not Currently Have Test Access"));
            return;
        }
        actOnPress(status);
    });
}
