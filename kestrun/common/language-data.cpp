/*
 * Maps interface languages between enum value, code, native name and catalogue, and picks the
 * fitting text out of localised service replies. A value indexes kLanguages directly and its code
 * is derived from the enum key, so table and enumeration must keep the same order. Codes coming in
 * go through fromCode, which ends at English for those it does not know. The supported set and the
 * current language code are globals shared under one mutex.
 */
#include "language-data.h"

#include "common-region.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>

namespace {

// One row of kLanguages: the resource path of the translation and the language's name for itself,
// which nativeName decodes as UTF-8.
struct LanguageInfo
{
    const char *catalogue;
    const char *nativeName;
};

// Indexed by LanguageData::Type. Simplified Chinese picks its catalogue by country.
const LanguageInfo kLanguages[LanguageData::kCount] = {
    {":/qm/zh-cn-en.qm", "中文(简体)"},
    {":/qm/zh-tw.qm", "中文(繁體)"},
    {":/qm/jp.qm", "日本語"},
    {":/qm/ko.qm", "한국어"},
    {":/qm/en.qm", "English"},
    {":/qm/de-de.qm", "Deutsch"},
    {":/qm/fr-fr.qm", "Français"},
    {":/qm/th-th.qm", "ภาษาไทย"},
    {":/qm/es-la.qm", "Español"},
    {":/qm/pt-br.qm", "Português"},
    {":/qm/it-it.qm", "Italiano"},
    {":/qm/id-id.qm", "Indonesia"},
};

bool inRange(int type)
{
    return type >= 0 && type < LanguageData::kCount;
}

// Guards the two variables below. It is not recursive, so a function holding it must not call
// another that locks; languageList takes it anew, through isSupported, for each type.
QMutex g_mutex;
QList<LanguageData::Type> g_supported;
QString g_language = QStringLiteral("en");

} // namespace

void LanguageData::setSupportedLanguages(const QStringList &codes)
{
    // Built before the lock is taken. Codes {"zh", "zh-cn", "xx"} give zh_cn and en: the second is
    // a repeat, and the unknown one becomes English.
    QList<Type> supported;
    for (const QString &code : codes) {
        const Type type = fromCode(code);
        if (!supported.contains(type))
            supported.append(type);
    }
    QMutexLocker locker(&g_mutex);
    g_supported = supported;
}

bool LanguageData::isSupported(int type)
{
    QMutexLocker locker(&g_mutex);
    return g_supported.isEmpty() || g_supported.contains(static_cast<Type>(type));
}

QList<LanguageData::Type> LanguageData::supportedLanguages()
{
    QMutexLocker locker(&g_mutex);
    return g_supported;
}

QStringList LanguageData::displayNames()
{
    QStringList names;
    for (const auto &entry : languageList())
        names.append(entry.first);
    return names;
}

QList<QPair<QString, LanguageData::Type>> LanguageData::languageList()
{
    QList<QPair<QString, Type>> list;
    for (int type = 0; type < kCount; ++type) {
        if (isSupported(type))
            list.append({nativeName(type), static_cast<Type>(type)});
    }
    return list;
}

QString LanguageData::nativeName(int type)
{
    return inRange(type) ? QString::fromUtf8(kLanguages[type].nativeName) : QString();
}

QString LanguageData::toCode(int type)
{
    if (!inRange(type))
        return QString();
    const QMetaEnum meta = QMetaEnum::fromType<Type>();
    // The enum keys double as codes: de_de gives "de-de", while jp and en have no underscore and
    // stay as they are. Renaming a key therefore changes the code that is compared and handed out.
    return QString::fromLatin1(meta.valueToKey(type)).replace(QLatin1Char('_'), QLatin1Char('-'));
}

