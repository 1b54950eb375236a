// The settings file: any file content read with any names, and a write
// followed by a read of the same key, which must give the value back while
// the other keys keep theirs.
#include "fuzzinput.h"
#include "settings/ini.h"
#include "text/codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marovi::ini;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("cfg.ini"));
    const QList<QByteArray> parts = fuzz::pieces(data, size, 4);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(parts[0]);
    }
    const QString section = marovi::fromAnsi(parts[1]);
    const QString key = marovi::fromAnsi(parts[2]);
    const QString value = marovi::fromAnsi(parts[3]);

    const QString before = readValue(section, key, file);
    fuzz::require(!before.contains(QLatin1Char('\n')) && !before.contains(QLatin1Char('\r')));
    fuzz::require(marovi::toAnsi(before).size() <= kMaxValueBytes);
    const QString code = readValue(QStringLiteral("daili"), QStringLiteral("code"), file);

    if (writeValue(section, key, value, file)) {
        fuzz::require(readValue(section, key, file) == value);
        const bool sameKey = key.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0 &&
                             (section.compare(QLatin1String("daili"), Qt::CaseInsensitive) == 0);
        if (!sameKey)
            fuzz::require(readValue(QStringLiteral("daili"), QStringLiteral("code"), file) == code);
    } else {
        // A refused write leaves every byte as it was.
        QFile in(file);
        fuzz::require(in.open(QIODevice::ReadOnly) && in.readAll() == parts[0]);
    }
    return 0;
}
