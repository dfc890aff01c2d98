#include "common-guard.h"

#include <QDir>
#include <QFileInfo>

namespace qCommon {

namespace {

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Both clean and absolute already.
bool isSameOrBelow(const QString &path, const QString &dir)
{
    if (path.isEmpty() || dir.isEmpty())
        return false;
    if (path == dir)
        return true;
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The nearest existing directory at or above `path` (clean, absolute), resolved; empty
// when there is none.
QString resolvedExistingAncestor(QString path)
{
    for (;;) {
        const QFileInfo info(path);
        if (info.isDir())
            return info.canonicalFilePath();
        const QString parent = info.path();
        if (parent == path || parent.isEmpty())
            return QString();
        path = parent;
    }
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

bool isSameOrInsideDir(const QString &path, const QString &dir)
{
    if (path.isEmpty() || dir.isEmpty())
        return false;
    return isSameOrBelow(absoluteClean(path), absoluteClean(dir));
}

bool resolvesInsideDir(const QString &path, const QString &dir)
{
    if (path.isEmpty() || dir.isEmpty())
        return false;
    const QString realDir = QFileInfo(absoluteClean(dir)).canonicalFilePath();
    if (realDir.isEmpty())
        return false;
    return isSameOrBelow(resolvedExistingAncestor(absoluteClean(path)), realDir);
}

bool staysInsideDir(const QString &path, const QString &dir)
{
    if (!isSameOrInsideDir(path, dir))
        return false;
    const QString cleanPath = absoluteClean(path);
    const QString cleanDir = absoluteClean(dir);
    if (cleanPath == cleanDir || !QFileInfo::exists(cleanDir))
        return true;
    // Removing a link removes the link: only the directories on the way must stay inside.
    return resolvesInsideDir(QFileInfo(cleanPath).path(), cleanDir);
}

QString safeFileNameFromUrl(const QUrl &url, QString *reason)
{
    auto refuse = [reason](const char *why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return QString();
    };
    // The last segment of the path as sent, then decoded: an encoded "/" stays inside the
    // name (and refuses it) instead of making a new segment.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    const QString segment = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    if (name.isEmpty())
        return refuse("no file name");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return refuse("relative file name");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return refuse("separator in file name");
    if (hasControlCharacter(name))
        return refuse("control character in file name");
    return name;
}

} // namespace qCommon
