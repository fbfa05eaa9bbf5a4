/*
 * Tests fixed lookup tables and selection rules. It covers the keys of the document field sources
 * and the choice of a booking text from document values. It also covers position type codes, the
 * additional position codes per ERP index, and the country table with its vehicle code lookup.
 */
#include "settings/ConstTables.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(DocFieldSource, KeysRoundTripAndUnknownKeysReadAsNoEntry)
{
    // The list order gives each index: index i writes keys[i] and reads back as i, with noentry at
    // 7.
    const QStringList keys = {"orderno", "billno", "custno", "afterbuycustno", "reasonforpayment",
                              "voucherno", "text", "noentry", "amaorderid", "paymenttarget",
                              "extorderno", "ConfirmationNumber", "SourceISO"};
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(DocFieldSourceKey(i), keys[i]) << i;
        EXPECT_EQ(DocFieldSourceFromKey(keys[i]), i) << keys[i].toStdString();
    }
    // Keys compare exactly; what is not a key reads as 13 and writes as "noentry".
    for (const char* unknown : {"OrderNo", "confirmationnumber", "", " custno", "xyz"})
        EXPECT_EQ(DocFieldSourceFromKey(unknown), 13) << unknown;
    // Indices outside 0..12, including 13 and negative ones, write as noentry.
    for (int n : {13, 14, -1, 1000})
        EXPECT_EQ(DocFieldSourceKey(n), "noentry") << n;
}

TEST(BookingTextSource, PicksTheConfiguredValueFollowedByABlank)
{
    struct Case {
        const char* docType;
        int kind;
        TBookingTextSources sources;
        const char* expected;
    };
    // Values: order A-1, invoice R-7, credit note G-1001, customer 4711, web order W-9, origin AT.
    const Case cases[] = {
        {"V", 0, {5, 7, 7}, "G-1001 "},
        {"V", 0, {0, 7, 7}, "A-1 "},
        {"V", 0, {1, 7, 7}, "R-7 "},
        {"V", 0, {2, 7, 7}, "4711 "},
        {"V", 0, {10, 7, 7}, "W-9 "},
        {"V", 0, {12, 12, 12}, ""},  // origin country is no choice for credit notes
        {"V", 2, {7, 1, 1}, ""},     // credit notes read the ERP setting even for purchases
        {"O", 2, {5, 1, 0}, "R-7 "}, // purchase: "EK/BelegText"
        {"O", 2, {7, 10, 7}, "W-9 "},
        {"O", 2, {7, 12, 7}, ""},    // origin country only for sales
        {"O", 2, {7, 5, 7}, ""},     // credit-note number no choice for purchases
        {"O", 0, {5, 1, 0}, "A-1 "}, // sales: "BelegText"
        {"O", 0, {7, 7, 2}, "4711 "},
        {"O", 1, {7, 7, 12}, "AT "},
        {"O", 0, {7, 7, 7}, ""},
        {"O", 0, {7, 7, 13}, ""},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that the result is replaced, even with an empty value.
        QString result = "old";
        SelectBookingTextSource(result, c.docType, "A-1", "R-7", "G-1001", "4711", "Muster GmbH",
                                "W-9", "AT", "Amazon", c.kind, c.sources);
        EXPECT_EQ(result, QString(c.expected)) << c.docType << " kind " << c.kind;
    }
}

TEST(BookingTextSource, AnEmptyValueGivesNoBlank)
{
    QString result;
    // The chosen order number is empty, so the result stays empty without a trailing blank.
    SelectBookingTextSource(result, "O", "", "", "", "", "", "", "", "", 0, {7, 7, 0});
    EXPECT_EQ(result, "");
}

