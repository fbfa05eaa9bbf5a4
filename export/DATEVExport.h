#pragma once
#include <QString>
#include <QtGlobal>

// Personal-account template of the debtor settings, resolved for one document.
//
// The template is taken in upper case. "%MONAT%" (with a month 1..12) becomes the
// month as two digits; otherwise "%MAIL%" (with an e-mail) or "%NAME%" (with a
// name) becomes the alphabet position of the text's first letter as two digits.
// After a replacement the whole text is read as a 32-bit integer into account and
// the result is true; when that text is no integer (a second placeholder left, a
// number out of range) account becomes fallbackAccount and the result is false.
// Without a replacement, a template of digits only is the account, anything else
// gives defaultCollectiveAccount (the collective debtor account of the configured
// account length); the result is false.
bool ResolvePersonalAccount(qint64& account, const QString& accountTemplate, int month,
                            const QString& email, const QString& name,
                            qint64 defaultCollectiveAccount, qint32 fallbackAccount = 0);

// Alphabet position (a = 1 ... z = 26) of the first character of the trimmed text,
// letter case ignored; 0 for any other first character and for an empty text.
int LetterIndex(const QString& text);
