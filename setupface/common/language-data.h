#pragma once
// The plug-in's interface languages: the user's interface language mapped to one of twelve,
// its translation catalogue and the name telemetry gets. Not the launcher's LanguageData.

#include <QObject>
#include <QString>

class LanguageData
{
    Q_GADGET

public:
    enum Type { zh_cn = 0, zh_tw, jp, ko, en, de_de, fr_fr, th_th, es_la, pt_br, it_it, id_id };
    Q_ENUM(Type)

    // The type of the user's interface language.
    static Type detectSystemLanguage();
    // The type of a locale name ("zh-CN", "pt_BR"); anything unknown gives en.
    static Type typeFromLocaleName(const QString &localeName);
    // The user's interface locale name ("" when the system names none).
    static QString systemLocaleName();
    // ":/tr/qm/<catalogue>.qm"; zh_cn depends on the mainland flag.
    static QString qmFileSetup(Type type);
    // The enumeration key with "_" turned into "-" ("pt-br"); "" for an unknown value.
    static QString languageName(int type);
    static void setMainlandArea(bool mainland);
    static bool isMainlandArea();
};
