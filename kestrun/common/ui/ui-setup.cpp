/*
 * Sets process-wide Qt defaults through two independent functions, one filling QFont's static
 * substitution table and the other writing environment variables for Qt Multimedia; neither keeps
 * state of its own.
 */
#include "common/ui/ui-setup.h"


#include <QByteArray>
#include <QFont>
#include <QtGlobal>

namespace qCommon {

void installUiFontSubstitutions()
{
    // These keys must match the family names the pages ask for, so the source has to be compiled
    // as UTF-8.
    const QString cjkMedium = QStringLiteral("思源黑体 CN Medium");
    const QString cjkBold = QStringLiteral("思源黑体 CN Bold");
    const QString cjkRegular = QStringLiteral("思源黑体 CN Regular");
    // Order matters: Qt tries substitutes from first to last, so the same weight comes before the
    // general family, and Roboto comes last.
    QFont::insertSubstitutions(cjkMedium, {QStringLiteral("Source Han Sans CN Medium"),
                                           QStringLiteral("Noto Sans CJK SC Medium"),
                                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Roboto")});
    QFont::insertSubstitutions(cjkBold, {QStringLiteral("Source Han Sans CN Bold"),
                                         QStringLiteral("Noto Sans CJK SC Bold"),
                                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Roboto")});
    QFont::insertSubstitutions(cjkRegular, {QStringLiteral("Source Han Sans CN"),
                                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Roboto")});
    QFont::insertSubstitutions(QStringLiteral("Roboto Medium"),
                               {QStringLiteral("Roboto"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Roboto"), {QStringLiteral("Noto Sans CJK SC")});
}

void installMediaSettings()
{
    // Replaces a value set outside, unlike the sink below.
    qputenv("QT_MULTIMEDIA_PREFERRED_PLUGINS", "windowsmediafoundation");
    // Tests for presence, not content, so even a variable set to empty is kept.
    if (!qEnvironmentVariableIsSet("QT_GSTREAMER_PLAYBIN_AUDIOSINK"))
        qputenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK", "fakesink");
}

} // namespace qCommon