TEST(PositionTypes, FillsAnEmptyCodeFromItsRow)
{
    struct Case {
        int type;
        const char* code;
        const char* caption;
    };
    // Types 0 and 2 to 10 get their own code, and type 0 gets an empty caption. Types outside the
    // table (1, -1, 11) get no code and the caption Ware.
    const Case cases[] = {
        {0, "jtl_freearticle", ""},
        {2, "jtl_shipping", "Versand"},
        {3, "jtl_coupon", "Gutschein"},
        {4, "jtl_voucher", "Gutschrift"},
        {5, "jtl_payment", "Zahlungsgebühr"},
        {6, "jtl_add_shipping", "zusätz. Versandgebühr"},
        {7, "jtl_new_customer_coupon", "Gutschein Neukunde"},
        {8, "jtl_COD_charge", "Nachnahme"},
        {9, "jtl_shipping_per_art", "Versand pro Artikel"},
        {10, "jtl_packaging", "Verpackung"},
        {1, "", "Ware"},
        {-1, "", "Ware"},
        {11, "", "Ware"},
    };
    for (const Case& c : cases) {
        // caption starts as "x" to show that it is always overwritten.
        QString code, caption = "x";
        PositionTypeCode(c.type, code, caption);
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.type;
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.type;
    }
}

TEST(PositionTypes, KeepsACodeThatIsAlreadySet)
{
    QString code = "abc", caption;
    // With a code already set, the lookup for type 2 is skipped, so the caption falls back to Ware
    // rather than that type's caption.
    PositionTypeCode(2, code, caption);
    EXPECT_EQ(code, "abc");
    EXPECT_EQ(caption, "Ware");
}

TEST(PositionTypes, AdditionalCodesOnlyForThisErp)
{
    QStringList codes = {"stale"};
    int count = -1;
    // Index 0 replaces the stale list with eleven codes. Index 3 empties the list and sets count
    // to 0.
    GetAdditionalPositionCodes(codes, 0, count);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(codes, (QStringList{"jtl_shipping", "jtl_coupon", "jtl_voucher", "jtl_payment",
                                  "jtl_add_shipping", "jtl_new_customer_coupon", "jtl_COD_charge",
                                  "jtl_shipping_per_art", "jtl_packaging", "jtl_freearticle",
                                  "jtl_voucher_order"}));
    GetAdditionalPositionCodes(codes, 3, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(codes.isEmpty());
}

TEST(CountryTable, HasItsRowsInOrder)
{
    const auto& table = CountryTable();
    // There are 110 rows, and index 71 is the Netherlands row, whose vehicle code is checked.
    // Class holds only 0, 1 or 2, and exactly one row has class 1.
    ASSERT_EQ(table.size(), 110);
    EXPECT_EQ(table.first().Name, "Afghanistan");
    EXPECT_EQ(table.last().ISO, "CY");
    EXPECT_EQ(table[71].Name, "Niederlande");
    EXPECT_EQ(table[71].VehicleCode, "ML");
    QSet<QString> classTwo;
    int classOne = 0;
    for (const TCountryRow& row : table) {
        if (row.Class == "2")
            classTwo << row.ISO;
        else if (row.Class == "1")
            ++classOne;
        else
            EXPECT_EQ(row.Class, "0") << row.ISO.toStdString();
    }
    EXPECT_EQ(classOne, 1);
    EXPECT_EQ(classTwo, (QSet<QString>{"BE", "BG", "DK", "EE", "FI", "GM", "GR", "GB", "IE", "IS",
                                       "IT", "LV", "LT", "LU", "MT", "NL", "AT", "PL", "PT", "RO",
                                       "SE", "SK", "SI", "ES", "CZ", "TR", "HU", "UA", "CY"}));
}

TEST(CountryTable, VehicleCodeToISO)
{
    // The lookup trims blanks and maps a vehicle code to the ISO code of its row, so ES gives SV.
    // Unknown codes, lowercase text and empty text come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {" D ", "DE"}, {"ML", "NL"}, {"XX", "XX"}, {"CY", "CY"}, {"A", "AT"}, {"USA", "US"},
        {"d", "d"},    {"", ""},     {"ES", "SV"}, {" RCA", "CF"},
    };
    for (const auto& [code, iso] : cases)
        EXPECT_EQ(VehicleCodeToISO(code), QString(iso)) << code;
}
