/*
 * Checks TGloJTL's Load and Save against an in-memory configuration under Client01/JTL/. A table
 * of single keys traces each stored text to the loaded field and to the text written back. Further
 * tests cover an old key, logging of bad values, scrambled passwords, passwords inside connection
 * strings, the values SetDefaults gives, and keys Save leaves alone. Every test sets up
 * TSettingsEnv first, and its LogText is read to check which keys and values reach the log. The
 * connection tests share cConnectionForms, once with the password set in memory and once with a
 * clear string stored as in an older file.
 */
#include "settings/GloJTL.h"
#include "base/Log.h"
#include "base/Scrambler.h"
#include "base/XMLConfig.h"

#include "SettingsEnvSupport.h"

#include <functional>

namespace {
// Load and Save take this prefix itself, not a client name; Stored appends the key and "/Value" to
// it.
const QString cBase = QStringLiteral("Client01/JTL/");

// Returns "<missing>" for an absent key, so an empty stored value and no value stay
// distinguishable.
QString Stored(const TXMLConfig& config, const QString& key)
{
    return config.GetValue(cBase + key + "/Value", QStringLiteral("<missing>"));
}

// A null stored text leaves the key out, and a null expectWritten skips the write-back check for
// that row.
struct TKeyCase {
    const char* key;
    const char* stored;  // nullptr: key missing
    std::function<QString(const TGloJTL&)> loaded;
    QString expectLoaded;
    const char* expectWritten;  // nullptr: not checked
};

QString N(qint64 v)
{
    return QString::number(v);
}
}

