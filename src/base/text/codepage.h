// Conversion between the program's Unicode text and code page 936 (GBK),
// the code page of the settings file, the URL encoding and the tray texts.
#pragma once

#include <QByteArray>
#include <QString>

namespace marovi {

QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);

// The longest prefix of GBK bytes that has at most maxBytes bytes and does
// not end in the middle of a character.
QByteArray ansiPrefix(const QByteArray &bytes, qsizetype maxBytes);

} // namespace marovi
