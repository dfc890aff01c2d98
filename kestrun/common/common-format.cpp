/*
 * Turns byte counts, speeds, durations, progress and colours into the forms the program shows or
 * passes on, and computes MD5 digests. The formatters keep no state. For files, checkFilesMd5
 * calls fileMd5, which feeds chunks to an Md5Stream and takes its hex() once at the end; the
 * stream's ok flag carries any OpenSSL failure through to an empty result.
 */
#include "common-format.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace qCommon {

double progressFraction(double fraction, ProgressForm form)
{
    // Cutting keeps 0.99996 at 0.999, where the four-decimal form below rounds it to 1.
    if (form == ProgressForm::ThreeDecimalsCut)
        return std::floor(fraction * 1000.0) / 1000.0;
    // Written with four decimals and read back, as the text the window would show.
    return QString::number(fraction, 'f', 4).toDouble();
}

double progressFraction(qint64 done, qint64 total, ProgressForm form)
{
    if (total <= 0)
        return 0.0;
    return progressFraction(double(done) / double(total), form);
}

QString formatByteSize(qint64 bytes, int start)
{
    static const char *const units[] = {"Byte", "KB", "M", "G", "T"};
    const int last = 4;
    int index = qBound(0, start, last);
    double value = static_cast<double>(bytes);
    // Strictly above 1024, so 1024 stays "1024.00Byte" while 1536 becomes "1.50KB". A negative
    // count is never divided and keeps the start unit.
    while (index < last && value > 1024) {
        value /= 1024;
        ++index;
    }
    return QStringLiteral("%1%2").arg(QString::number(value, 'f', 2), QLatin1String(units[index]));
}

QString formatSpeed(qint64 bytesPerSecond)
{
    static const char *const units[] = {"B/s", "KB/s", "MB/s"};
    const int last = 2;
    // The unit is chosen by whole divisions, so it switches later than in formatByteSize.
    qint64 whole = bytesPerSecond;
    int index = 0;
    // The remainder is lost at each step: 1049088 gives 1024 and stops, showing "1024.50KB/s",
    // while formatByteSize shows "1.00M" for the same number.
    while (index < last && whole > 1024) {
        whole /= 1024;
        ++index;
    }
    // Divides the full count again rather than using whole, so the decimals survive: 1536 shows as
    // "1.50KB/s".
    const double value = static_cast<float>(bytesPerSecond) / std::pow(1024.0, index);
    return QStringLiteral("%1%2").arg(QString::number(value, 'f', 2), QLatin1String(units[index]));
}

QString formatSeconds(int seconds)
{
    const int s = std::max(seconds, 0);
    // The modulo drops whole days: 90061 s is a day, an hour, a minute and a second, and shows as
    // "1:01:01".
    const int hours = (s / 3600) % 24;
    const int minutes = (s / 60) % 60;
    const int rest = s % 60;
    const QLatin1Char zero('0');
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
}

QString elideText(const QFont &font, int width, const QString &text)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) >= width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    return text;
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

struct Md5Stream::Context
{
    EVP_MD_CTX *evp = nullptr;
    // True while the digest can take data; a failure or hex() clears it, and nothing sets it
    // again.
    bool ok = false;
};

Md5Stream::Md5Stream() : context(new Context)
{
    context->evp = EVP_MD_CTX_new();
    context->ok = context->evp && EVP_DigestInit_ex(context->evp, EVP_md5(), nullptr) == 1;
}

Md5Stream::~Md5Stream()
{
    // Accepts null, so a failed allocation in the constructor needs no extra check.
    EVP_MD_CTX_free(context->evp);
    delete context;
}

void Md5Stream::add(const char *data, qint64 size)
{
    // After a failure further data is ignored, so a digest with a gap in it is never returned.
    if (context->ok && size > 0)
        context->ok = EVP_DigestUpdate(context->evp, data, static_cast<size_t>(size)) == 1;
}

QString Md5Stream::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context->ok || EVP_DigestFinal_ex(context->evp, digest, &length) != 1)
        return QString();
    // A finalised context takes no more data without a new init, so later add() calls do nothing
    // and a second hex() is empty.
    context->ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(length)).toHex());
}

QString fileMd5(const QString &path)
{
    // The size is taken first: bytes appended while hashing are not part of the digest.
    qint64 remaining = QFileInfo(path).size();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();

    Md5Stream md5;
    constexpr qint64 chunkSize = 256 * 1024;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    // An empty file skips the loop and gets the MD5 of zero bytes, not an empty string.
    while (remaining > 0) {
        // The last read is capped to what remains: 600 KiB is read as 256, 256 and 88.
        const qint64 read = file.read(buffer.data(), std::min(remaining, chunkSize));
        // A file that shrank or fails to read ends the loop early; the digest then covers only the
        // bytes read.
        if (read <= 0)
            break;
        md5.add(buffer.constData(), read);
        remaining -= read;
    }
    file.close();
    return md5.hex();
}

QMap<QString, bool> checkFilesMd5(const QStringList &files, const QStringList &md5s)
{
    QMap<QString, bool> failed;
    if (files.size() != md5s.size() || files.isEmpty()) {
        // An empty map would mean that all files matched, so unusable lists need an entry of their
        // own.
        failed.insert(QString(), false);
        return failed;
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString digest = fileMd5(files.at(i));
        // The empty test matters when the expected MD5 is empty too: a file that cannot be opened
        // would otherwise compare equal. A path listed twice yields one entry at most.
        if (digest.isEmpty() || digest.compare(md5s.at(i), Qt::CaseInsensitive) != 0)
            failed.insert(files.at(i), false);
    }
    return failed;
}

qint64 currentMSecs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString currentMSecsString()
{
    return QString::number(currentMSecs());
}

QString createUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

quint32 colorToRgba(const QColor &color)
{
    // Red 1, green 2, blue 3 and alpha 4 give 0x04030201; rgbaToColor takes the bytes apart in the
    // same order.
    return (static_cast<quint32>(color.red()) & 0xffu)
        | (static_cast<quint32>(color.green()) & 0xffu) << 8
        | (static_cast<quint32>(color.blue()) & 0xffu) << 16
        | (static_cast<quint32>(color.alpha()) & 0xffu) << 24;
}

QColor rgbaToColor(quint32 value)
{
    return QColor(static_cast<int>(value & 0xffu), static_cast<int>((value >> 8) & 0xffu),
                  static_cast<int>((value >> 16) & 0xffu), static_cast<int>((value >> 24) & 0xffu));
}

} // namespace qCommon
