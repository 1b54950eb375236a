// The files and folders under a folder, for tests that show a call created
// or left nothing behind.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>

namespace marovi::test {

// Every entry under `root`, hidden ones included, sorted.
inline QStringList tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

} // namespace marovi::test
