/*
 * Derives the log key by turning the inputs into five strings and hashing them joined in some
 * order. logKeyPieces puts the version first, and randomLogKey and logKeyCandidates both rely on
 * that place to know which text to take out. The shuffle moves all five pieces, while the
 * candidates permute the last four, because logKeyFromPieces removes the reversed version wherever
 * it landed.
 */
#include "common/log/log-key.h"

#include "build-settings.h"

#include <QCryptographicHash>

#include <algorithm>
#include <random>

namespace qCommon {

namespace {

QString hostPiece(const QString &host)
{
    QByteArray hex = QCryptographicHash::hash(host.toUtf8(), QCryptographicHash::Md5).toHex();
    for (char &c : hex)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ KESTRUN_LOG_KEY_HOST_XOR);
    return QString::fromLatin1(hex.mid(KESTRUN_LOG_KEY_HOST_POS, KESTRUN_LOG_KEY_HOST_LEN));
}

QString namePiece(const QString &name)
{
    QByteArray bytes = name.toUtf8().mid(KESTRUN_LOG_KEY_NAME_POS, KESTRUN_LOG_KEY_NAME_LEN);
    for (char &c : bytes)
        c = static_cast<char>(static_cast<unsigned char>(c) - KESTRUN_LOG_KEY_NAME_SUB);
    return QString::fromLatin1(bytes);
}

QString wordPiece()
{
    QByteArray word(KESTRUN_LOG_KEY_WORD);
    if (!word.isEmpty()) {
        // The remainder keeps the shift below the word's length: a rotation of 7 on a 5-byte word
        // moves 2 bytes to the back.
        const int shift = KESTRUN_LOG_KEY_WORD_ROTATE % word.size();
        word = word.mid(shift) + word.left(shift);
    }
    return QString::fromLatin1(word.toBase64());
}

} // namespace

QStringList logKeyPieces(const QString &version, const QString &bffHost, const QString &riskHost,
                         const QString &appUniqueName)
{
    return {version, hostPiece(bffHost), hostPiece(riskHost), namePiece(appUniqueName), wordPiece()};
}

QString logKeyFromPieces(const QStringList &orderedPieces, const QString &version)
{
    QString joined = orderedPieces.join(QString());
    std::reverse(joined.begin(), joined.end());
    QString reversedVersion = version;
    std::reverse(reversedVersion.begin(), reversedVersion.end());
    // With version "1.2" and piece "ab", "1.2ab" reversed is "ba2.1", and "ba" is hashed.
    if (!reversedVersion.isEmpty())
        joined.remove(reversedVersion);
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString randomLogKey(const QStringList &pieces)
{
    QStringList shuffled = pieces;
    std::mt19937 generator(std::random_device{}());
    std::shuffle(shuffled.begin(), shuffled.end(), generator);
    return logKeyFromPieces(shuffled, pieces.value(0));
}

QStringList logKeyCandidates(const QStringList &pieces)
{
    QStringList rest = pieces.mid(1);
    // next_permutation reaches every order only when it starts from the sorted one.
    std::sort(rest.begin(), rest.end());
    QStringList keys;
    do {
        const QString key = logKeyFromPieces(QStringList{pieces.value(0)} + rest, pieces.value(0));
        // Different orders can join to the same text, as "a" and "aa" do.
        if (!keys.contains(key))
            keys << key;
    } while (std::next_permutation(rest.begin(), rest.end()));
    return keys;
}

} // namespace qCommon
