/*
 * Classifies VCS document numbers by their leading part and strips prefixes that do not change the
 * layout. ParseRest splits what follows into country, token, year and sequence, and ShortForm
 * rebuilds a compact number from those fields. A number that cannot be split becomes KindNoVcs or
 * keeps the default fields.
 */
#include "taxora/AmazonVCS.h"

namespace {

// Blanks and control characters at both ends go.
QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Any code unit at or below 0x20 counts, so tabs, line breaks and NUL are trimmed along with
    // spaces.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// An empty text counts as all digits, so callers check for empty separately.
bool AllDigits(const QString& text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

TAmazonVCS::TAmazonVCS(const QString& number)
{
    QString text = TrimControls(number);
    // Without any dash, only the N/A_ form is recognised: its country is set to IT, and its
    // sequence is everything after the prefix, up to 200 characters.
    if (!text.contains(QLatin1Char('-'))) {
        if (text.startsWith(QLatin1String("N/A_"))) {
            Kind = KindNotAvailable;
            Country = QStringLiteral("IT");
            Sequence = text.mid(4, 200);
        } else {
            Kind = KindNoVcs;
        }
        return;
    }

    bool simulated = false;
    // SIM- only marks the number as simulated; DS-INV- and DS-CN- lose their DS-, so
    // SIM-DS-INV-DE-X-2023-5 is parsed as INV-DE-X-2023-5.
    if (text.startsWith(QLatin1String("SIM-"))) {
        text.remove(0, 4);
        simulated = true;
    }
    if (text.startsWith(QLatin1String("DS-INV-")))
        text.remove(0, 3);
    if (text.startsWith(QLatin1String("DS-CN-")))
        text.remove(0, 3);
    const qsizetype uoss = text.indexOf(QLatin1String("-UOSS"));
    if (uoss >= 0)
        text.remove(uoss, 5);

    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString head = dash >= 0 ? text.left(dash) : text;
    const QString rest = dash >= 0 ? text.mid(dash + 1, 100) : QString();

    if (head == QLatin1String("INV")) {
        Kind = simulated ? KindSimInvoice : KindInvoice;
        ParseRest(rest);
    } else if (head == QLatin1String("DOC")) {
        Kind = KindOther;
        // DOC numbers carry no country, so the placeholder XX lets ParseRest take the next part as
        // the token.
        ParseRest(QStringLiteral("XX-") + rest);
    } else if (head == QLatin1String("RECEIPT")) {
        Kind = KindReceipt;
        ParseRest(rest);
    } else if (head == QLatin1String("CN")) {
        Kind = simulated ? KindSimCreditNote : KindCreditNote;
        ParseRest(rest);
    } else if (head == QLatin1String("DE")) {
        // The rest must hold only digits and exactly two dashes, as in 12345-2023-7; DE- is put
        // back so that ParseRest reads DE as the country.
        const QString trimmed = TrimControls(rest);
        bool digitsAndDashes = true;
        for (QChar c : trimmed)
            if (c != QLatin1Char('-') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
                digitsAndDashes = false;
        if (digitsAndDashes && trimmed.count(QLatin1Char('-')) == 2) {
            Kind = KindGerman;
            ParseRest(QStringLiteral("DE-") + rest);
        } else {
            Kind = KindNoVcs;
        }
    } else {
        Kind = KindNoVcs;
    }
}

// Country, token, year and sequence, separated by dashes.
void TAmazonVCS::ParseRest(const QString& rest)
{
    // A missing dash after the country or the token gives KindNoVcs. A country other than two
    // characters stops the parse but keeps the kind.
    qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        Kind = KindNoVcs;
        return;
    }
    const QString country = rest.left(dash);
    QString remaining = rest.mid(dash + 1, 100);
    if (country.size() != 2)
        return;
    Country = country;

    dash = remaining.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        Kind = KindNoVcs;
        return;
    }
    Token = remaining.left(dash);
    remaining = remaining.mid(dash + 1);

    QString yearText;
    QString sequenceText;
    dash = remaining.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        yearText = remaining.left(dash);
        sequenceText = remaining.mid(dash + 1);
    } else if (remaining.startsWith(QLatin1String("20"))) {
        yearText = remaining.left(4);
        sequenceText = remaining.mid(4);
    } else {
        Kind = KindNoVcs;
        return;
    }

    // An empty or non-digit year leaves Year and Sequence at their defaults.
    if (!yearText.isEmpty() && AllDigits(yearText)) {
        bool ok = false;
        const int year = yearText.toInt(&ok);
        Year = ok ? year : 0;
        Sequence = TrimControls(sequenceText);
    }
}

QString TAmazonVCS::ShortForm() const
{
    // N/A numbers shorten to their sequence alone.
    if (Kind == KindNotAvailable)
        return Sequence;
    QString letters;
    switch (Kind) {
    case KindInvoice: letters = QStringLiteral("I") + Country; break;
    case KindSimInvoice: letters = QStringLiteral("SI") + Country; break;
    case KindCreditNote: letters = QStringLiteral("C") + Country; break;
    case KindSimCreditNote: letters = QStringLiteral("SC") + Country; break;
    case KindGerman: letters = Country; break;
    case KindReceipt: letters = QStringLiteral("R") + Country; break;
    case KindOther: letters = QStringLiteral("D"); break;
    default: letters = QStringLiteral("X") + Country; break;
    }
    // The year minus 2000 is written in two digits, so INV-DE-ABC123-2023-1000 becomes IDE23-1000.
    return letters + QString::asprintf("%2.2d", Year - 2000) + QLatin1Char('-') + Sequence;
}

void TAmazonVCS::ShortenVcsNumber(QString& number) const
{
    // The incoming text is ignored; the result comes only from the number given to the
    // constructor.
    number = ShortForm();
}
