#include "settings/ini.h"

#include "text/codepage.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSaveFile>

#include <sys/stat.h>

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

// One line of the file, as byte positions into the whole file's content.
struct Line {
    enum Kind { Blank, Comment, Section, Key, Other };

    Kind kind = Other;
    qsizetype next = 0;       // start of the following line
    bool terminated = false;  // ends in a line break
    QByteArray name;          // section or key name, blanks trimmed
    qsizetype valueBegin = 0; // value of a key line, blanks trimmed
    qsizetype valueEnd = 0;
};

Line parseLine(const TextForm &form, const QByteArray &data, qsizetype begin)
{
    Line line;
    // A line ends at LF, CR LF or a CR on its own.
    qsizetype end = begin;
    while (end < data.size() && data[end] != '\n' && data[end] != '\r')
        ++end;
    if (end == data.size()) {
        line.next = end;
    } else {
        const bool crlf = data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n';
        line.next = end + (crlf ? 2 : 1);
        line.terminated = true;
    }

    qsizetype at = begin;
    while (at < end && isBlank(data[at]))
        ++at;
    if (at == end) {
        line.kind = Line::Blank;
        return line;
    }
    if (data[at] == ';' || data[at] == '#') {
        line.kind = Line::Comment;
        return line;
    }
    if (data[at] == '[') {
        const qsizetype close = findAscii(form, data, at + 1, end, ']');
        if (close >= 0) {
            line.kind = Line::Section;
            qsizetype nameBegin = at + 1;
            qsizetype nameEnd = close;
            while (nameBegin < nameEnd && isBlank(data[nameBegin]))
                ++nameBegin;
            while (nameEnd > nameBegin && isBlank(data[nameEnd - 1]))
                --nameEnd;
            line.name = data.mid(nameBegin, nameEnd - nameBegin);
        }
        return line;
    }
    const qsizetype equals = findAscii(form, data, at, end, '=');
    if (equals < 0)
        return line;
    qsizetype nameEnd = equals;
    while (nameEnd > at && isBlank(data[nameEnd - 1]))
        --nameEnd;
    if (nameEnd == at)
        return line;
    line.kind = Line::Key;
    line.name = data.mid(at, nameEnd - at);
    line.valueBegin = equals + 1;
    while (line.valueBegin < end && isBlank(data[line.valueBegin]))
        ++line.valueBegin;
    line.valueEnd = end;
    while (line.valueEnd > line.valueBegin && isBlank(data[line.valueEnd - 1]))
        --line.valueEnd;
    return line;
}

// The lines of the file, after its byte-order mark.
QList<Line> parseLines(const TextForm &form, const QByteArray &data)
{
    QList<Line> lines;
    for (qsizetype at = form.markSize(); at < data.size(); at = lines.back().next)
        lines.append(parseLine(form, data, at));
    return lines;
}

bool sameName(const TextForm &form, const QByteArray &onDisk, const QString &wanted)
{
    return form.decode(onDisk).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where a key stands in the file: the first section of that name, the first
// line of that key in it, and the section's last non-blank line (its header
// when it has none). -1 where there is none.
struct Place {
    qsizetype section = -1;
    qsizetype key = -1;
    qsizetype lastNonBlank = -1;
};

Place findKey(const TextForm &form, const QList<Line> &lines, const QString &section,
              const QString &key)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Section && sameName(form, lines[i].name, section)) {
            place.section = i;
            break;
        }
    }
    if (place.section < 0)
        return place;
    place.lastNonBlank = place.section;
    for (qsizetype i = place.section + 1; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (line.kind == Line::Section)
            break;
        if (line.kind != Line::Blank)
            place.lastNonBlank = i;
        if (line.kind == Line::Key && sameName(form, line.name, key)) {
            place.key = i;
            break;
        }
    }
    return place;
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

bool quotedPair(const QByteArray &value)
{
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

// The whole content of a regular file; false when it is missing, is not a
// regular file or cannot be read.
bool readRegularFile(const QString &file, QByteArray *data)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    *data = in.readAll();
    return in.error() == QFileDevice::NoError;
}

// True when `file` is not a symbolic link, or is one that points to a file
// of the link's own owner: a link that someone else placed must not carry a
// write (with a password in it) to a file of the program's user.
bool isOwnLinkOrNoLink(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat link {
    };
    struct stat target {
    };
    if (::lstat(path.constData(), &link) != 0)
        return false;
    if (!S_ISLNK(link.st_mode))
        return true;
    return ::stat(path.constData(), &target) == 0 && target.st_uid == link.st_uid;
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

QByteArray withKey(const TextForm &form, const QByteArray &data, const QString &section,
                   const QString &key, const QString &value)
{
    const QList<Line> lines = parseLines(form, data);
    const Place place = findKey(form, lines, section, key);
    const QByteArray eol = lineBreakOf(data);
    const QByteArray valueBytes = encodeValue(form, value);
    const QByteArray keyLine = form.encode(key) + '=' + valueBytes + eol;

    QByteArray out = data;
    if (place.key >= 0) {
        const Line &line = lines[place.key];
        out.replace(line.valueBegin, line.valueEnd - line.valueBegin, valueBytes);
    } else if (place.section >= 0) {
        const Line &last = lines[place.lastNonBlank];
        out.insert(last.next, last.terminated ? keyLine : eol + keyLine);
    } else {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += eol;
        out += '[' + form.encode(section) + ']' + eol + keyLine;
    }
    return out;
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
    const QList<Line> lines = parseLines(form, data);
    const Place place = findKey(form, lines, sectionName, keyName);
    if (place.key < 0)
        return {};

    const Line &line = lines[place.key];
    QByteArray value = data.mid(line.valueBegin, line.valueEnd - line.valueBegin);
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
                 const QString &file)
{
    if (file.isEmpty() || entries.isEmpty())
        return false;
    QString sectionName = trimBlanks(section);
    if (sectionName.isEmpty())
        sectionName = kDefaultSection;

    // Only a regular file is rewritten; a missing one is created only in an
    // existing folder, and a broken symbolic link is left alone.
    const QFileInfo info(file);
    QByteArray data;
    const bool exists = info.exists();
    if (exists) {
        if (!readRegularFile(file, &data) || !isOwnLinkOrNoLink(file))
            return false;
    } else if (info.isSymLink() || !QFileInfo(info.absolutePath()).isDir()) {
        return false;
    }

    // Every key or none: one that cannot be written refuses them all.
    const TextForm form = TextForm::of(data);
    QByteArray content = data;
    for (const auto &[key, value] : entries) {
        const QString keyName = trimBlanks(key);
        if (keyName.isEmpty() || value.isEmpty() || !storable(form, sectionName, keyName, value))
            return false;
        content = withKey(form, content, sectionName, keyName, value);
    }

    // The new content goes to a temporary file beside the old one, which
    // replaces it only once fully written: a failure at any point leaves the
    // old file whole. A folder that refuses the temporary file, while the
    // file itself may be written, gets the file written in place rather
    // than the login lost. The file holds a password: private after every
    // write.
    QSaveFile out(file);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        return false;
    }
    if (out.write(content) != content.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

QString cutAtNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

} // namespace marovi::ini
