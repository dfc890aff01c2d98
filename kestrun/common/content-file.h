#pragma once

// Opening a file of content from outside (a cached picture or video) to check it: the
// check and every read after it concern the one file opened, whatever its path names
// meanwhile.

#include <QFile>
#include <QString>

namespace qCommon {

// Opens `path` for reading into `file`, never through a link and never waiting on a pipe,
// and takes its size from the open file: a regular file of at most `maxBytes`. False, with
// the reason ("not a regular file", "cannot be read: ...", "file of N bytes exceeds the
// limit of M"), otherwise.
bool openContentFile(const QString &path, qint64 maxBytes, QFile *file, qint64 *size, QString *reason);

} // namespace qCommon
