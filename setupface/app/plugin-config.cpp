/*
 * Turns the embedded configuration resource into a JSON object. readPluginConfig loads the bytes
 * and hands them to parsePluginConfig, and both replace the caller's object on failure, so no
 * earlier content survives.
 */
#include "plugin-config.h"

#include "setupface-settings.h"
#include "wirelane.h"

#include <QFile>
#include <QJsonDocument>
#include <QtDebug>

namespace setupface {

bool parsePluginConfig(const QByteArray &content, QJsonObject *document)
{
    QByteArray bytes = content.trimmed();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A plain JSON object opens with a brace, so any other first byte, and empty content too, goes
    // through the decipher step.
    if (!bytes.startsWith('{')) {
        const QString plain = wirelane::outputDataOptimization(QStringLiteral(SETUPFACE_CONFIG_KEY),
                                                               QString::fromLatin1(bytes), 3, false);
        bytes = plain.toUtf8();
    }
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    // Parse errors give a null document, so malformed text and a top-level array both fail here.
    if (!json.isObject()) {
        qWarning() << "the plug-in configuration does not decipher into a document";
        *document = QJsonObject();
        return false;
    }
    *document = json.object();
    return true;
}

bool readPluginConfig(QJsonObject *document)
{
    QFile file(QString::fromLatin1(kConfigResource));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot open the plug-in configuration" << file.errorString();
        *document = QJsonObject();
        return false;
    }
    return parsePluginConfig(file.readAll(), document);
}

} // namespace setupface
