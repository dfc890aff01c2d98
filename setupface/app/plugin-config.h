#pragma once
// The plug-in's configuration resource ":/common/common.json", enciphered at build time
// with the plug-in's configuration key (a build setting).

#include <QJsonObject>
#include <QString>

namespace setupface {

constexpr const char kConfigResource[] = ":/common/common.json";

// The deciphered document; false (and an empty object) when the resource is missing or
// does not decipher into a JSON object.
bool readPluginConfig(QJsonObject *document);
// Deciphers a document enciphered with the plug-in's key (also accepts a plain document,
// which the build never embeds but a developer may).
bool parsePluginConfig(const QByteArray &content, QJsonObject *document);

} // namespace setupface
