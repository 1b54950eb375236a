// The settings file: single keys of an INI file, read and written one call
// at a time. The file is in code page 936 (GBK) on disk, or in UTF-8 when
// it begins with the UTF-8 byte-order mark (which a write keeps); section
// and key names match without regard to case. Nothing is cached: every call reads
// the file again. Lines end at LF, CR LF or a CR on its own.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace marovi::ini {

// Longest value that a read gives back, in bytes of the file; a longer value
// is cut to this length without splitting a character.
inline constexpr qsizetype kMaxValueBytes = 59999;

// The value of `key` in `section` of `file`, or the empty text when the file,
// the section or the key is missing, or the file cannot be read. An empty
// section stands for "Boot". A path that is not a regular file reads as
// missing. Blanks around the value are dropped, and one pair of matching
// quotes (" or ') around it is removed.
QString readValue(const QString &section, const QString &key, const QString &file);

// The steps of a save, in order. Each folder and each file is checked on
// what was opened; a symbolic link adds a folder and a file to the chain.
enum class WriteStep {
    FolderOpened,     // the folder that holds the file is open and checked
    FileOpened,       // the file is open and checked, or known to be missing
    TemporaryWritten, // the new content is whole in a file beside it
    Replaced,         // the new content has taken the file's place
};

struct WriteOptions {
    // Called after each step of a save, with the next step not yet begun.
    std::function<void(WriteStep)> afterStep;
};

// Sets `key` in `section` of `file` to `value`; returns whether it was
// written. An empty file name, key or value is skipped (so an
// empty value never reaches the file and no key is ever deleted). An empty
// section stands for "Boot".
//
// The file is replaced atomically and every other byte of it is kept; its
// line-ending style (CR LF or LF) is kept, and a new file uses LF. A missing
// file is created, readable and writable by its owner only, when its folder
// exists; the folder is never created. An existing file is made so as well
// (it holds a password). A folder that takes no new file gets the existing
// file written in place, when it has no other name. Refused (false),
// leaving the file untouched: a path that is not a regular file, a file
// that cannot be read, names or a value holding a line break or NUL, a key
// holding "=" or starting with "[", ";" or "#", a section holding "]", and
// any text that code page 936 cannot hold exactly.
//
// Other users must not be able to steer the write: the folder is opened
// once and every later step works inside it. Refused as well: a folder that
// belongs to another user (root aside), a folder that others can write
// (through its group, unless that is the user's own private group, or for
// everyone) unless it is sticky, and a file that belongs to another user.
// The folder may be reached through a symbolic link only when the link is
// the user's and lies in a folder of that kind. A symbolic link in place of
// the file is written through (the link stays) only when it belongs to the
// user; it is read once, and what it points to is held to the same rules.
// Only tests call it, for the rules of a write with one key; the program
// saves through writeValues.
bool writeValue(const QString &section, const QString &key, const QString &value,
                const QString &file);

// Sets every key of entries in section of file, all in one replacement of
// the file, on the terms of writeValue: when one of them cannot be written,
// none is, and the file stays as it was.
bool writeValues(const QString &section, const QList<QPair<QString, QString>> &entries,
                 const QString &file, const WriteOptions &options = {});

// Whether a write to `file` can be made now, on the terms of writeValue:
// tried for real (a temporary file beside it is made and removed, or the
// file opened for writing), changing nothing.
bool canWrite(const QString &file);

// The part of `text` before its first NUL character; the whole text when it
// holds none.
QString cutAtNul(const QString &text);

} // namespace marovi::ini