// Stored text -> loaded field -> text written back, one key at a time.
TEST(JTLSettings, KeysLoadAndWriteBack)
{
    TSettingsEnv env;
    // The rows show several rules. OnlyShippingVATID "True"/"False" loads 0/1, with no write-back
    // check. SourceVATID names match without regard to case, and Save writes them in upper case.
    // ConnectionTyp "1" and "MSSQLOLD" both load 9 and are written "MSSQLSSL". OrderLedger is
    // inverted, "0" loading 1. DocSelectType and JTLPOS/LedgerAssignment match only the exact
    // spelling, so "ID" and "shop" take defaults. An unknown Belegfeld2 name such as "OrderNo"
    // loads 13 and is written "noentry".
    const TKeyCase cases[] = {
        {"Order/OnlyShippingVATID", "True", [](const TGloJTL& j) { return N(j.Order.SourceVATID); }, "0", nullptr},
        {"Order/OnlyShippingVATID", "False", [](const TGloJTL& j) { return N(j.Order.SourceVATID); }, "1", nullptr},
        {"Order/SourceVATID", "all", [](const TGloJTL& j) { return N(j.Order.SourceVATID); }, "2", "ALL"},
        {"Order/SourceVATID", "Shipping", [](const TGloJTL& j) { return N(j.Order.SourceVATID); }, "0", "SHIPPING"},
        {"Order/SourceVATID", "SHIPPING_BILL", [](const TGloJTL& j) { return N(j.Order.SourceVATID); }, "1", "SHIPPING_BILL"},
        {"Order/SourceVATID", nullptr, [](const TGloJTL& j) { return N(j.Order.SourceVATID); }, "1", "SHIPPING_BILL"},
        {"ConnectionTyp", "MSSQLOLD", [](const TGloJTL& j) { return N(qint64(j.SQLServer.ServerType)); }, "9", "MSSQLSSL"},
        {"ConnectionTyp", "1", [](const TGloJTL& j) { return N(qint64(j.SQLServer.ServerType)); }, "9", "MSSQLSSL"},
        {"ConnectionTyp", "0", [](const TGloJTL& j) { return N(qint64(j.SQLServer.ServerType)); }, "0", "ODBC"},
        {"ConnectionTyp", "MSSQL", [](const TGloJTL& j) { return N(qint64(j.SQLServer.ServerType)); }, "8", "MSSQL"},
        {"ConnectionTyp", "odbc", [](const TGloJTL& j) { return N(qint64(j.SQLServer.ServerType)); }, "8", "MSSQL"},
        {"ConnectionTyp", nullptr, [](const TGloJTL& j) { return N(qint64(j.SQLServer.ServerType)); }, "0", "ODBC"},
        {"OrderLedger", "0", [](const TGloJTL& j) { return N(j.OrderLedger); }, "1", "0"},
        {"OrderLedger", "1", [](const TGloJTL& j) { return N(j.OrderLedger); }, "0", "1"},
        {"OrderLedger", nullptr, [](const TGloJTL& j) { return N(j.OrderLedger); }, "0", "1"},
        {"OS/DocSelectType", "id", [](const TGloJTL& j) { return N(j.DocSelectType); }, "0", "id"},
        {"OS/DocSelectType", "ID", [](const TGloJTL& j) { return N(j.DocSelectType); }, "1", "daterange"},
        {"OS/DocSelectType", nullptr, [](const TGloJTL& j) { return N(j.DocSelectType); }, "1", "daterange"},
        {"LSPOS/NoDebtor", "TRUE", [](const TGloJTL& j) { return N(j.LSPOSNoDebtor); }, "1", "Interface"},
        {"LSPOS/NoDebtor", "lspos", [](const TGloJTL& j) { return N(j.LSPOSNoDebtor); }, "2", "LSPos"},
        {"LSPOS/NoDebtor", "x", [](const TGloJTL& j) { return N(j.LSPOSNoDebtor); }, "0", "Debtor"},
        {"JTLPOS/LedgerAssignment", "Shop", [](const TGloJTL& j) { return N(j.POSLedgerAssignment); }, "1", "Shop"},
        {"JTLPOS/LedgerAssignment", "shop", [](const TGloJTL& j) { return N(j.POSLedgerAssignment); }, "0", "Payment"},
        {"Voucher/Belegfeld1", "custno", [](const TGloJTL& j) { return N(j.Belegfeld1); }, "2", "custno"},
        {"Voucher/Belegfeld2", "OrderNo", [](const TGloJTL& j) { return N(j.Belegfeld2); }, "13", "noentry"},
        {"Voucher/BelegText", nullptr, [](const TGloJTL& j) { return N(j.BelegText); }, "7", "noentry"},
        {"Voucher/BelegText", "SourceISO", [](const TGloJTL& j) { return N(j.BelegText); }, "12", "SourceISO"},
        // 64-bit counters keep values beyond the 32-bit range.
        {"OS/InvoiceID", "5000000000", [](const TGloJTL& j) { return N(j.LastInvoiceID); }, "5000000000", "5000000000"},
        {"OS/VoucherID", "-3", [](const TGloJTL& j) { return N(j.LastVoucherID); }, "-3", "-3"},
        {"OS/MaxDocCount", "12x", [](const TGloJTL& j) { return N(j.MaxDocCount); }, "0", "0"},
        // 16-bit values out of range take the default.
        {"Precision", "70000", [](const TGloJTL& j) { return N(j.Precision); }, "4", "4"},
        {"Precision", "2", [](const TGloJTL& j) { return N(j.Precision); }, "2", "2"},
        {"Precision", "6", [](const TGloJTL& j) { return N(j.Precision); }, "6", "6"},
        {"Precision", "7", [](const TGloJTL& j) { return N(j.Precision); }, "4", "4"},
        {"Precision", "1", [](const TGloJTL& j) { return N(j.Precision); }, "4", "4"},
        {"Precision", "-3", [](const TGloJTL& j) { return N(j.Precision); }, "4", "4"},
        {"CustNoOrg", "-32768", [](const TGloJTL& j) { return N(j.CustNoOrg); }, "-32768", "-32768"},
        {"KPMG/DateFormat", "32768", [](const TGloJTL& j) { return N(j.KPMGDateFormat); }, "0", "0"},
        {"PayPal/AddTransAID", " 7 ", [](const TGloJTL& j) { return N(j.AddTransAID); }, "7", "7"},
        {"Payment/Ledger", nullptr, [](const TGloJTL& j) { return N(j.PaymentLedger); }, "1200", "1200"},
        {"JTLPOS/Ledger", nullptr, [](const TGloJTL& j) { return N(j.POSLedger); }, "1000", "1000"},
        {"Error/TaxClassNotMatch", nullptr, [](const TGloJTL& j) { return N(j.ErrorTaxClassNotMatch); }, "1", "True"},
        {"Error/MixedUST", "tRuE", [](const TGloJTL& j) { return N(j.ErrorMixedUST); }, "1", "True"},
        {"DocField/RulesAlsoForOrderNo", "yes", [](const TGloJTL& j) { return N(j.Numbers.RulesAlsoForOrderNo); }, "1", "True"},
        {"ExportAllOrdersAllClients", "False", [](const TGloJTL& j) { return N(j.ExportAllOrdersAllClients); }, "0", "False"},
        {"OrderPrefix", nullptr, [](const TGloJTL& j) { return j.Numbers.Prefix.OrderPrefix; }, "AU-", "AU-"},
        {"buying/ForeignCurreny", "True", [](const TGloJTL& j) { return N(j.Purchase.ForeignCurrency); }, "1", "True"},
        {"SQLServer/DBName", nullptr, [](const TGloJTL& j) { return j.SQLServer.Database; }, "eazy", "eazy"},
        {"SQLServer/Server", "", [](const TGloJTL& j) { return j.SQLServer.Server; }, "", ""},
        {"SQLServer/User", nullptr, [](const TGloJTL& j) { return j.SQLServer.User; }, "sa", "sa"},
        {"Batch/LastDate", "43831", [](const TGloJTL& j) { return j.BatchLastDate.toString(Qt::ISODate); }, "2020-01-01", "43831"},
        {"Batch/LastDate", nullptr, [](const TGloJTL& j) { return j.BatchLastDate.toString(Qt::ISODate); }, "2024-05-17", "45429"},
        {"Batch/LastDate", "999999999", [](const TGloJTL& j) { return j.BatchLastDate.toString(Qt::ISODate); }, "2024-05-17", "45429"},
    };
    // More rules from the rows. Numbers are trimmed, so " 7 " gives 7, but "12x" fails and gives
    // 0. Precision keeps 2 and 6, while 1, 7, -3 and 70000 give 4. Booleans match without regard
    // to case, and "yes" counts as true. Batch/LastDate is a day count: 43831 loads as the date in
    // its row, while an absent or huge value gives one fallback day, written back as 45429.
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? c.stored : "<missing>"));
        TXMLConfig config = EmptyConfig();
        if (c.stored)
            config.SetValue(cBase + c.key + "/Value", QString::fromUtf8(c.stored));
        TGloJTL jtl;
        jtl.Load(config, cBase);
        EXPECT_EQ(c.loaded(jtl), c.expectLoaded);
        jtl.Save(config, cBase);
        if (c.expectWritten) {
            EXPECT_EQ(Stored(config, c.key), QString::fromUtf8(c.expectWritten));
        }
    }
}

