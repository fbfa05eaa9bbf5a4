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

// Percent-encoding of a text for a web address: the UTF-8 bytes of the text;
// "*", "-", ".", "@", "_" and the letters A-Z, a-z stay, a blank becomes "%20",
// every other byte (digits too) "%" and two lower-case hexadecimal digits.
QString URLEncode(const QString& text);
