/*
 * Sets the per-kind defaults of the personal-account settings and turns account texts into account
 * numbers. Templates with a month, e-mail or name placeholder are filled in and read as numbers.
 * Texts typed into the settings are checked and normalised before they are kept.
 */
#include "settings/Personenkonto.h"

#include "base/Formats.h"

#include <QRegularExpression>
#include <limits>

TPersonenkonto::TPersonenkonto(int kind)
{
    // Kind 1 starts with collective account 79000 and no offset. Every other kind, not only 0,
    // gets 65000 with offset 10000.
    if (kind == 1) {
        customer_account_default = QStringLiteral("79000");
        customer_account_plus = 0;
    } else {
        customer_account_default = QStringLiteral("65000");
        customer_account_plus = 10000;
    }
    DetailsIndicator = QStringLiteral("1");
}

qint64 DefaultCollectiveDebtorAccount(int extension)
{
    qint64 account = 65000;
    // Extensions outside 1..4, including 0 and negatives, keep 65000. For example, extension 2
    // multiplies twice and gives 6500000.
    if (extension >= 1 && extension <= 4) {
        for (int i = 0; i < extension; ++i)
            account *= 10;
    }
    return account;
}

namespace {

bool DigitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}

int LetterIndex(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return 0;
    const QChar c = t.at(0);
    if (c < QLatin1Char('a') || c > QLatin1Char('z'))
        return 0;
    // Example: "  Berta" is trimmed and lowered to "berta", and 'b' - 'a' + 1 gives 2.
    return c.unicode() - 'a' + 1;
}

bool ResolvePersonalAccount(qint64& account, const QString& accountTemplate, int month,
                            const QString& email, const QString& name,
                            qint64 defaultCollectiveAccount, qint32 fallbackAccount)
{
    QString text = accountTemplate.toUpper();
    bool replaced = false;
    // Only the first placeholder that has a value is replaced, checked in the order month, mail,
    // name. A placeholder whose value is missing falls through to the next check. Example:
    // "10%monat%" with month 3 becomes "10%MONAT%", then "1003".
    if (text.contains(QLatin1String("%MONAT%")) && month > 0) {
        text.replace(QLatin1String("%MONAT%"), TwoDigits(month));
        replaced = true;
    } else if (text.contains(QLatin1String("%MAIL%")) && !email.isEmpty()) {
        text.replace(QLatin1String("%MAIL%"), TwoDigits(LetterIndex(email)));
        replaced = true;
    } else if (text.contains(QLatin1String("%NAME%")) && !name.isEmpty()) {
        text.replace(QLatin1String("%NAME%"), TwoDigits(LetterIndex(name)));
        replaced = true;
    }

    if (replaced) {
        bool ok = false;
        // The text is read as 32-bit, so a filled template above 2147483647 or one with a second
        // placeholder left in it fails and takes fallbackAccount.
        const qint32 value = text.trimmed().toInt(&ok);
        if (!ok) {
            account = fallbackAccount;
            return false;
        }
        account = value;
        return true;
    }

    bool ok = false;
    // An empty template, any non-digit text and a digit string too long for qint64 all end with
    // the collective account.
    const qint64 value = DigitsOnly(text) ? text.toLongLong(&ok) : 0;
    account = ok ? value : defaultCollectiveAccount;
    return false;
}

std::optional<QString> ReadAccountOrTemplate(const QString& text)
{
    const QString t = text.trimmed();
    // An empty text is a valid value, kept apart from nullopt, which marks text that is no
    // account.
    if (t.isEmpty())
        return QString();
    if (const std::optional<qint64> number = ReadGermanWholeNumber(t, std::numeric_limits<qint64>::max() / 10))
        return QString::number(*number);
    // Digits may stand only before and after a single placeholder. A match keeps the text as
    // typed, letter case included, because upper-casing happens only when the template is
    // resolved.
    static const QRegularExpression pattern(QStringLiteral("^\\d*%(MONAT|MAIL|NAME)%\\d*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (pattern.match(t).hasMatch())
        return t;
    return std::nullopt;
}

std::optional<QString> DefaultDebtorAccountText(const QString& text)
{
    const std::optional<QString> value = ReadAccountOrTemplate(text);
    if (value && (value->isEmpty() || *value == QLatin1String("0")))
        return QStringLiteral("65000");
    return value;
}
