/*
 * Percent-encodes text for the web service, byte by byte over its Windows-1252 form.
 */
#include "settings/GloProxy.h"

#include "base/CodePage.h"

QString URLEncode(const QString& text)
{
    static const char digits[] = "0123456789abcdef";
    QString result;
    // The service reads the bytes in the ANSI code page, as it sends its own texts.
    const QByteArray bytes = ToWindows1252(text);
    // Each byte gives at most three characters.
    result.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '*' || b == '-' || b == '.' || b == '@'
            || b == '_') {
            result += QLatin1Char(char(b));
        } else if (b == ' ') {
            result += QStringLiteral("%20");
        } else if (b == '<') {
            result += QStringLiteral("%3C");
        } else {
            result += QLatin1Char('%');
            // Example: byte 0xFC has high nibble 15 ('f') and low nibble 12 ('c'), giving "%fc".
            result += QLatin1Char(digits[b >> 4]);
            result += QLatin1Char(digits[b & 0x0F]);
        }
    }
    return result;
}
