#pragma once

// The guards of removals and of names taken from outside: whether a path stays inside a
// directory, and a file name cut from a URL. Every removal below the game directory,
// every path the player picks and every file named by a server goes through these; the
// rules live here only.

#include <QString>
#include <QUrl>

namespace qCommon {

// Whether `path` is `dir` or lies below it, by its text: both made absolute (against the
// working directory) and clean ("." and ".." resolved, trailing slashes dropped), then
// compared by whole path segments, case-sensitively: "/a/bc" is not inside "/a/b".
// Symbolic links are not followed. An empty path or directory is inside nothing.
bool isSameOrInsideDir(const QString &path, const QString &dir);

// Whether `path` is `dir` or lies below it once symbolic links are followed, `path` itself
// included: the nearest existing directory at or above `path`, resolved, is `dir` resolved
// or below it. False when `dir` does not exist.
bool resolvesInsideDir(const QString &path, const QString &dir);

// The removal guard: `path` is inside `dir` by its text and, where `dir` exists, no
// symbolic link on the way to it (the directories above it) leads out of `dir`. `path`
// itself may be a link: removing it removes the link, not what it points to.
bool staysInsideDir(const QString &path, const QString &dir);

// The last segment of the URL's path as a local file name, or empty when that is no safe
// name: empty, "." or "..", holding a separator ("/", "\" or ":", also percent-encoded,
// since the segment is cut before it is decoded) or a control character. `reason`, when
// given, receives why a name was refused.
QString safeFileNameFromUrl(const QUrl &url, QString *reason = nullptr);

} // namespace qCommon
