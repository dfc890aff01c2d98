/*
 * Maps a locale name to a language type, and a type to a catalogue path or a dashed name.
 * detectSystemLanguage feeds the system's locale name into typeFromLocaleName, and qmFileSetup
 * turns the resulting type into a resource path. The shared mainland flag affects only the
 * simplified Chinese catalogue, so it must be set before that path is asked for.
 */
#include "language-data.h"

#include <platform/system-info.h>

#include <QMetaEnum>

#include <atomic>

namespace {

// Starts as true, so zh_cn gives "zh-cn-cn" until setMainlandArea says otherwise. Being atomic, it
// can be read and set from different threads without a lock.
std::atomic<bool> g_mainland{true};

struct LocaleRule
{
    std::initializer_list<const char *> names;
    LanguageData::Type type;
};

} // namespace

QString LanguageData::systemLocaleName() { return QString::fromStdString(platform::userDefaultLocaleName()); }

LanguageData::Type LanguageData::detectSystemLanguage()
{
    QString name = systemLocaleName();
    if (name.isEmpty())
        name = QStringLiteral("en");  // no interface language known
    return typeFromLocaleName(name);
}

LanguageData::Type LanguageData::typeFromLocaleName(const QString &localeName)
{
    // Separators and case are dropped so that "de-DE" and "de_de" both become "dede". The tables
    // compare whole keys, so a region that is not listed does not fall back to its language:
    // "nl-NL" becomes "nlnl" and ends as en.
    QString key = localeName;
    key.remove(QLatin1Char('-'));
    key.remove(QLatin1Char('_'));
    key = key.toLower();

    // The order decides; only "es" is a prefix rule.
    static const LocaleRule rules[] = {
        {{"zhcn", "zhhans", "zh"}, zh_cn},
        {{"zhtw", "zhhk", "zhmo", "zhhant"}, zh_tw},
        {{"ja", "jajp"}, jp},
        {{"ko", "kokr"}, ko},
        {{"de", "deat", "dech", "dede", "deli", "delu"}, de_de},
        {{"fr", "frbe", "frca", "frch", "frfr", "frlu", "frmc"}, fr_fr},
        {{"th", "thth"}, th_th},
    };
    for (const LocaleRule &rule : rules) {
        for (const char *name : rule.names) {
            if (key == QLatin1String(name))
                return rule.type;
        }
    }
    // Any region matches here: "es-MX" becomes "esmx" and gives es_la.
    if (key.startsWith(QLatin1String("es")))
        return es_la;
    static const LocaleRule laterRules[] = {
        {{"pt", "ptbr", "ptpt"}, pt_br},
        {{"it", "itch", "itit"}, it_it},
        {{"id", "idid"}, id_id},
    };
    for (const LocaleRule &rule : laterRules) {
        for (const char *name : rule.names) {
            if (key == QLatin1String(name))
                return rule.type;
        }
    }
    return en;
}

QString LanguageData::qmFileSetup(Type type)
{
    // The preset name covers en and any value without a case.
    const char *name = "en";
    switch (type) {
    case zh_cn: name = g_mainland ? "zh-cn-cn" : "zh-cn-en"; break;
    case zh_tw: name = "zh-tw"; break;
    case jp: name = "jp"; break;
    case ko: name = "ko"; break;
    case de_de: name = "de-de"; break;
    case fr_fr: name = "fr-fr"; break;
    case th_th: name = "th-th"; break;
    case es_la: name = "es-la"; break;
    case pt_br: name = "pt-br"; break;
    case it_it: name = "it-it"; break;
    case id_id: name = "id-id"; break;
    case en: break;
    }
    return QStringLiteral(":/tr/qm/%1.qm").arg(QLatin1String(name));
}

QString LanguageData::languageName(int type)
{
    // valueToKey returns null for a number that is no enumerator, which gives an empty string;
    // de_de gives "de-de".
    const char *key = QMetaEnum::fromType<Type>().valueToKey(type);
    return key ? QString::fromLatin1(key).replace(QLatin1Char('_'), QLatin1Char('-')) : QString();
}

void LanguageData::setMainlandArea(bool mainland) { g_mainland = mainland; }
bool LanguageData::isMainlandArea() { return g_mainland; }