LanguageData::Type LanguageData::fromCode(const QString &code)
{
    // Rows list whole codes, so "de-at" finds de_de, while a regional code missing from its row
    // ends as English.
    static const QList<QPair<QStringList, Type>> table = {
        {{"zh-cn", "zh-hans", "zh"}, zh_cn},
        {{"zh-tw", "zh-hk", "zh-mo", "zh-hant"}, zh_tw},
        {{"ja", "jp", "ja-jp"}, jp},
        {{"ko", "ko-kr"}, ko},
        {{"de", "de-at", "de-ch", "de-de", "de-li", "de-lu"}, de_de},
        {{"fr", "fr-be", "fr-ca", "fr-ch", "fr-fr", "fr-lu", "fr-mc"}, fr_fr},
        {{"th", "th-th"}, th_th},
    };
    for (const auto &row : table) {
        if (row.first.contains(code))
            return row.second;
    }
    // Spanish goes by prefix instead, so "es", "es-es" and "es-mx" all give es_la.
    if (code.startsWith(QLatin1String("es")))
        return es_la;
    static const QList<QPair<QStringList, Type>> rest = {
        {{"pt", "pt-br", "pt-pt"}, pt_br},
        {{"it", "it-ch", "it-it"}, it_it},
        {{"id", "id-id"}, id_id},
    };
    for (const auto &row : rest) {
        if (row.first.contains(code))
            return row.second;
    }
    return en;
}

QString LanguageData::qmFile(int type)
{
    if (!inRange(type))
        return QStringLiteral(":/qm/en.qm");
    // The answer depends on the country code at the time of the call, so for Simplified Chinese it
    // can change once that code is settled.
    if (type == zh_cn && qCommon::isCountryCodeCN())
        return QStringLiteral(":/qm/zh-cn-cn.qm");
    return QString::fromLatin1(kLanguages[type].catalogue);
}

LanguageData::Type LanguageData::systemLanguage()
{
    // Lower case first, because fromCode compares exactly and its rows are in lower case.
    return fromCode(qCommon::localeName().toLower());
}

QString LanguageData::localizedText(const QJsonArray &items)
{
    const QString current = qCommon::currentLanguage();
    // Only remembered while the search goes on, since an element in the current language may still
    // follow.
    QString english;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString lang = item.value(QStringLiteral("lang")).toString();
        if (lang == current)
            return item.value(QStringLiteral("text")).toString();
        if (lang == QLatin1String("en"))
            english = item.value(QStringLiteral("text")).toString();
    }
    return english;
}

QString LanguageData::localizedTextOrdered(const QJsonArray &items)
{
    static const Type order[] = {en, zh_cn, zh_tw, jp, ko, de_de, fr_fr, th_th, es_la, pt_br, it_it, id_id};
    const QString current = qCommon::currentLanguage();
    // One slot per language, indexed by Type. Codes of the same type share a slot and the later
    // text replaces the earlier: "de-at" followed by "de-ch" leaves the second.
    QString texts[kCount];
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString lang = item.value(QStringLiteral("lang")).toString();
        const QString text = item.value(QStringLiteral("text")).toString();
        if (text.isEmpty())
            continue;
        // An exact match of the code returns at once, so the fallback order below matters only
        // when the current language has no text.
        if (lang == current)
            return text;
        texts[fromCode(lang)] = text;
    }
    for (const Type type : order) {
        if (!texts[type].isEmpty())
            return texts[type];
    }
    return QString();
}

QString LanguageData::mainLogo()
{
    // The area is asked before the country: in the CN area the country code plays no part.
    // Elsewhere, countries without a logo of their own get the English one.
    if (qCommon::isAreaCN())
        return QStringLiteral("qrc:/img/image/main_logo_simple.png");
    const QString country = qCommon::countryCode();
    if (country == QLatin1String("TW") || country == QLatin1String("HK") || country == QLatin1String("MO"))
        return QStringLiteral("qrc:/img/image/main_logo_tw.png");
    if (country == QLatin1String("JP"))
        return QStringLiteral("qrc:/img/image/main_logo_jp.png");
    if (country == QLatin1String("KR"))
        return QStringLiteral("qrc:/img/image/main_logo_ko.png");
    return QStringLiteral("qrc:/img/image/main_logo_en.png");
}

namespace qCommon {

QString currentLanguage()
{
    QMutexLocker locker(&g_mutex);
    return g_language;
}

// Stored as given. The text pickers compare it exactly with "lang", so it should have the form
// toCode returns.
void setCurrentLanguage(const QString &code)
{
    QMutexLocker locker(&g_mutex);
    g_language = code;
}

} // namespace qCommon