// The old key "True" loads as SourceVATID 0. Save writes the new key as "SHIPPING", so a later
// Load gets the same 0 from it.
TEST(JTLSettings, OldShippingKeyIsReplacedBySourceOnSave)
{
    TSettingsEnv env;
    TXMLConfig config = EmptyConfig();
    config.SetValue(cBase + "Order/OnlyShippingVATID/Value", QString("True"));
    TGloJTL jtl;
    jtl.Load(config, cBase);
    EXPECT_EQ(jtl.Order.SourceVATID, 0);
    jtl.Save(config, cBase);
    EXPECT_EQ(Stored(config, "Order/SourceVATID"), "SHIPPING");
    TGloJTL again;
    again.Load(config, cBase);
    EXPECT_EQ(again.Order.SourceVATID, 0);
}

// An out-of-range number and a non-numeric text do not stop Load. The fields take the defaults 4
// and 0, and each bad value is logged.
TEST(JTLSettings, MalformedValuesAreLoggedNotFatal)
{
    TSettingsEnv env;
    TXMLConfig config = EmptyConfig();
    config.SetValue(cBase + "Precision/Value", QString("99999"));
    config.SetValue(cBase + "OS/InvoiceID/Value", QString("zwölf"));
    TGloJTL jtl;
    jtl.Load(config, cBase);
    EXPECT_EQ(jtl.Precision, 4);
    EXPECT_EQ(jtl.LastInvoiceID, 0);
    const QString log = env.LogText();
    // The full message is checked for Precision: the value, the full key path and the default that
    // now applies. For InvoiceID only the value and the key are checked.
    EXPECT_TRUE(log.contains("Ungültiger Wert <99999> bei <Client01/JTL/Precision/Value>, es gilt der Vorgabewert <4>."))
        << log.toStdString();
    EXPECT_TRUE(log.contains("<zwölf> bei <Client01/JTL/OS/InvoiceID/Value>"));
}

