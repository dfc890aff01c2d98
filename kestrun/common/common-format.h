#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qCommon {

// "1.50KB": a count in the unit of index `start` ("Byte", "KB", "M", "G", "T"), divided
// by 1024 while it is above 1024, up to the last unit.
QString formatByteSize(qint64 bytes, int start = 0);
// "1.00MB/s": bytes per second in "B/s", "KB/s" or "MB/s".
QString formatSpeed(qint64 bytesPerSecond);
// "59:59" or "1:00:00"; whole days are dropped, a negative count shows 00:00.
QString formatSeconds(int seconds);
// Progress fractions (0 to 1) the way the window shows them. The game's download and
// update runs show four decimals, rounded; the pre-download shows three, cut (not
// rounded), so that it never shows a package as done before it is.
enum class ProgressForm { FourDecimals, ThreeDecimalsCut };
double progressFraction(double fraction, ProgressForm form);
// done / total in that form; no total (0 or less) means no progress to show: 0.
double progressFraction(qint64 done, qint64 total, ProgressForm form);

// The text elided on the right when it does not fit into `width` pixels of `font`.
QString elideText(const QFont &font, int width, const QString &text);

// MD5 of the text's UTF-8 bytes, 32 lower-case hexadecimal digits.
QString md5Hex(const QString &text);
// MD5 of a file's content, streamed; empty when the file cannot be opened.
QString fileMd5(const QString &path);

// An MD5 taken piece by piece (OpenSSL's, which keeps multi-gigabyte packages at disk
// speed). hex() ends it: 32 lower-case hexadecimal digits, empty when OpenSSL failed.
class Md5Stream
{
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream &) = delete;
    Md5Stream &operator=(const Md5Stream &) = delete;

    void add(const char *data, qint64 size);
    QString hex();

private:
    struct Context;
    Context *context;
};
// Checks each file against its expected MD5 (compared case-insensitively). The answer
// holds every file that failed, each mapped to false; empty means all matched. Lists of
// different length, or no files at all, answer the single entry "" -> false.
QMap<QString, bool> checkFilesMd5(const QStringList &files, const QStringList &md5s);

// Milliseconds since the Unix epoch, as a number and as decimal text.
qint64 currentMSecs();
QString currentMSecsString();
// A new random UUID, 8-4-4-4-12 lower-case hexadecimal digits without braces.
QString createUuid();

// Red in the low byte, then green, blue and alpha in the high byte.
quint32 colorToRgba(const QColor &color);
QColor rgbaToColor(quint32 value);

} // namespace qCommon
