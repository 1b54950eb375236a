// Splitting one fuzzer input into the pieces a harness needs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// The input cut at every 0x1F byte (the unit separator), padded with empty
// pieces to at least `count`.
inline QList<QByteArray> pieces(const uint8_t *data, size_t size, int count)
{
    QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\x1f');
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

// Stops the run with a finding when a property does not hold.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace fuzz
