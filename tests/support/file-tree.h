#pragma once

// Trees of real files for tests: made from a list, and listed back.

#include "test-env.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

namespace filetree {

// Every file and directory below root, relative and sorted; links are listed, never followed.
inline QStringList treeOf(const QString &root)
{
    QStringList list;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        list << QDir(root).relativeFilePath(it.next());
    list.sort();
    return list;
}

// Makes root and the entries below it: a directory for an entry ending in '/', else a file
// holding its own relative name.
inline void makeTree(const QString &root, const QStringList &entries)
{
    QDir().mkpath(root);
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/')))
            QDir().mkpath(root + QLatin1Char('/') + entry);
        else
            TestEnv::writeFile(root + QLatin1Char('/') + entry, entry.toUtf8());
    }
}

} // namespace filetree
