/*
 * Decides the interface language at start-up and makes it known to the rest of the program. In the
 * CN area the answer is fixed; elsewhere LanguageDetection sends two requests in turn, for the
 * location and then for the offered languages, while settleLanguage waits in a local event loop.
 * Each stage takes one answer, be it a reply or the guard's timeout, and moves m_stage on, so a
 * late or second answer is dropped. Giving up goes through the same final step, so a language
 * comes out either way.
 */
#include "language-settle.h"

#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common-region.h"
#include "common/request/http-helper.h"
#include "language-data.h"
#include "common/request/request-result.h"
#include "common/local-wait.h"

#include <tallyhub.h>
#include <wirelane.h>

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace qCommon {

namespace {

// The network library ends each request after 15 s; this guard only keeps start-up from
// waiting for ever should a reply never come.
constexpr int kGuardMs = 20000;
// The whole wait, on a clock that needs no event: the two stages' guards and a margin.
constexpr int kWaitMs = 2 * kGuardMs + 5000;

// The receiver of the two detection requests. It lives on the stack of settleLanguage, so
// no reply can reach it once the decision is made.
class LanguageDetection : public QObject
{
public:
    // Only moves forward: onLocation acts in Locating alone, onLanguages in ReadingLanguages
    // alone.
    enum Stage { Locating, ReadingLanguages, Done };

    explicit LanguageDetection(QEventLoop *loop) : m_loop(loop)
    {
        m_guard.setSingleShot(true);
        m_guard.setInterval(kGuardMs);
        // A timeout is fed in as a reply with CodeTimeout and an empty body, so silence and an
        // answer take the same path.
        QObject::connect(&m_guard, &QTimer::timeout, this, [this] {
            qWarning() << "language detection: no reply in time, stage" << m_stage;
            if (m_stage == Locating)
                onLocation(wirelane::CodeTimeout, QByteArray());
            else if (m_stage == ReadingLanguages)
                onLanguages(wirelane::CodeTimeout, QByteArray());
        });
    }

    void start()
    {
        m_guard.start();
        qRequest::locateIp(this, [this](int code, QByteArray body) { onLocation(code, body); });
    }

    bool isDone() const { return m_stage == Done; }

    // Decides without the answers still missing, as if they had not come in time, and
    // asks nothing more: the application is ending, or the wait outlived its guards.
    void decideWithoutAnswer()
    {
        if (m_stage == Done)
            return;
        // onLanguages ignores a call in any other stage, so the stage is set by hand. If the
        // location was still awaited, onLocation is skipped: the country code stays as it was and
        // no second request goes out.
        m_stage = ReadingLanguages;
        onLanguages(wirelane::CodeTimeout, QByteArray());
    }
    QString language() const { return m_language; }

private:
    void onLocation(int code, const QByteArray &body)
    {
        if (m_stage != Locating)
            return;
        m_stage = ReadingLanguages;

        // Stands when the request fails or the reply names no country.
        QString country = QStringLiteral("US");
        const RequestResult result(code, body);
        if (result.isOk()) {
            const QJsonObject location = result.data().toObject().value(QStringLiteral("location")).toObject();
            const QString iso = location.value(QStringLiteral("country_iso_code")).toString().toUpper();
            const QString province = location.value(QStringLiteral("province_code")).toString().toUpper();
            if (!iso.isEmpty())
                country = iso;
            // For these three the province replaces the country: CN with HK is stored as HK, while
            // CN with any other province stays CN.
            if (iso == QLatin1String("CN")
                && (province == QLatin1String("TW") || province == QLatin1String("HK") || province == QLatin1String("MO")))
                country = province;
        } else {
            qWarning() << "locate ip failed:" << result.errorText();
        }

        // This is a copy, so the new country code takes effect only with setAppCoreData below.
        AppCoreData core = AppConfig::instance()->appCoreData();
        core.countryCode = country;
        qInfo() << "save country code:" << country;
        AppConfig::instance()->setAppCoreData(core);

        // Restarts the one guard, so that the second stage has its full 20 s and not what the
        // first left over.
        m_guard.start();
        qRequest::requestResourceEntry(QStringLiteral("Launcher_Lang"), this,
                                       [this](int code, QByteArray body) { onLanguages(code, body); });
    }

    void onLanguages(int code, const QByteArray &body)
    {
        if (m_stage != ReadingLanguages)
            return;
        m_stage = Done;
        m_guard.stop();

        QString defaultLang;
        QStringList langs;
        const RequestResult result(code, body);
        if (result.isOk()) {
            const QJsonArray list = result.data().toObject().value(QStringLiteral("list")).toArray();
            for (const QJsonValue &value : list) {
                const QJsonObject entry = value.toObject();
                const QString entryCode = entry.value(QStringLiteral("entry_code")).toString();
                // strategy_content is JSON held as text inside the JSON reply, hence the second
                // parse. The first Launcher_Lang entry whose content is an object ends the search.
                const QJsonDocument document =
                    QJsonDocument::fromJson(entry.value(QStringLiteral("strategy_content")).toString().toUtf8());
                if (!document.isObject())
                    continue;
                const QJsonObject content = document.object();
                if (entryCode != QLatin1String("Launcher_Lang"))
                    continue;
                defaultLang = content.value(QStringLiteral("default_lang")).toString();
                for (const QJsonValue &lang : content.value(QStringLiteral("langs")).toArray())
                    langs.append(lang.toString());
                if (langs.isEmpty())
                    qWarning() << "langs is empty!";
                if (!langs.contains(defaultLang))
                    qWarning() << "defaultLang not match!";
                break;
            }
        } else {
            qWarning() << "resource entry failed:" << result.errorText();
        }

        // English is appended and the codes already read are kept: langs ["de-de"] with default
        // "fr-fr" becomes ["de-de", "en"] with default "en", so a saved German choice still holds
        // below.
        if (defaultLang.isEmpty() || langs.isEmpty() || !langs.contains(defaultLang)) {
            qWarning() << "lang list error.";
            defaultLang = QStringLiteral("en");
            langs.append(QStringLiteral("en"));
        }
        LanguageData::setSupportedLanguages(langs);

        // A saved 3 is "ko" and holds when langs contains exactly that code; -1, or a language not
        // offered, gives way to the default.
        const int saved = getConfigInt(settings::kPreference, settings::kLanguage);
        const int chosen = saved >= 0 && langs.contains(LanguageData::toCode(saved))
            ? saved : static_cast<int>(LanguageData::fromCode(defaultLang));
        // Going back through the enum value settles on one spelling: a default of "ja" becomes
        // "jp".
        m_language = LanguageData::toCode(chosen);
        setConfigValue(settings::kPreference, settings::kLanguage, chosen);
        // Comes last, when the result is complete. Called from decideWithoutAnswer, it finds the
        // wait already over.
        m_loop->quit();
    }

    QEventLoop *m_loop;
    QTimer m_guard;
    Stage m_stage = Locating;
    QString m_language;
};

} // namespace

QString settleLanguage()
{
    QString language;
    if (isAreaCN()) {
        language = LanguageData::toCode(LanguageData::zh_cn);
        // The set shrinks to this one language, and the next line overwrites whatever choice was
        // saved.
        LanguageData::setSupportedLanguages({language});
        setConfigValue(settings::kPreference, settings::kLanguage, static_cast<int>(LanguageData::zh_cn));
    } else {
        QEventLoop loop;
        // Declared after the loop so that it is destroyed first, while its pointer to the loop is
        // still valid.
        LanguageDetection detection(&loop);
        detection.start();
        const LocalWaitEnd end =
            waitLocally(loop, [&detection] { return detection.isDone(); }, QDeadlineTimer(kWaitMs));
        // After a timeout or a request to quit, detection may hold no language yet; this fills it
        // in before it is read.
        if (end != LocalWaitEnd::Done)
            detection.decideWithoutAnswer();
        language = detection.language();
    }
    setCurrentLanguage(language);
    return language;
}

QString initLanguage()
{
    const QString language = settleLanguage();
    tallyhub::ins().setLanguage(language);
    qInfo() << "save language:" << language;
    qRequest::initConfig();
    return language;
}

} // namespace qCommon