TEST(JTLSettings, PasswordIsStoredScrambledAndDefaultsFromTheInstallation)
{
    TSettingsEnv env;
    {
        // No stored password: the installation's default, saved scrambled.
        TXMLConfig config = EmptyConfig();
        // An empty stored value counts as no password.
        config.SetValue(cBase + "SQLServer/Password/Value", QString());
        TGloJTL jtl;
        jtl.Load(config, cBase);
        EXPECT_EQ(jtl.SQLServer.Password, TSettingsEnv::cERPPassword);
        jtl.Save(config, cBase);
        // The saved text equals ScramblePassword of the default and differs from the clear text.
        EXPECT_EQ(Stored(config, "SQLServer/Password"), ScramblePassword(TSettingsEnv::cERPPassword));
        EXPECT_NE(Stored(config, "SQLServer/Password"), TSettingsEnv::cERPPassword);
    }
    {
        TXMLConfig config = EmptyConfig();
        // A non-ASCII password must pass through scrambling and Load unchanged.
        config.SetValue(cBase + "SQLServer/Password/Value", ScramblePassword("Gehéim!"));
        TGloJTL jtl;
        jtl.Load(config, cBase);
        EXPECT_EQ(jtl.SQLServer.Password, "Gehéim!");
    }
    {
        // A damaged stored password does not stop the load; it is not logged in any form.
        TXMLConfig config = EmptyConfig();
        config.SetValue(cBase + "SQLServer/Password/Value", QString("GEHEIMXX"));
        TGloJTL jtl;
        jtl.Load(config, cBase);
        // The fallback is the same cERPPassword that an empty value gives, and the log checks
        // below look for the key path but not the stored text.
        EXPECT_EQ(jtl.SQLServer.Password, TSettingsEnv::cERPPassword);
        EXPECT_TRUE(env.LogText().contains("Client01/JTL/SQLServer/Password/Value"));
        EXPECT_FALSE(env.LogText().contains("GEHEIMXX"));
    }
}

// The connection forms the data-source field takes. Secrets: the texts that
// must never stand in the file in clear (the password and its braced parts).
struct TConnectionForm {
    const char* Name;
    TServerType Type;
    QString Database;
    QStringList Secrets;
};

// The forms cover PWD and Password in any case, blanks or a tab before "=", two password keys in
// one string, and a braced value whose doubled "}}" stands for one "}". They also cover
// KeyStoreSecret and the password after the comma in ClientKey. The plain form has no secret, so
// no scrambled copy is expected for it.
const TConnectionForm cConnectionForms[] = {
    {"plain data source", TServerType::ODBC, "eazy", {}},
    {"connection string in the data-source field", TServerType::ODBC,
     "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv01;UID=sa;PWD=Geheim-1;Encrypt=no", {"Geheim-1"}},
    {"braced password", TServerType::ODBC, "DSN=eazy;UID=sa;PWD={Ge;he}}im-2};APP=x", {"Ge;he", "he}}im-2", "im-2"}},
    {"Password= in lower case", TServerType::ODBC, "Driver=FreeTDS;Server=h;password=Geheim-3", {"Geheim-3"}},
    {"two password keys", TServerType::ODBC, "Driver=FreeTDS;Password=Geheim-4;PWD=Geheim-5", {"Geheim-4", "Geheim-5"}},
    {"connection string in the database field of type 9", TServerType::ODBCString, "Database=eazy;Pwd=Geheim-6",
     {"Geheim-6"}},
    {"a tab before =", TServerType::ODBC, "Driver=FreeTDS;Server=h;UID=sa;PWD\t=S5Tab5", {"S5Tab5"}},
    {"blanks around =", TServerType::ODBC, "Driver=FreeTDS;Server=h;Password \t= \tS5Tab6;APP=x", {"S5Tab6"}},
    {"key vault secret", TServerType::ODBC,
     "DRIVER={ODBC Driver 18 for SQL Server};SERVER=s;KeyStoreAuthentication=KeyVaultClientSecret;"
     "KeyStorePrincipalId=app;KeyStoreSecret=Geheim-7;ColumnEncryption=Enabled",
     {"Geheim-7"}},
    {"client key with its password", TServerType::ODBC,
     "DRIVER={ODBC Driver 18 for SQL Server};SERVER=s;ClientCertificate=file:/c.pem;ClientKey=file:/k.pem,Geheim-8",
     {"Geheim-8"}},
};

