#pragma once
#include <QByteArray>
#include <QString>

// The one way to the Windows ANSI code page (Windows-1252) for every file that is
// written or read in it.
//
// ToWindows1252 writes every character the code page holds as its byte ("ü" 0xFC,
// "€" 0x80, "„" 0x84). A character it does not hold becomes its base letter when
// it is an accented letter ("Ő" -> "O", "ł" -> "l"), otherwise "?". A combining
// accent that cannot be joined with its letter is dropped. The result never
// contains 0x1A, the substitute byte converters put in for unknown characters
// (a U+001A in the text is written as "?" as well).
QByteArray ToWindows1252(const QString& text);

// Bytes in Windows-1252 back to text. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the
// same number.
QString FromWindows1252(const QByteArray& bytes);

// Whether the code page holds the character (a Unicode code point).
bool IsWindows1252Char(char32_t codePoint);
