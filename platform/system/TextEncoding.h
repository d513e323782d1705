#pragma once

#include <QByteArray>
#include <QString>

// The Windows ANSI code page of the system's text files (Windows-1252): Latin-1 plus the
// printable characters that code page puts into 0x80-0x9F.
QString DecodeAnsi(const QByteArray &bytes);
// Characters the code page lacks become "?".
QByteArray EncodeAnsi(const QString &text);

// Reads a text file's bytes as Windows text-file loading does: a byte-order mark selects UTF-8,
// UTF-16 LE or UTF-16 BE (the mark is dropped); without one the ANSI code page applies.
QString DecodeTextFileBytes(const QByteArray &bytes);