// The password is set in memory. After Save, neither a secret nor the separate password
// "Geheim-pw" appears in the file. DBName holds the masked string, and DBNameWithPassword holds
// the scrambled full string only when the string carries a secret.
TEST(JTLSettings, ConnectionStringPasswordIsStoredScrambled)
{
    TSettingsEnv env;
    for (const TConnectionForm& c : cConnectionForms) {
        SCOPED_TRACE(c.Name);
        TXMLConfig config = EmptyConfig();
        TGloJTL jtl;
        jtl.SetDefaults();
        jtl.SQLServer.ServerType = c.Type;
        jtl.SQLServer.Database = c.Database;
        jtl.SQLServer.Password = "Geheim-pw";
        jtl.Save(config, cBase);
        const QString text = config.ToText();
        for (const QString& secret : c.Secrets + QStringList{"Geheim-pw"})
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << "\n" << text.toStdString();
        // The shown text keeps everything but the password.
        EXPECT_EQ(Stored(config, "SQLServer/DBName"), MaskConnectionPasswords(c.Database));
        EXPECT_EQ(Stored(config, "SQLServer/DBNameWithPassword"),
                  c.Secrets.isEmpty() ? QString("<missing>") : ScramblePassword(c.Database));

        TGloJTL loaded;
        loaded.Load(config, cBase);
        EXPECT_EQ(loaded.SQLServer.Database, c.Database);
        EXPECT_EQ(loaded.SQLServer.Password, "Geheim-pw");
        loaded.Save(config, cBase);
        // Saving the loaded object must reproduce the file text exactly, which shows that Load
        // recovers every connection field Save wrote.
        EXPECT_EQ(config.ToText(), text) << "a loaded value is written back as it was";
    }
    // Checked once after all forms: no text starting with "Geheim" reached the log.
    EXPECT_FALSE(env.LogText().contains("Geheim")) << env.LogText().toStdString();
}

// Only the clear DBName is stored, as an older file would hold it. Load takes it as the database.
// Save then removes every secret from the file text, while a second Load still yields the full
// string.
TEST(JTLSettings, ConnectionStringOfAnOlderFileIsReadInClearAndScrambledOnSave)
{
    TSettingsEnv env;
    for (const TConnectionForm& c : cConnectionForms) {
        SCOPED_TRACE(c.Name);
        TXMLConfig config = EmptyConfig();
        config.SetValue(cBase + "SQLServer/DBName/Value", c.Database);
        TGloJTL jtl;
        jtl.Load(config, cBase);
        EXPECT_EQ(jtl.SQLServer.Database, c.Database);
        jtl.Save(config, cBase);
        for (const QString& secret : c.Secrets)
            EXPECT_FALSE(config.ToText().contains(secret)) << secret.toStdString();
        TGloJTL again;
        again.Load(config, cBase);
        EXPECT_EQ(again.SQLServer.Database, c.Database);
    }

    // The password taken out of the string leaves no scrambled copy behind.
    TXMLConfig config = EmptyConfig();
    TGloJTL jtl;
    jtl.SQLServer.Database = "DSN=eazy;PWD=Geheim-7";
    jtl.Save(config, cBase);
    // Once the string holds no secret, Save drops DBNameWithPassword altogether and DBName holds
    // the clear string.
    jtl.SQLServer.Database = "DSN=eazy";
    jtl.Save(config, cBase);
    EXPECT_FALSE(config.ToText().contains("DBNameWithPassword")) << config.ToText().toStdString();
    EXPECT_EQ(Stored(config, "SQLServer/DBName"), "DSN=eazy");

    // A shown text changed by hand wins over the scrambled one; the log names keys, no values.
    jtl.SQLServer.Database = "DSN=eazy;PWD=Geheim-8";
    jtl.Save(config, cBase);
    // The edit changes both the data source and the masked password. Load returns the edited text
    // unchanged, mask included.
    config.SetValue(cBase + "SQLServer/DBName/Value", QString("DSN=other;PWD=xxxxx"));
    TGloJTL edited;
    edited.Load(config, cBase);
    EXPECT_EQ(edited.SQLServer.Database, "DSN=other;PWD=xxxxx");
    EXPECT_TRUE(env.LogText().contains("Client01/JTL/SQLServer/DBNameWithPassword/Value"));
    EXPECT_FALSE(env.LogText().contains("Geheim")) << env.LogText().toStdString();
}

