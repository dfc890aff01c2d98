#pragma once

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

// The twelve interface languages: codes, catalogues, native names, the languages this
// channel offers, and the pickers of localised service texts.
class LanguageData
{
    Q_GADGET
public:
    // The code of a value is its key with "_" replaced by "-".
    enum Type { zh_cn, zh_tw, jp, ko, en, de_de, fr_fr, th_th, es_la, pt_br, it_it, id_id };
    Q_ENUM(Type)

    static constexpr int kCount = id_id + 1;

    // Replaces the supported set with the languages of these codes (repeats dropped).
    static void setSupportedLanguages(const QStringList &codes);
    // True when the supported set is empty (every language) or holds `type`.
    static bool isSupported(int type);
    static QList<Type> supportedLanguages();

    static QStringList displayNames();
    // (native name, value) of the supported languages, in enumeration order.
    static QList<QPair<QString, Type>> languageList();

    static QString nativeName(int type);
    // Empty for a value outside the enumeration.
    static QString toCode(int type);
    // Exact, case-sensitive; anything unknown is English.
    static Type fromCode(const QString &code);
    // The catalogue resource; Simplified Chinese has one for the mainland country code.
    static QString qmFile(int type);
    static Type systemLanguage();

    // The "text" of the element whose "lang" is the current language, else the last
    // English one, else empty.
    static QString localizedText(const QJsonArray &items);
    // The current language's non-empty text, else the first non-empty text in the order
    // en, zh-cn, zh-tw, jp, ko, de-de, fr-fr, th-th, es-la, pt-br, it-it, id-id.
    static QString localizedTextOrdered(const QJsonArray &items);

    // The main logo of the player's region.
    static QString mainLogo();
};

namespace qCommon {

// The interface language code of this run; "en" until the language step has run.
QString currentLanguage();
void setCurrentLanguage(const QString &code);

} // namespace qCommon
