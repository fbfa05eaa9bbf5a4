#pragma once
#include <QString>

class TXMLConfig;

// Proxy server of the HTTP client; an empty host means no proxy.
class TGloProxy
{
public:
    QString Host;
    qint32 Port = 0;
    QString User;
    QString Password;
};

// Percent-encoding of a text for the web service: the bytes of the text in the
// Windows ANSI code page (Windows-1252, "ü" one byte 0xFC: "%fc"), which the
// service decodes them in; a character the code page lacks goes as its base
// letter or "?" (ToWindows1252). "*", "-", ".", "@", "_" and the letters A-Z,
// a-z stay, a blank becomes "%20", every other byte (digits too) "%" and two
// lower-case hexadecimal digits.
QString URLEncode(const QString& text);