// The values a new installation has always started with; a file without the keys
// gives them too (SettingsDefaultsTest).
TEST(JTLSettings, DefaultsAreThoseOfANewInstallation)
{
    TSettingsEnv env;
    TGloJTL jtl;
    // 77 and true stand for values left over from earlier use; SetDefaults must bring both back.
    jtl.LastInvoiceID = 77;
    jtl.Order.IgnoreVoucher = true;
    jtl.SetDefaults();
    EXPECT_EQ(jtl.Numbers.Prefix.OrderPrefix, "AU-");
    EXPECT_EQ(jtl.BelegText, 7);
    EXPECT_EQ(jtl.Belegfeld1, 13);
    EXPECT_EQ(jtl.Order.SourceVATID, 1);
    EXPECT_EQ(jtl.DocSelectType, 1);
    EXPECT_EQ(jtl.SQLServer.ServerType, TServerType::ODBC);
    EXPECT_EQ(jtl.SQLServer.Server, "localhost");
    EXPECT_EQ(jtl.SQLServer.Database, "eazy");
    EXPECT_EQ(jtl.SQLServer.User, "sa");
    // The default password comes from the environment's cERPPassword, not from a fixed text in
    // this test.
    EXPECT_EQ(jtl.SQLServer.Password, TSettingsEnv::cERPPassword);
    EXPECT_EQ(jtl.Precision, 4);
    EXPECT_EQ(jtl.PaymentLedger, 1200);
    EXPECT_TRUE(jtl.Order.CorrectionOfShipCountry);
    // Every field is reset, also those a client switch left behind.
    EXPECT_EQ(jtl.LastInvoiceID, 0);
    EXPECT_FALSE(jtl.Order.IgnoreVoucher);
}

// Load reads IgnoreLSPOSOrder and Belegfeld2, but Save does not write them back from the fields.
// Clearing the fields and saving leaves the stored "True" in place, and CreditBillasBillno, never
// stored, stays absent.
TEST(JTLSettings, ReadOnlyKeysSurviveSaves)
{
    TSettingsEnv env;
    TXMLConfig config = EmptyConfig();
    config.SetValue(cBase + "IgnoreLSPOSOrder/Value", QString("True"));
    config.SetValue(cBase + "Belegfeld2/Value", QString("True"));
    TGloJTL jtl;
    jtl.Load(config, cBase);
    EXPECT_TRUE(jtl.IgnoreLSPOSOrder);
    EXPECT_TRUE(jtl.UseBelegfeld2);
    EXPECT_FALSE(jtl.CreditBillAsBillNo);
    jtl.IgnoreLSPOSOrder = false;
    jtl.UseBelegfeld2 = false;
    // Three saves in a row check that repeated saving neither rewrites nor adds these keys.
    for (int i = 0; i < 3; ++i)
        jtl.Save(config, cBase);
    EXPECT_EQ(Stored(config, "IgnoreLSPOSOrder"), "True");
    EXPECT_EQ(Stored(config, "Belegfeld2"), "True");
    EXPECT_EQ(Stored(config, "CreditBillasBillno"), "<missing>");
}
