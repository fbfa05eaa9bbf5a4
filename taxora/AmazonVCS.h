#pragma once
#include <QString>

// Document numbers of Amazon's VAT Calculation Service: a leading part, a
// country code, a token, a year and a sequence, separated by dashes
// ("INV-DE-ABC123-2023-1000"). TAmazonVCS recognises such a number, splits it
// and builds its short form ("IDE23-1000").
class TAmazonVCS
{
public:
    // Kind of number.
    enum : qint32 {
        KindInvoice = 0,           // "INV-"
        KindSimInvoice = 1,        // "SIM-INV-"
        KindCreditNote = 2,        // "CN-"
        KindSimCreditNote = 3,     // "SIM-CN-"
        KindGerman = 4,            // "DE-" with digits and exactly two more dashes
        KindNotAvailable = 5,      // "N/A_" without any dash
        KindReceipt = 6,           // "RECEIPT-"
        KindOther = 7,             // "DOC-"
        KindNoVcs = 8,             // anything else
    };

    // Classifies the number and fills the fields; never fails.
    explicit TAmazonVCS(const QString& number);

    // Replaces the number by the short form of the number given to the constructor.
    void ShortenVcsNumber(QString& number) const;
    QString ShortForm() const;

    qint32 Kind = KindNoVcs;
    QString Country;
    qint32 Year = 0;
    QString Sequence = QStringLiteral("0");
    QString Token;

private:
    void ParseRest(const QString& rest);
};
