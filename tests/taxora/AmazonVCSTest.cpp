/*
 * Checks how TAmazonVCS splits a document number into kind, country, token, year and sequence, and
 * how ShortenVcsNumber rewrites the number into its short form. Each table row holds one number
 * with its expected fields, and rows without a short form check only the fields. A second test
 * checks the length limit on the sequence of a number that starts with "N/A_".
 */
#include "taxora/AmazonVCS.h"

#include <gtest/gtest.h>

TEST(AmazonVCS, ClassifiesAndShortens)
{
    // One expected parse. A null shortForm means that row has no short form to compare, so
    // ShortenVcsNumber is not called for it.
    struct Case {
        const char* number;
        qint32 kind;
        const char* country;
        const char* token;
        qint32 year;
        const char* sequence;
        const char* shortForm;
    };
    // The rows also pin down edge cases. Surrounding whitespace, and a space after the last dash,
    // are ignored: "INV-AT-K-2024- 8 " gives sequence "8" and "IAT24-8". A year that does not
    // parse is 0 and shortens to "-2000-0", as in "INV-DE-T1-20X3" giving "IDE-2000-0". The empty
    // string gets the same fields as an unparsable number.
    const Case cases[] = {
        {"INV-DE-ABC123-2023-1000", 0, "DE", "ABC123", 2023, "1000", "IDE23-1000"},
        {"SIM-INV-IT-T9-2021-3", 1, "IT", "T9", 2021, "3", "SIIT21-3"},
        {"CN-FR-XYZ-2022-77", 2, "FR", "XYZ", 2022, "77", "CFR22-77"},
        {"SIM-CN-FR-XYZ-2022-77", 3, "FR", "XYZ", 2022, "77", "SCFR22-77"},
        {"DS-INV-IT-T1-2024-5", 0, "IT", "T1", 2024, "5", "IIT24-5"},
        {"DS-CN-ES-T1-2024-6", 2, "ES", "T1", 2024, "6", "CES24-6"},
        {"INV-DE-T1-2023-9-UOSS", 0, "DE", "T1", 2023, "9", "IDE23-9"},
        {"CN-ES-T7-20230042", 2, "ES", "T7", 2023, "0042", "CES23-0042"},
        {"DOC-AB-2023-15", 7, "XX", "AB", 2023, "15", "D23-15"},
        {"RECEIPT-PL-R1-2024-12", 6, "PL", "R1", 2024, "12", "RPL24-12"},
        {"DE-123-2023-456", 4, "DE", "123", 2023, "456", "DE23-456"},
        {"DE-12A-2023-456", 8, "", "", 0, "0", nullptr},
        {"N/A_123456", 5, "IT", "", 0, "123456", "123456"},
        {"RE-4711", 8, "", "", 0, "0", nullptr},
        {"4711", 8, "", "", 0, "0", nullptr},
        {"inv-DE-T1-2023-9", 8, "", "", 0, "0", nullptr},  // case matters
        {"INV-DEU-1-2023-2", 0, "", "", 0, "0", "I-2000-0"},
        {"INV-DE-T1-1999", 8, "DE", "T1", 0, "0", nullptr},  // no dash before the sequence, no "20"
        {"INV-DE-T1-20X3", 0, "DE", "T1", 0, "0", "IDE-2000-0"},  // year text with a letter
        {"INV-DE-T1-2O23-4", 0, "DE", "T1", 0, "0", "IDE-2000-0"},  // year with a letter
        {"INV-DE", 8, "", "", 0, "0", nullptr},
        {"  INV-AT-K-2024-8 \t", 0, "AT", "K", 2024, "8", "IAT24-8"},
        {"INV-AT-K-2024- 8 ", 0, "AT", "K", 2024, "8", "IAT24-8"},
        {"", 8, "", "", 0, "0", nullptr},
    };
    for (const Case& c : cases) {
        // ShortenVcsNumber is called on a const object, so it rewrites the string it is passed
        // rather than the object's fields.
        const TAmazonVCS vcs(QString::fromUtf8(c.number));
        // Streaming c.number into each expectation names the row that failed.
        EXPECT_EQ(vcs.Kind, c.kind) << c.number;
        EXPECT_EQ(vcs.Country, QString::fromUtf8(c.country)) << c.number;
        EXPECT_EQ(vcs.Token, QString::fromUtf8(c.token)) << c.number;
        EXPECT_EQ(vcs.Year, c.year) << c.number;
        EXPECT_EQ(vcs.Sequence, QString::fromUtf8(c.sequence)) << c.number;
        if (c.shortForm) {
            QString number = QString::fromUtf8(c.number);
            vcs.ShortenVcsNumber(number);
            EXPECT_EQ(number, QString::fromUtf8(c.shortForm)) << c.number;
        }
    }
}

TEST(AmazonVCS, NotAvailableSequenceIsCut)
{
    // 300 sevens follow the prefix. The number is still expected to get kind 5, with the sequence
    // cut to 200 characters instead of the number being refused.
    const TAmazonVCS vcs(QStringLiteral("N/A_") + QString(300, QLatin1Char('7')));
    EXPECT_EQ(vcs.Kind, 5);
    EXPECT_EQ(vcs.Sequence.size(), 200);
}
