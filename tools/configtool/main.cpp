// configtool: the operator-side companion of the launcher's enciphered files.
//
//   configtool encipher --key KEY --in PLAIN --out FILE
//   configtool encipher-builtin --launcher-json JSON --in PLAIN --out FILE
//   configtool decipher --key KEY --in FILE
//   configtool read-log (--config PLAIN.json | --key KEY) LOGFILE

#include "build-settings.h"
#include "common/config/config-key.h"
#include "common/log/log-key.h"
#include "wirelane.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

// How many lines of a log are tried for its key before it is taken as not this launcher's.
constexpr int kKeyProbeLines = 64;

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Gives the argument that follows the first occurrence of name: in "encipher --key k" the value of
// --key is "k". An option that is absent or stands last gives an empty string, so callers cannot
// tell a missing value from an empty one.
QString option(const QStringList &args, const QString &name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// Reports a failed open on stderr itself, so callers only turn false into an exit code; content is
// then left untouched. The bytes come as they are, with no line break translation.
bool readFile(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "cannot read " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    *content = file.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Truncate keeps the tail of a longer old file from surviving behind the new content. Writing
    // fewer bytes than asked counts as failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        err() << "cannot write " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    return true;
}

// Takes the bytes by value, so cutting the byte order mark leaves the caller's copy alone. Input
// that does not parse, or is not an object, gives an empty object, and lookups in it then give
// empty strings instead of an error.
QJsonObject parseObject(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QJsonDocument::fromJson(bytes).object();
}

// PLAIN has to be UTF-8 text: fromUtf8 replaces invalid sequences, so other bytes would not come
// back the same. Returns 0, or 1 when reading, enciphering or writing fails.
int encipher(const QString &key, const QString &in, const QString &out)
{
    QByteArray plain;
    if (!readFile(in, &plain))
        return 1;
    // The whole file: a NUL inside is text like any other.
    const QString text = wirelane::inputDataOptimization(key, QString::fromUtf8(plain.constData(), plain.size()), 3);
    // The empty check comes first, so a refused text never opens the output file and an existing
    // one keeps its content. The cipher text is base64, hence toLatin1 loses nothing.
    return text.isEmpty() || !writeFile(out, text.toLatin1()) ? 1 : 0;
}

int decipher(const QString &key, const QString &in)
{
    QByteArray content;
    if (!readFile(in, &content))
        return 1;
    // The last argument is true because a file saved from an editor may end in a line break.
    const QString plain = wirelane::outputDataOptimization(key, QString::fromUtf8(content), 3, true);
    if (plain.isEmpty()) {
        err() << "the file does not decipher with this key" << Qt::endl;
        return 2;
    }
    // Adds a line break that is not part of the deciphered text, so redirected output is longer
    // than the original by that much.
    QTextStream(stdout) << plain << Qt::endl;
    return 0;
}

// A given --key is the only candidate; otherwise the candidates are derived from the plain config.
// An empty list means the config could not be read, which is also the case when neither option was
// given.
QStringList logKeys(const QStringList &args)
{
    const QString key = option(args, QStringLiteral("--key"));
    if (!key.isEmpty())
        return {key};
    QByteArray config;
    if (!readFile(option(args, QStringLiteral("--config")), &config))
        return {};
    const QJsonObject app = parseObject(config).value(QStringLiteral("appConfig")).toObject();
    // Takes the entry at index 2: ["a","b","c"] gives "c". A missing or shorter array gives an
    // empty string.
    const auto third = [&app](const char *name) {
        return app.value(QLatin1String(name)).toArray().at(2).toString();
    };
    // The version is one of the key pieces, so a log from a launcher of another version may need
    // --version; the default is the one built into this tool.
    QString version = option(args, QStringLiteral("--version"));
    if (version.isEmpty())
        version = QStringLiteral(KESTRUN_VERSION);
    return qCommon::logKeyCandidates(qCommon::logKeyPieces(
        version, third("bffHost"), third("riskHost"), app.value(QStringLiteral("appUniqueName")).toString()));
}

// The log is the last argument, whatever stands before it. Returns 1 when the keys or the log
// cannot be read, and 2 when no key fits.
int readLog(const QStringList &args)
{
    const QStringList keys = logKeys(args);
    QByteArray content;
    if (keys.isEmpty() || !readFile(args.last(), &content))
        return 1;
    const QList<QByteArray> lines = content.split('\n');
    // The key of the file is the one that deciphers its lines: tried on the first ones until
    // one deciphers, so a damaged first line does not hide the rest.
    QString key;
    int tried = 0;
    // An empty key stands for "not found yet" and keeps the loop going. Only lines that hold
    // something count towards the limit: with a blank, a damaged and a good line, the search ends
    // with tried at 2.
    for (int i = 0; i < lines.size() && key.isEmpty() && tried < kKeyProbeLines; ++i) {
        // Splitting at '\n' leaves a '\r' on lines with Windows breaks, and trimming removes it.
        const QString cipher = QString::fromLatin1(lines.at(i).trimmed());
        if (cipher.isEmpty())
            continue;
        ++tried;
        for (const QString &candidate : keys) {
            if (!wirelane::outputDataOptimization(candidate, cipher, 3, false).isEmpty()) {
                key = candidate;
                break;
            }
        }
    }
    if (key.isEmpty()) {
        err() << "no key deciphers this log" << Qt::endl;
        return 2;
    }
    QTextStream out(stdout);
    // Starts again from the first line, so damaged lines passed over during the search still show
    // up as a placeholder in their place.
    for (const QByteArray &line : lines) {
        const QByteArray cipher = line.trimmed();
        if (cipher.isEmpty())
            continue;
        const QString plain = wirelane::outputDataOptimization(key, QString::fromLatin1(cipher), 3, false);
        out << (plain.isEmpty() ? QStringLiteral("<undecipherable line>") : plain) << '\n';
    }
    return 0;
}

// The exit code differs from the 1 and 2 of the commands, so a script can tell a wrong call from a
// failed one.
int usage()
{
    err() << "usage: configtool encipher --key KEY --in PLAIN --out FILE\n"
             "       configtool encipher-builtin --launcher-json JSON --in PLAIN --out FILE\n"
             "       configtool decipher --key KEY --in FILE\n"
             "       configtool read-log (--config PLAIN.json | --key KEY) LOGFILE"
          << Qt::endl;
    return 64;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, which matches no command and
    // ends in usage.
    const QString command = args.value(0);
    if (command == QLatin1String("encipher"))
        return encipher(option(args, QStringLiteral("--key")), option(args, QStringLiteral("--in")),
                        option(args, QStringLiteral("--out")));
    if (command == QLatin1String("encipher-builtin")) {
        QByteArray launcherJson;
        if (!readFile(option(args, QStringLiteral("--launcher-json")), &launcherJson))
            return 1;
        const QJsonObject launcher = parseObject(launcherJson);
        // Only the source of the key differs from plain encipher. A field missing from the JSON
        // goes into the derivation as an empty string, without a message.
        const QString key = qCommon::deriveConfigKey(launcher.value(QStringLiteral("launcherAppId")).toString(),
                                                     launcher.value(QStringLiteral("version")).toString(),
                                                     launcher.value(QStringLiteral("time")).toString());
        return encipher(key, option(args, QStringLiteral("--in")), option(args, QStringLiteral("--out")));
    }
    if (command == QLatin1String("decipher"))
        return decipher(option(args, QStringLiteral("--key")), option(args, QStringLiteral("--in")));
    // "read-log LOGFILE" alone makes 2 arguments and falls through to usage.
    if (command == QLatin1String("read-log") && args.size() >= 3)
        return readLog(args);
    return usage();
}
