#include "settings/ini.h"

#include "settings/ownership.h"
#include "text/codepage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marovi::ini {

namespace {

const QString kDefaultSection = QStringLiteral("Boot");
const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Bytes taken by the GBK character that starts at `at` (1, 2 or 4). A lead
// byte counts as the start of a wider character only when valid trail bytes
// follow it, so that a stray lead byte never swallows the ASCII byte after it.
qsizetype charWidth(const QByteArray &data, qsizetype at, qsizetype end)
{
    const auto byte = [&data](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    if (!isLead(byte(at)) || at + 1 >= end)
        return 1;
    const unsigned char next = byte(at + 1);
    if (next >= 0x40 && next <= 0xFE && next != 0x7F)
        return 2;
    if (isDigit(next) && at + 3 < end && isLead(byte(at + 2)) && isDigit(byte(at + 3)))
        return 4;
    return 1;
}

// How the file's text is written: code page 936, or UTF-8 in a file that
// begins with the UTF-8 byte-order mark (as files edited by hand often do).
struct TextForm {
    bool utf8 = false;

    static TextForm of(const QByteArray &data) { return {data.startsWith(kUtf8Mark)}; }
    qsizetype markSize() const { return utf8 ? kUtf8Mark.size() : 0; }

    QString decode(const QByteArray &bytes) const
    {
        return utf8 ? QString::fromUtf8(bytes) : fromAnsi(bytes);
    }
    QByteArray encode(const QString &text) const { return utf8 ? text.toUtf8() : toAnsi(text); }
    // True when the text survives the trip to the file and back unchanged.
    bool holds(const QString &text) const { return decode(encode(text)) == text; }
    // Bytes taken by the character that starts at `at`. In UTF-8 an ASCII
    // byte never stands inside a character, so bytes can be read one by one.
    qsizetype width(const QByteArray &data, qsizetype at, qsizetype end) const
    {
        return utf8 ? 1 : charWidth(data, at, end);
    }
    // The longest prefix of at most maxBytes that does not end inside a
    // character.
    QByteArray prefix(const QByteArray &bytes, qsizetype maxBytes) const
    {
        if (!utf8)
            return ansiPrefix(bytes, maxBytes);
        if (bytes.size() <= maxBytes)
            return bytes;
        qsizetype end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        return bytes.left(end);
    }
};

// Position of the ASCII character `c` in data[from, end), stepping over whole
// characters (a GBK trail byte may equal "]"), or -1.
qsizetype findAscii(const TextForm &form, const QByteArray &data, qsizetype from, qsizetype end,
                    char c)
{
    for (qsizetype i = from; i < end; i += form.width(data, i, end)) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// One line of the file, as byte positions into the whole file's content:
// nothing is copied, so that a file of millions of lines costs no more than
// its own bytes.
struct Line {
    enum Kind { Blank, Comment, Section, Key, Other };

    Kind kind = Other;
    qsizetype next = 0;      // start of the following line
    bool terminated = false; // ends in a line break
    qsizetype nameBegin = 0; // section or key name, blanks trimmed
    qsizetype nameEnd = 0;
    qsizetype valueBegin = 0; // value of a key line, blanks trimmed
    qsizetype valueEnd = 0;
};

Line parseLine(const TextForm &form, const QByteArray &data, qsizetype begin)
{
    Line line;
    // A line ends at LF, CR LF or a CR on its own.
    const char *const bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype end = begin;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    if (end == size) {
        line.next = end;
    } else {
        const bool crlf = bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n';
        line.next = end + (crlf ? 2 : 1);
        line.terminated = true;
    }

    qsizetype at = begin;
    while (at < end && isBlank(bytes[at]))
        ++at;
    if (at == end) {
        line.kind = Line::Blank;
        return line;
    }
    if (bytes[at] == ';' || bytes[at] == '#') {
        line.kind = Line::Comment;
        return line;
    }
    if (bytes[at] == '[') {
        const qsizetype close = findAscii(form, data, at + 1, end, ']');
        if (close >= 0) {
            line.kind = Line::Section;
            line.nameBegin = at + 1;
            line.nameEnd = close;
            while (line.nameBegin < line.nameEnd && isBlank(bytes[line.nameBegin]))
                ++line.nameBegin;
            while (line.nameEnd > line.nameBegin && isBlank(bytes[line.nameEnd - 1]))
                --line.nameEnd;
        }
        return line;
    }
    const qsizetype equals = findAscii(form, data, at, end, '=');
    if (equals < 0)
        return line;
    qsizetype nameEnd = equals;
    while (nameEnd > at && isBlank(bytes[nameEnd - 1]))
        --nameEnd;
    if (nameEnd == at)
        return line;
    line.kind = Line::Key;
    line.nameBegin = at;
    line.nameEnd = nameEnd;
    line.valueBegin = equals + 1;
    while (line.valueBegin < end && isBlank(bytes[line.valueBegin]))
        ++line.valueBegin;
    line.valueEnd = end;
    while (line.valueEnd > line.valueBegin && isBlank(bytes[line.valueEnd - 1]))
        --line.valueEnd;
    return line;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Whether the name at data[begin, end) is `wanted`, without regard to case.
// An ASCII name, the common case, is compared where it lies.
bool sameName(const TextForm &form, const QByteArray &data, qsizetype begin, qsizetype end,
              const QString &wanted)
{
    const QByteArrayView name(data.constData() + begin, end - begin);
    if (isAscii(name))
        return wanted.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    return form.decode(name.toByteArray()).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where a key stands in the file: the first section of that name, the first
// line of that key in it, and the section's last non-blank line (its header
// when it has none). Found in one pass over the lines, keeping none.
struct Place {
    bool sectionFound = false;
    bool keyFound = false;
    Line key;
    Line lastNonBlank;
};

Place findKey(const TextForm &form, const QByteArray &data, const QString &section,
              const QString &key)
{
    Place place;
    qsizetype at = form.markSize();
    while (at < data.size()) {
        const Line line = parseLine(form, data, at);
        at = line.next;
        if (line.kind == Line::Section &&
            sameName(form, data, line.nameBegin, line.nameEnd, section)) {
            place.sectionFound = true;
            place.lastNonBlank = line;
            break;
        }
    }
    if (!place.sectionFound)
        return place;
    while (at < data.size()) {
        const Line line = parseLine(form, data, at);
        at = line.next;
        if (line.kind == Line::Section)
            break;
        if (line.kind != Line::Blank)
            place.lastNonBlank = line;
        if (line.kind == Line::Key && sameName(form, data, line.nameBegin, line.nameEnd, key)) {
            place.keyFound = true;
            place.key = line;
            break;
        }
    }
    return place;
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

bool quotedPair(QByteArrayView value)
{
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(u'\0'));
}

// Names and values that would change the file's line structure, or that the
// file's text form cannot hold, are refused rather than written damaged.
bool storable(const TextForm &form, const QString &section, const QString &key,
              const QString &value)
{
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value))
        return false;
    if (section.contains(u']') || key.contains(u'='))
        return false;
    if (key.startsWith(u'[') || key.startsWith(u';') || key.startsWith(u'#'))
        return false;
    return form.holds(section) && form.holds(key) && form.holds(value);
}

// The value as it goes after "=": quoted when a read would otherwise drop its
// outer blanks or a pair of quotes around it.
QByteArray encodeValue(const TextForm &form, const QString &value)
{
    const QByteArray bytes = form.encode(value);
    if (isBlank(bytes.front()) || isBlank(bytes.back()) || quotedPair(bytes))
        return '"' + bytes + '"';
    return bytes;
}

QByteArray lineBreakOf(const QByteArray &data)
{
    const qsizetype lf = data.indexOf('\n');
    if (lf > 0 && data[lf - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

// The content with the key set, changed where it lies.
QByteArray withKey(const TextForm &form, QByteArray data, const QString &section,
                   const QString &key, const QString &value)
{
    const Place place = findKey(form, data, section, key);
    const QByteArray eol = lineBreakOf(data);
    const QByteArray valueBytes = encodeValue(form, value);
    const QByteArray keyLine = form.encode(key) + '=' + valueBytes + eol;

    if (place.keyFound) {
        data.replace(place.key.valueBegin, place.key.valueEnd - place.key.valueBegin, valueBytes);
    } else if (place.sectionFound) {
        const Line &last = place.lastNonBlank;
        data.insert(last.next, last.terminated ? keyLine : eol + keyLine);
    } else {
        if (!data.isEmpty() && !data.endsWith('\n'))
            data += eol;
        data += '[' + form.encode(section) + ']' + eol + keyLine;
    }
    return data;
}

// A file descriptor, closed with its holder.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Reads what fd holds from its start; false on a read error.
bool readAll(int fd, const struct stat &info, QByteArray *data)
{
    QByteArray content;
    content.resize(qsizetype(info.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(filled + 65536);
        const ssize_t got =
            ::pread(fd, content.data() + filled, size_t(content.size() - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    *data = std::move(content);
    return true;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t put =
            ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// Links followed on the way to the file, at most.
constexpr int kMaxLinks = 8;

// The place a save goes to: a checked folder, the name in it, and the file
// that stands there now (not open when there is none).
struct Target {
    Descriptor folder;
    QByteArray name;
    Descriptor file;
    bool fileWritable = false;
    struct stat fileInfo {
    };
};

// Splits a path at its last "/": the folder ("." or "/" when it has no
// other) and the name after it.
void splitPath(const QByteArray &path, QByteArray *folder, QByteArray *name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? QByteArray("/") : path.left(slash);
        *name = path.mid(slash + 1);
    }
}

// Opens the folder at `path`, relative to `base`. A symbolic link as its
// last part is followed only when it is the user's and lies in a trusted
// folder, where no one else can change it; what is opened is checked by the
// caller. The parts before are the kernel's to resolve.
Descriptor openFolder(int base, const QByteArray &path)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    QByteArray parentPath;
    QByteArray name;
    splitPath(path, &parentPath, &name);
    if (name.isEmpty() || name == "." || name == "..")
        return Descriptor(::openat(base, path.constData(), kFlags));
    const Descriptor parent(
        ::openat(base, parentPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen())
        return {};
    struct stat entry {
    };
    struct stat parentInfo {
    };
    if (::fstatat(parent.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    const bool ownLink = S_ISLNK(entry.st_mode) && entry.st_uid == ::geteuid() &&
                         ::fstat(parent.get(), &parentInfo) == 0 && isTrustedFolder(parentInfo);
    return Descriptor(
        ::openat(parent.get(), name.constData(), kFlags | (ownLink ? 0 : O_NOFOLLOW)));
}

// Finds where a save of `path` (relative to `base`) goes, following the
// user's own symbolic links; false when it must not be written.
bool resolveTarget(int base, const QByteArray &path, const WriteOptions &options, int links,
                   Target *target)
{
    QByteArray folderPath;
    QByteArray name;
    splitPath(path, &folderPath, &name);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    Descriptor folder = openFolder(base, folderPath);
    struct stat folderInfo {
    };
    if (!folder.isOpen() || ::fstat(folder.get(), &folderInfo) != 0 || !isTrustedFolder(folderInfo))
        return false;
    if (options.afterStep)
        options.afterStep(WriteStep::FolderOpened);

    struct stat entry {
    };
    if (::fstatat(folder.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        // A link that leads nowhere is left alone.
        if (errno != ENOENT || links > 0)
            return false;
        target->folder = std::move(folder);
        target->name = name;
        if (options.afterStep)
            options.afterStep(WriteStep::FileOpened);
        return true;
    }
    if (S_ISLNK(entry.st_mode)) {
        // The user's own link, in a folder that no one else can change: what
        // it says stays what it said when it was looked at.
        if (entry.st_uid != ::geteuid() || links >= kMaxLinks)
            return false;
        QByteArray to(qsizetype(entry.st_size > 0 ? entry.st_size : 4096) + 1, '\0');
        const ssize_t length =
            ::readlinkat(folder.get(), name.constData(), to.data(), size_t(to.size()));
        if (length <= 0 || length >= to.size())
            return false;
        to.truncate(length);
        return resolveTarget(folder.get(), to, options, links + 1, target);
    }

    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor file(::openat(folder.get(), name.constData(), O_RDWR | kFlags));
    target->fileWritable = file.isOpen();
    if (!file.isOpen() && (errno == EACCES || errno == EROFS || errno == EPERM))
        file = Descriptor(::openat(folder.get(), name.constData(), O_RDONLY | kFlags));
    // What was opened is what counts: a regular file of the user's.
    if (!file.isOpen() || ::fstat(file.get(), &target->fileInfo) != 0 ||
        !S_ISREG(target->fileInfo.st_mode) || target->fileInfo.st_uid != ::geteuid())
        return false;
    target->folder = std::move(folder);
    target->name = name;
    target->file = std::move(file);
    if (options.afterStep)
        options.afterStep(WriteStep::FileOpened);
    return true;
}

bool resolveTarget(const QString &file, const WriteOptions &options, Target *target)
{
    return !file.isEmpty() && resolveTarget(AT_FDCWD, QFile::encodeName(file), options, 0, target);
}

// Whether the file may be written where it lies, when the folder takes no
// new file: only a file with no other name, which could be another file of
// the user's that someone linked there.
bool writableInPlace(const Target &target)
{
    return target.fileWritable && target.fileInfo.st_nlink == 1;
}

// A new file beside the target, readable and writable by its owner only;
// its name in *name.
Descriptor createTemporary(const Target &target, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name =
            target.name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        Descriptor file(::openat(target.folder.get(), name->constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.isOpen() || errno != EEXIST)
            return file;
    }
    return {};
}

// The whole content of a regular file; false when it is missing, is not a
// regular file or cannot be read. Opened without waiting, so that a pipe
// put in its place cannot hold the caller.
bool readRegularFile(const QString &file, QByteArray *data)
{
    const Descriptor in(
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {
    };
    return in.isOpen() && ::fstat(in.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           readAll(in.get(), info, data);
}

} // namespace

QString readValue(const QString &section, const QString &key, const QString &file)
{
    if (file.isEmpty())
        return {};
    QString sectionName = trimBlanks(section);
    if (sectionName.isEmpty())
        sectionName = kDefaultSection;
    const QString keyName = trimBlanks(key);
    if (keyName.isEmpty())
        return {};

    QByteArray data;
    if (!readRegularFile(file, &data))
        return {};
    const TextForm form = TextForm::of(data);
    const Place place = findKey(form, data, sectionName, keyName);
    if (!place.keyFound)
        return {};

    QByteArray value = data.mid(place.key.valueBegin, place.key.valueEnd - place.key.valueBegin);
    if (quotedPair(value))
        value = value.mid(1, value.size() - 2);
    return cutAtNul(form.decode(form.prefix(value, kMaxValueBytes)));
}

bool writeValue(const QString &section, const QString &key, const QString &value,
                const QString &file)
{
    return writeValues(section, {{key, value}}, file);
}

bool writeValues(const QString &section, const QList<QPair<QString, QString>> &entries,
                 const QString &file, const WriteOptions &options)
{
    if (file.isEmpty() || entries.isEmpty())
        return false;
    QString sectionName = trimBlanks(section);
    if (sectionName.isEmpty())
        sectionName = kDefaultSection;

    // Every key or none: one that cannot be written refuses them all. Known
    // before anything is opened; the file's own text form is checked below.
    for (const auto &[key, value] : entries) {
        if (trimBlanks(key).isEmpty() || value.isEmpty())
            return false;
    }

    // The folder is opened once and checked; the file is opened in it
    // without following a link and checked on what was opened. Read from
    // that same descriptor, replaced inside that same folder.
    Target target;
    if (!resolveTarget(file, options, &target))
        return false;
    QByteArray content;
    if (target.file.isOpen() && !readAll(target.file.get(), target.fileInfo, &content))
        return false;

    const TextForm form = TextForm::of(content);
    for (const auto &[key, value] : entries) {
        const QString keyName = trimBlanks(key);
        if (!storable(form, sectionName, keyName, value))
            return false;
        content = withKey(form, std::move(content), sectionName, keyName, value);
    }

    // The new content goes to a temporary file beside the old one, which
    // replaces it only once fully written: a failure at any point leaves the
    // old file whole. A folder that refuses the temporary file, while the
    // file itself may be written, gets the file written in place rather
    // than the login lost. The file holds a password: private after every
    // write.
    QByteArray temporaryName;
    const Descriptor temporary = createTemporary(target, &temporaryName);
    if (!temporary.isOpen()) {
        if (!writableInPlace(target))
            return false;
        const int fd = target.file.get();
        const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, content) &&
                             ::ftruncate(fd, off_t(content.size())) == 0 && ::fsync(fd) == 0;
        if (written && options.afterStep)
            options.afterStep(WriteStep::Replaced);
        return written;
    }
    const bool written = ::fchmod(temporary.get(), 0600) == 0 &&
                         writeAll(temporary.get(), content) && ::fsync(temporary.get()) == 0;
    if (written && options.afterStep)
        options.afterStep(WriteStep::TemporaryWritten);
    if (!written || ::renameat(target.folder.get(), temporaryName.constData(), target.folder.get(),
                               target.name.constData()) != 0) {
        ::unlinkat(target.folder.get(), temporaryName.constData(), 0);
        return false;
    }
    if (options.afterStep)
        options.afterStep(WriteStep::Replaced);
    return true;
}

bool canWrite(const QString &file)
{
    Target target;
    if (!resolveTarget(file, {}, &target))
        return false;
    QByteArray temporaryName;
    if (createTemporary(target, &temporaryName).isOpen())
        return ::unlinkat(target.folder.get(), temporaryName.constData(), 0) == 0;
    // A folder that takes no new file still lets the file be written in
    // place.
    return writableInPlace(target);
}

QString cutAtNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

} // namespace marovi::ini
