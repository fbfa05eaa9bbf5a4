#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocument.h"
#include "app/OrderListModel.h"

#include "base/AppEnv.h"
#include "base/ui/Prompt.h"
#include "tests/support/StandIn.h"

#include <QCoreApplication>
#include <QSqlRecord>
#include <algorithm>
#include <functional>
#include <limits>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using FT = TDBFieldType;

// "NAME type" of every column of a table, in order, as SQLite reports it
// (SQLite upper-cases some type names, so types are compared in lower case).
QStringList ColumnLayout(const TOrderTables& store, const QString& table)
{
    QStringList cols;
    QSqlQuery q(store.Database());
    EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)));
    while (q.next())
        cols << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString().toLower();
    return cols;
}

// "index: column" of every index of a table.
QStringList IndexLayout(const TOrderTables& store, const QString& table)
{
    QStringList out;
    QSqlQuery q(store.Database());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1' "
                                      "AND sql IS NOT NULL ORDER BY name").arg(table)));
    while (q.next()) {
        QSqlQuery cols(store.Database());
        EXPECT_TRUE(cols.exec(QStringLiteral("PRAGMA index_info(\"%1\")").arg(q.value(0).toString())));
        QStringList names;
        while (cols.next())
            names << cols.value(2).toString();
        out << q.value(0).toString() + QStringLiteral(": ") + names.join(QLatin1Char(','));
    }
    return out;
}

QStringList Oids(const TOrderTables& store, const QVector<qint64>& keys)
{
    QStringList out;
    for (qint64 k : keys)
        out << store.ReadRow(QStringLiteral("TORDER"), k).value(QStringLiteral("OID")).toString();
    return out;
}

class OrderTablesTest : public ::testing::Test
{
protected:
    // The document list follows the store as the data module's list does.
    void SetUp() override
    {
        store.PrepareTables(true);
        m_list = NewList();
        store.AddOrderListListener([this] { m_list->Reload(); });
    }
    std::unique_ptr<TOrderListModel> NewList()
    {
        auto made = std::make_unique<TOrderListModel>(store);
        made->Reload();
        return made;
    }
    TOrderListModel* OrderSource() const { return m_list.get(); }

    qint64 AddDoc(const QString& oid, const QVariant& level, QVariantMap more = {})
    {
        more.insert(QStringLiteral("OID"), oid);
        more.insert(QStringLiteral("FehlerTyp"), level);
        return store.AppendRow(QStringLiteral("TORDER"), more);
    }
    void AddPosition(const QString& oid, const QString& artNo)
    {
        store.AppendRow(QStringLiteral("TPRODUCT"), {{"OID", oid}, {"ArtNo", artNo}, {"Menge", 1.0}});
    }
    void AddAddress(const QString& oid, const QString& typ)
    {
        store.AppendRow(QStringLiteral("TADRESS"), {{"OID", oid}, {"Typ", typ}});
    }

    TOrderTables store;
    std::unique_ptr<TOrderListModel> m_list;
};

} // namespace

TEST(OrderTablesBuilder, StatementsFollowTheDefinitions)
{
    const TTableFieldDefs defs = {
        {"Id", FT::ftAutoInc, 0},   {"oid", FT::ftString, 20},  {"Menge", FT::ftFloat, 0},
        {"Memo", FT::ftMemo, 0},    {"Typ", FT::ftSmallint, 0}, {"Flag", FT::ftBoolean, 0},
        {"Datum", FT::ftDate, 0},   {"Zeit", FT::ftDateTime, 0}, {"Nr", FT::ftInteger, 0},
        {"Big", FT::ftLargeint, 0}, {"Blob", FT::ftBlob, 0},
    };
    // A type that makes no column leaves neither a clause nor a comma.
    EXPECT_EQ(BuildCreateTableSql("T", 10, defs).toStdString(),
              "CREATE TABLE \"T\" (\"ID\" integer PRIMARY KEY AUTOINCREMENT,\"OID\" varchar(20),\"MENGE\" real,"
              "\"TYP\" SMALLINT,\"FLAG\" boolean,\"DATUM\" DateTime,\"ZEIT\" DateTime,\"NR\" integer,\"BIG\" bigint)");
    // Only the definitions up to the highest index; an index past the array ends at its last entry.
    EXPECT_EQ(BuildCreateTableSql("T", 2, defs).toStdString(),
              "CREATE TABLE \"T\" (\"ID\" integer PRIMARY KEY AUTOINCREMENT,\"OID\" varchar(20),\"MENGE\" real)");
    EXPECT_EQ(BuildCreateTableSql("T", 99, defs), BuildCreateTableSql("T", 10, defs));

    EXPECT_EQ(BuildUpdateSql("T", 3, defs, "ID", "OID").toStdString(),
              "UPDATE \"T\" SET \"MENGE\" = :MENGE,\"MEMO\" = :MEMO where (\"ID\" = :ID)");
    EXPECT_EQ(BuildUpdateSql("T", 2, defs, "OID").toStdString(),
              "UPDATE \"T\" SET \"ID\" = :ID,\"MENGE\" = :MENGE where (\"OID\" = :OID)");
    EXPECT_EQ(BuildInsertSql("T", 2, defs).toStdString(),
              "INSERT INTO \"T\" (\"ID\",\"OID\",\"MENGE\") values (:ID,:OID,:MENGE)");

    struct Case { const char* name; const char* key; const char* second; bool expected; };
    const Case cases[] = {
        {"oid", "OID", "", false}, {"OID", "oid", "", false}, {"Menge", "OID", "", true},
        {"oid", "ID", "OID", false}, {"Id", "ID", "OID", false}, {"Typ", "ID", "OID", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNonKeyField(c.name, c.key, c.second), c.expected) << c.name << " / " << c.key << " / " << c.second;
}

TEST(OrderTablesBuilder, StandardLayoutsHaveTheirSizes)
{
    EXPECT_EQ(OrderFieldDefs().size(), 75);
    EXPECT_EQ(ProductFieldDefs().size(), 38);
    EXPECT_EQ(AddressFieldDefs().size(), 23);
    ASSERT_EQ(OrderIndexDefs().size(), 1);
    EXPECT_EQ(OrderIndexDefs()[0].IndexName, "INDEX");
    EXPECT_EQ(OrderIndexDefs()[0].FieldName, "OID");
}

// The descriptive texts (in column order), which the read cuts to their column when too long,
// and texts of other columns, which it must not cut.
TEST(OrderTablesBuilder, DescriptiveTextsAreTheNamesAndLinesOfText)
{
    const QMap<QString, QStringList> descriptive = {
        {"TORDER", {"Lieferung", "Remark", "Firma", "O_Status", "Status", "Bank1", "Bank2"}},
        {"TPRODUCT", {"Name", "BookText", "Warengrp"}},
        {"TADRESS", {"Anrede", "Firma", "Vorname", "Nachname", "Titel", "AddInfo", "Strasse", "StrAdd", "Ort", "Landlang"}},
    };
    const QMap<QString, const TTableFieldDefs*> layouts = {
        {"TORDER", &OrderFieldDefs()}, {"TPRODUCT", &ProductFieldDefs()}, {"TADRESS", &AddressFieldDefs()}};
    for (auto it = layouts.begin(); it != layouts.end(); ++it) {
        QStringList found;
        for (const RTableFieldDef& def : *it.value())
            if (IsDescriptiveColumn(it.key(), def.Name))
                found << def.Name;
        EXPECT_EQ(found, descriptive.value(it.key())) << qPrintable(it.key());
    }
    // Names in any case, the column's trimmed; an unknown table or column is no descriptive text.
    EXPECT_TRUE(IsDescriptiveColumn("torder", " FIRMA "));
    EXPECT_TRUE(IsDescriptiveColumn("TAdress", "strasse"));
    EXPECT_FALSE(IsDescriptiveColumn("TORDER", "UStID"));
    EXPECT_FALSE(IsDescriptiveColumn("TPRODUCT", "Firma"));
    EXPECT_FALSE(IsDescriptiveColumn("TPAYMENT", "Name"));
}

TEST_F(OrderTablesTest, TablesHaveTheListedColumnsAndIndexes)
{
    const QString order =
        "OID varchar(20)|KBESTELLUNG integer|BELEGF1 varchar(36)|BELEGF2 varchar(36)|KDNR varchar(20)|"
        "FEHLERTYP integer|FEHLERTEXT varchar(2000)|KONTOTRANS boolean|DATUM DateTime|ORDERDATUM DateTime|"
        "BILL2DATUM DateTime|SHIPDATE DateTime|DATEVKONTO integer|KOST1 varchar(36)|KOST2 varchar(36)|"
        "DEPOSIT boolean|IDATUM integer|WAEHRUNG varchar(5)|LIEFERUNG varchar(30)|REMARK varchar(2000)|"
        "BETRAG real|KURS real|ABRZEITR integer|USTLIEF varchar(10)|BUSTID boolean|FIRMA varchar(100)|"
        "O_STATUS varchar(64)|STATUS varchar(64)|USTID varchar(15)|DISCOUNT real|TERMSOFPAY varchar(3)|"
        "IUSTLIEF varchar(10)|LAND varchar(2)|VORGANG varchar(300)|PAYMENT varchar(100)|IPAYMENT integer|"
        "KTOTRANS boolean|BANKKTO1 varchar(100)|BANK1 varchar(100)|BANKBLZ1 varchar(100)|"
        "BANKIBAN1 varchar(100)|BANKBIC1 varchar(100)|BANKKTO2 varchar(100)|BANK2 varchar(100)|"
        "BANKBLZ2 varchar(100)|BANKIBAN2 varchar(100)|BANKBIC2 varchar(100)|TYPE varchar(2)|"
        "VOUCHERID varchar(100)|ORDERNO varchar(100)|AUFTRAGNO varchar(100)|RECHNO varchar(100)|"
        "RECHNOOWN varchar(100)|RECHNOORG varchar(50)|VOUCHNOORG varchar(50)|CINETORDER varchar(100)|"
        "REFERENZ varchar(50)|STZONE integer|DUEDATE DateTime|PAIDAT DateTime|NPLATFORM integer|"
        "PLATFORM varchar(100)|USTSOURCE varchar(3)|USTTARGET varchar(3)|BILLTARGET varchar(3)|"
        "SVATID varchar(25)|SVATIDSOURCE varchar(25)|FIRMENID varchar(3)|KVERSANDART integer|"
        "CUSTGRP integer|SHIPCUR varchar(3)|SHIPCURF real|VATFLAG varchar(50)|FIBUDOCID varchar(50)|"
        "DOCFILEN varchar(50)";
    const QString product =
        "ID integer|OID varchar(20)|ARTNO varchar(50)|NAME varchar(100)|MENGE real|STEUER real|"
        "KOST1 varchar(36)|KOST2 varchar(36)|GKONTO varchar(20)|BELEGF1 varchar(12)|SACHKONTO varchar(20)|"
        "STEUERSATZ SMALLINT|CURRENCY varchar(10)|TYP SMALLINT|TID varchar(20)|PRICENTO real|PRICEBRT real|"
        "PURCHASE real|PURCHASEA real|BOOKTEXT varchar(50)|RABATT real|STKLASSE integer|WEIGHT real|"
        "VOLUME real|TARIC varchar(100)|KWARENGRP integer|KARTIKEL integer|WARENGRP varchar(50)|"
        "NTYPE integer|VATTYP integer|SVATTYP varchar(50)|VATCODE varchar(5)|ISSUE2 varchar(10)|"
        "ISOLAGER varchar(5)|ZIPLAGER varchar(10)|ISEU boolean|ISIGL boolean|KPARTLIST integer";
    const QString address =
        "OID varchar(20)|KDNR varchar(20)|TYP varchar(20)|PTYPE varchar(1)|ANREDE varchar(100)|"
        "FIRMA varchar(100)|VORNAME varchar(100)|NACHNAME varchar(100)|TITEL varchar(100)|"
        "ADDINFO varchar(100)|STRASSE varchar(100)|STRADD varchar(100)|PLZ varchar(100)|ORT varchar(100)|"
        "LAND varchar(100)|LANDLANG varchar(100)|TEL varchar(40)|FAX varchar(40)|USTID varchar(30)|"
        "MAIL varchar(200)|BIRTHDAY varchar(20)|TERMPAY integer|MKEY varchar(100)";
    auto lowerTypes = [](const QString& layout) {
        QStringList out;
        for (const QString& col : layout.split('|'))
            out << col.section(' ', 0, 0) + ' ' + col.section(' ', 1).toLower();
        return out.join('|').toStdString();
    };
    EXPECT_EQ(ColumnLayout(store, "TORDER").join('|').toStdString(), lowerTypes(order));
    EXPECT_EQ(ColumnLayout(store, "TPRODUCT").join('|').toStdString(), lowerTypes(product));
    EXPECT_EQ(ColumnLayout(store, "TADRESS").join('|').toStdString(), lowerTypes(address));
    QSqlQuery created(store.Database());
    ASSERT_TRUE(created.exec("SELECT sql FROM sqlite_master WHERE name = 'TPRODUCT'") && created.next());
    EXPECT_TRUE(created.value(0).toString().startsWith(
        "CREATE TABLE \"TPRODUCT\" (\"ID\" integer PRIMARY KEY AUTOINCREMENT,\"OID\" varchar(20),\"ARTNO\" varchar(50),"));

    EXPECT_EQ(IndexLayout(store, "TORDER"), QStringList{"ORDER_Key: OID"});
    EXPECT_EQ(IndexLayout(store, "TPRODUCT"), QStringList{"PRODUCTS_Key: OID"});
    EXPECT_EQ(IndexLayout(store, "TADRESS"), QStringList{"ADRESSEN_Key: OID"});
    // The file keeps the statements as they were given: they are part of its format.
    QSqlQuery indexes(store.Database());
    ASSERT_TRUE(indexes.exec("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
    QStringList indexSql;
    while (indexes.next())
        indexSql << indexes.value(0).toString();
    EXPECT_EQ(indexSql, QStringList({"CREATE INDEX \"ADRESSEN_Key\" ON \"TADRESS\" (\"OID\")",
                                     "CREATE INDEX \"ORDER_Key\" ON \"TORDER\"(\"OID\")",
                                     "CREATE INDEX \"PRODUCTS_Key\" ON \"TPRODUCT\"(\"OID\")"}));

    // The statements of the datasets.
    EXPECT_EQ(store.SelectSql("TORDER"), "Select * from \"TORDER\"");
    EXPECT_EQ(store.DeleteSql("TORDER"), "DELETE from \"TORDER\" where (OID =:OID)");
    EXPECT_EQ(store.SelectSql("TADRESS"), "Select * from \"TADRESS\" where (OID = :OID)");
    EXPECT_EQ(store.DeleteSql("TPRODUCT"), "DELETE from \"TPRODUCT\" where (ID = :ID)");
    EXPECT_EQ(store.DeleteSql("TADRESS"), "DELETE from \"TADRESS\" where (OID = :OID)");
    EXPECT_EQ(store.SelectSql("TPRODUCT"), "Select * from \"TPRODUCT\" where (OID = :OID)");
    EXPECT_TRUE(store.UpdateSql("TPRODUCT").startsWith("UPDATE \"TPRODUCT\" SET \"ARTNO\" = :ARTNO,"));
    EXPECT_TRUE(store.UpdateSql("TPRODUCT").endsWith("\"KPARTLIST\" = :KPARTLIST where (\"ID\" = :ID)"));
    EXPECT_TRUE(store.UpdateSql("TORDER").startsWith("UPDATE \"TORDER\" SET \"KBESTELLUNG\" = :KBESTELLUNG,"));
    EXPECT_EQ(store.InsertSql("TORDER"), BuildInsertSql("TORDER", 74, OrderFieldDefs()));

    // TPAYMENT has no table: it never opens and holds nothing.
    EXPECT_TRUE(store.IsOpen("TORDER") && store.IsOpen("TPRODUCT") && store.IsOpen("TADRESS"));
    EXPECT_FALSE(store.IsOpen("TPAYMENT"));
    EXPECT_FALSE(store.OpenDataset("TPAYMENT"));
    EXPECT_EQ(store.RowCount("TPAYMENT"), 0);
    EXPECT_THROW(store.AppendRow("TPAYMENT", {{"OID", "R1"}}), EOrderTablesError);
    EXPECT_EQ(store.PaymentSource()->rowCount(), 0);
}

TEST(OrderTables, NoTableBeforeThePreparation)
{
    TOrderTables store;
    EXPECT_FALSE(store.IsOpen("TORDER"));
    EXPECT_TRUE(store.Database().tables().isEmpty());
    EXPECT_EQ(store.RowCount("TORDER"), 0);
    EXPECT_EQ(store.CreateModel("TORDER"), nullptr);
    EXPECT_THROW(store.AppendRow("TORDER", {{"OID", "R1"}}), EOrderTablesError);
    EXPECT_THROW(store.RowCount("TFOO"), EOrderTablesError);
    // Three filter switches on, filtering off.
    EXPECT_FALSE(store.Filtered());
    EXPECT_TRUE(store.ShowErrors() && store.ShowWarnings() && store.ShowLevel20());
}

TEST(OrderTables, TwoStoresDoNotShareData)
{
    auto first = std::make_unique<TOrderTables>();
    TOrderTables second;
    EXPECT_NE(first->ConnectionName(), second.ConnectionName());
    first->PrepareTables();
    second.PrepareTables();
    first->AppendRow("TORDER", {{"OID", "R1"}});
    first->AppendRow("TPRODUCT", {{"OID", "R1"}});
    second.AppendRow("TORDER", {{"OID", "G7"}});
    EXPECT_EQ(first->RowCount("TORDER"), 1);
    EXPECT_EQ(second.RowCount("TORDER"), 1);
    EXPECT_EQ(second.RowCount("TPRODUCT"), 0);
    EXPECT_EQ(Oids(second, second.RowKeys("TORDER")), QStringList{"G7"});

    // Freeing one store leaves the other working.
    const QString name = first->ConnectionName();
    first.reset();
    EXPECT_FALSE(QSqlDatabase::contains(name));
    second.AppendRow("TORDER", {{"OID", "G8"}});
    EXPECT_EQ(second.RowCount("TORDER"), 2);
}

// After a write it refused the store starts over in a new file: the old file and
// its rows are gone, the tables come with the next preparation, and the sort
// order, the filter and the listeners stay.
TEST(OrderTables, RenewStartsOverInANewFile)
{
    TOrderTables store;
    store.PrepareTables();
    store.AppendRow("TORDER", {{"OID", "R1"}, {"KDNr", "7"}});
    store.SortBy("KDNr");
    store.SetErrorFilter(true, true, false, false);
    int heard = 0;
    store.AddOrderListListener([&] { ++heard; });
    const QString oldFile = store.FileName();
    const QString oldConnection = store.ConnectionName();
    ASSERT_TRUE(QFile::exists(oldFile));

    store.Renew();
    EXPECT_FALSE(QFile::exists(oldFile));
    EXPECT_FALSE(QSqlDatabase::contains(oldConnection));
    EXPECT_TRUE(QFile::exists(store.FileName()));
    EXPECT_NE(store.FileName(), oldFile);
    EXPECT_FALSE(store.IsOpen("TORDER"));
    EXPECT_EQ(store.RowCount("TORDER"), 0);
    EXPECT_TRUE(store.OrderViewKeys().isEmpty());

    store.PrepareTables();
    EXPECT_EQ(heard, 1);
    store.AppendRow("TORDER", {{"OID", "R2"}, {"KDNr", "1"}});
    EXPECT_EQ(store.RowCount("TORDER"), 1);
    EXPECT_EQ(store.SortFields(), "KDNr");
    EXPECT_TRUE(store.Filtered());
    ASSERT_NE(store.ProductSource(), nullptr);
}

TEST_F(OrderTablesTest, PreparingAgainKeepsTheStructureAndEmptiesTheRows)
{
    AddDoc("R1", 0);
    AddPosition("R1", "A");
    AddAddress("R1", "Rechnung");
    const QString insertBefore = store.InsertSql("TORDER");
    const QString updateBefore = store.UpdateSql("TPRODUCT");
    const QStringList productBefore = ColumnLayout(store, "TPRODUCT");

    // Other definitions on the second call change nothing of the structure.
    const TTableFieldDefs other = {{"OID", FT::ftString, 5}, {"Extra", FT::ftInteger, 0}};
    store.PrepareTables(1, other, {}, 1, other, true);
    EXPECT_EQ(store.RowCount("TORDER"), 0);
    EXPECT_EQ(store.RowCount("TPRODUCT"), 0);
    EXPECT_EQ(store.RowCount("TADRESS"), 0);
    EXPECT_EQ(ColumnLayout(store, "TORDER").size(), 75);
    EXPECT_EQ(ColumnLayout(store, "TPRODUCT"), productBefore);
    EXPECT_EQ(store.InsertSql("TORDER"), insertBefore);
    EXPECT_EQ(store.UpdateSql("TPRODUCT"), updateBefore);
    EXPECT_EQ(store.Fields("TORDER").size(), 75);
    EXPECT_TRUE(store.IsOpen("TORDER") && store.IsOpen("TPRODUCT") && store.IsOpen("TADRESS"));
    EXPECT_FALSE(store.IsOpen("TPAYMENT"));
    EXPECT_EQ(store.CurrentOrderKey(), -1);
    EXPECT_TRUE(store.Eof());

    // The store takes new rows after the emptying; position keys are not reused.
    const qint64 key = AddDoc("R2", 0);
    EXPECT_EQ(store.ReadRow("TORDER", key).value("OID").toString(), "R2");
    const qint64 pos = store.AppendRow("TPRODUCT", {{"OID", "R2"}});
    EXPECT_GT(pos, 1);

    // Without the clear flag the rows stay.
    store.PrepareTables(false);
    EXPECT_EQ(store.RowCount("TORDER"), 1);
    EXPECT_EQ(store.RowCount("TPRODUCT"), 1);
    EXPECT_EQ(store.CurrentOID(), "R2");
}

TEST(OrderTables, FailedPositionTableIsReportedAndTriedAgain)
{
    TScopedLog log;
    TScopedScriptedPrompt prompt;
    TOrderTables store;
    // No column at all: the CREATE TABLE statement fails.
    QString error;
    store.PrepareTables(74, OrderFieldDefs(), OrderIndexDefs(), -1, ProductFieldDefs(), true, &error);
    EXPECT_EQ(error, "Die Produkt Tabelle konnte nicht angelegt werden");
    EXPECT_TRUE(prompt->Calls().isEmpty());
    EXPECT_TRUE(log.Text().contains("Die Produkt Tabelle konnte nicht angelegt werden"));

    // The preparation went on: documents and addresses work, positions do not.
    EXPECT_TRUE(store.IsOpen("TORDER"));
    EXPECT_TRUE(store.IsOpen("TADRESS"));
    EXPECT_FALSE(store.IsOpen("TPRODUCT"));
    EXPECT_THROW(store.AppendRow("TPRODUCT", {{"OID", "R1"}}), EOrderTablesError);
    store.AppendRow("TORDER", {{"OID", "R1"}});

    // The next preparation creates the position table.
    error.clear();
    store.PrepareTables(true, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(store.IsOpen("TPRODUCT"));
    EXPECT_EQ(ColumnLayout(store, "TPRODUCT").size(), 38);
    EXPECT_EQ(store.RowCount("TORDER"), 0);
}

TEST(OrderTables, FailedDocumentTableRaises)
{
    TOrderTables store;
    const TTableFieldDefs twice = {{"OID", FT::ftString, 20}, {"oid", FT::ftString, 20}};
    EXPECT_THROW(store.PrepareTables(1, twice, {}, 37, ProductFieldDefs(), true), EOrderTablesError);
    EXPECT_FALSE(store.IsOpen("TORDER"));
}

TEST_F(OrderTablesTest, ErrorFilterShowsTheChosenLevels)
{
    AddDoc("R0", 0);
    AddDoc("R1", 1);
    AddDoc("R2", 2);
    AddDoc("R20", 20);
    AddDoc("RN", QVariant());
    AddDoc("R3", 3);

    struct Case { bool on, errors, warnings, level20; const char* visible; };
    const Case cases[] = {
        {false, true, true, true, "R0 R1 R2 R20 RN R3"},
        {false, false, false, false, "R0 R1 R2 R20 RN R3"}, // filtering off shows everything
        {true, true, true, true, "R1 R2 R20"},
        {true, false, true, false, "R1"},
        {true, true, false, false, "R2"},
        {true, false, false, true, "R20"},
        {true, true, true, false, "R1 R2"},
        {true, false, false, false, ""}, // no switch on: nothing passes
    };
    for (const Case& c : cases) {
        store.SetErrorFilter(c.on, c.errors, c.warnings, c.level20);
        const QString visible = Oids(store, store.OrderViewKeys()).join(' ');
        EXPECT_EQ(visible.toStdString(), c.visible) << c.on << c.errors << c.warnings << c.level20;
        EXPECT_EQ(OrderSource()->rowCount(), store.VisibleOrderCount());
        // The record filter and the view agree on every row while filtering is on.
        if (c.on) {
            for (const TStoreRow& row : store.Rows("TORDER")) {
                EXPECT_EQ(store.OrderFilterRecord(row.Values), store.OrderViewKeys().contains(row.Key))
                    << row.Values.value("OID").toString().toStdString();
            }
        }
        EXPECT_TRUE(store.First() == !QString(c.visible).isEmpty());
    }
    // Filtering never removes rows from the table.
    EXPECT_EQ(store.RowCount("TORDER"), 6);
}

// An export marks the documents it could not write: the level, and the text as a further line.
TEST_F(OrderTablesTest, MarkingADocumentSetsItsLevelAndAddsALine)
{
    AddDoc("R1", 1, {{"FehlerText", "Rundungsfehler"}});
    AddDoc("R2", 0);
    AddDoc("R3", QVariant());
    struct Case { const char* oid; const char* text; const char* issues; };
    const Case cases[] = {
        {"R1", "DATEV-Export: nicht exportiert", "Rundungsfehler\rDATEV-Export: nicht exportiert"},
        {"R2", "DATEV-Export: nicht exportiert", "DATEV-Export: nicht exportiert"},
        {"R3", "a\rb", "a\rb"},
    };
    store.SetErrorFilter(true, true, false, false);
    EXPECT_EQ(store.VisibleOrderCount(), 0);
    for (const Case& c : cases) {
        EXPECT_TRUE(store.MarkIssueLevel(c.oid, TIssueLevel::Error, c.text)) << c.oid;
        const QVector<TStoreRow> rows = store.Rows("TORDER");
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TStoreRow& r) {
            return r.Values.value("OID").toString() == c.oid;
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->Values.value("FehlerTyp").toInt(), 2) << c.oid;
        EXPECT_EQ(row->Values.value("FehlerText").toString(), c.issues) << c.oid;
    }
    // The filtered list shows the documents marked.
    EXPECT_EQ(Oids(store, store.OrderViewKeys()).join(' '), "R1 R2 R3");
    EXPECT_EQ(store.IssueLevelCount(TIssueLevel::Error), 3);
    EXPECT_FALSE(store.MarkIssueLevel("R9", TIssueLevel::Error, "x")) << "no such document";
}

TEST_F(OrderTablesTest, AMarkTheStoreRefusesRaisesAndLeavesTheDocument)
{
    AddDoc("R1", 1, {{"FehlerText", "Rundungsfehler"}});
    QSqlQuery q(store.Database());
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON TORDER BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    try {
        store.MarkIssueLevel("R1", TIssueLevel::Error, "DATEV-Export");
        ADD_FAILURE() << "the refused write is not told";
    } catch (const EOrderTablesError& e) {
        EXPECT_TRUE(e.Reason().contains("gesperrt")) << e.Message().toStdString();
    }
    const QSqlRecord row = store.ReadRow("TORDER", store.RowKeys("TORDER").value(0));
    EXPECT_EQ(row.value("FehlerTyp").toInt(), 1);
    EXPECT_EQ(row.value("FehlerText").toString(), "Rundungsfehler");
}

TEST_F(OrderTablesTest, SortingOrdersTheDocumentList)
{
    AddDoc("R1", 0, {{"KDNr", "200"}, {"UStSource", "DE"}, {"UstLief", "FR"}, {"DatevKonto", 10300}});
    AddDoc("R2", 2, {{"KDNr", "100"}, {"UStSource", "AT"}, {"UstLief", "DE"}, {"DatevKonto", 10200}});
    AddDoc("R3", 1, {{"KDNr", "100"}, {"UStSource", "DE"}, {"UstLief", "AT"}, {"DatevKonto", 10100}});
    AddDoc("R4", 1, {{"KDNr", "300"}, {"UStSource", "DE"}, {"UstLief", "AT"}, {"DatevKonto", 9000}});

    struct Case { const char* fields; const char* order; };
    const Case cases[] = {
        {"", "R1 R2 R3 R4"},
        {"KDNr", "R2 R3 R1 R4"},            // equal values keep their key order
        {"kdnr", "R2 R3 R1 R4"},            // names without regard to case
        {"DatevKonto", "R4 R3 R2 R1"},      // integers sort as numbers
        {"UStSource;UstLief", "R2 R3 R4 R1"},
        {"iDatum", "R1 R2 R3 R4"},
    };
    for (const Case& c : cases) {
        store.SortBy(c.fields);
        EXPECT_EQ(Oids(store, store.OrderViewKeys()).join(' ').toStdString(), c.order) << c.fields;
        // The grid's data source shows the same order.
        QStringList shown;
        for (int r = 0; r < OrderSource()->rowCount(); ++r)
            shown << OrderSource()->record(r).value("OID").toString();
        EXPECT_EQ(shown.join(' ').toStdString(), c.order) << c.fields;
    }

    // Sorting and filtering together.
    store.SortBy("UStSource;UstLief");
    store.SetErrorFilter(true, false, true, false);
    EXPECT_EQ(Oids(store, store.OrderViewKeys()).join(' '), "R3 R4");
    EXPECT_EQ(store.SortFields(), "UStSource;UstLief");

    // An unknown column is refused (and never reaches a statement).
    EXPECT_THROW(store.SortBy("KDNr;\"x\" desc --"), EOrderTablesError);
    EXPECT_EQ(store.SortFields(), "UStSource;UstLief");
}

TEST_F(OrderTablesTest, RowsAreAppendedReadAndUpdated)
{
    const QString longText = QString(2100, QLatin1Char('x'));
    const qint64 key = store.AppendRow("TORDER", {
        {"oid", "R4711"}, {"KBESTELLUNG", 4711}, {"Datum", QDate(2024, 3, 5)},
        {"PaidAt", QDateTime(QDate(2024, 3, 9), QTime(14, 30, 5, 7))}, {"Betrag", 123.46}, {"Kurs", 1.0},
        {"BUStID", true}, {"deposit", false}, {"Land", "DEU"}, {"FehlerText", longText}, {"FehlerTyp", 0},
    });
    EXPECT_EQ(store.CurrentOrderKey(), key);
    EXPECT_EQ(store.CurrentOID(), "R4711");

    const QSqlRecord row = store.ReadRow("TORDER", key);
    EXPECT_EQ(row.value("kBestellung").toLongLong(), 4711);
    EXPECT_EQ(row.value("Datum").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(row.value("PaidAt").toDateTime(), QDateTime(QDate(2024, 3, 9), QTime(14, 30, 5, 7)));
    EXPECT_EQ(row.value("Datum").typeId(), QMetaType::QDateTime);
    EXPECT_DOUBLE_EQ(row.value("Betrag").toDouble(), 123.46);
    EXPECT_EQ(row.value("BUStID").typeId(), QMetaType::Bool);
    EXPECT_TRUE(row.value("BUStID").toBool());
    EXPECT_FALSE(row.value("deposit").toBool());
    // Text is cut to the column's length.
    EXPECT_EQ(row.value("Land").toString(), "DE");
    EXPECT_EQ(row.value("FehlerText").toString().size(), 2000);
    // Columns not given stay empty.
    EXPECT_TRUE(row.value("ShipDate").isNull());
    EXPECT_TRUE(row.value("RechNoOwn").isNull());

    // Amounts are stored as the column says (real), dates as one text format.
    QSqlQuery q(store.Database());
    ASSERT_TRUE(q.exec("SELECT typeof(BETRAG), DATUM, typeof(KBESTELLUNG) FROM TORDER"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "real");
    EXPECT_EQ(q.value(1).toString(), "2024-03-05T00:00:00.000");
    EXPECT_EQ(q.value(2).toString(), "integer");

    // Updating: only the given columns change.
    EXPECT_TRUE(store.UpdateRow("TORDER", key, {{"FehlerTyp", 2}, {"fehlertext", "Fehler"}}));
    EXPECT_TRUE(store.UpdateCurrentOrder({{"Waehrung", "EUR"}}));
    const QSqlRecord updated = store.CurrentOrder();
    EXPECT_EQ(updated.value("FehlerTyp").toInt(), 2);
    EXPECT_EQ(updated.value("FehlerText").toString(), "Fehler");
    EXPECT_EQ(updated.value("Waehrung").toString(), "EUR");
    EXPECT_EQ(updated.value("KBESTELLUNG").toLongLong(), 4711);
    EXPECT_FALSE(store.UpdateRow("TORDER", key + 100, {{"FehlerTyp", 1}}));
    EXPECT_TRUE(store.ReadRow("TORDER", key + 100).isEmpty());

    // Unknown columns are refused.
    EXPECT_THROW(store.AppendRow("TORDER", {{"OID", "R1"}, {"Nope", 1}}), EOrderTablesError);
    EXPECT_THROW(store.UpdateRow("TORDER", key, {{"Nope", 1}}), EOrderTablesError);
    EXPECT_EQ(store.RowCount("TORDER"), 1);

    // Positions get their ID as key; several rows per document stay apart.
    const qint64 p1 = store.AppendRow("TPRODUCT", {{"OID", "R4711"}, {"PriceBrt", 11.9}, {"isEU", true}});
    const qint64 p2 = store.AppendRow("TPRODUCT", {{"OID", "R4711"}, {"PriceBrt", 5.0}});
    EXPECT_EQ(store.ReadRow("TPRODUCT", p1).value("ID").toLongLong(), p1);
    EXPECT_EQ(store.ReadRow("TPRODUCT", p2).value("ID").toLongLong(), p2);
    const qint64 a1 = store.AppendRow("TADRESS", {{"OID", "R4711"}, {"Typ", "Rechnung"}});
    const qint64 a2 = store.AppendRow("TADRESS", {{"OID", "R4711"}, {"Typ", "Lieferung"}});
    EXPECT_TRUE(store.UpdateRow("TADRESS", a2, {{"PLZ", "27498"}}));
    EXPECT_TRUE(store.ReadRow("TADRESS", a1).value("PLZ").isNull());
    EXPECT_EQ(store.ReadRow("TADRESS", a2).value("PLZ").toString(), "27498");

    QVector<qint64> keys;
    for (const TStoreRow& r : store.Rows("TPRODUCT"))
        keys << r.Key;
    EXPECT_EQ(keys, (QVector<qint64>{p1, p2}));
    EXPECT_EQ(store.RowKeys("TADRESS"), (QVector<qint64>{a1, a2}));

    EXPECT_TRUE(store.DeleteRow("TPRODUCT", p1));
    EXPECT_EQ(store.RowCount("TPRODUCT"), 1);
}

// Rows read together hold what each row read alone holds (typed values, the
// empty record's values for NULLs), in the order the keys are asked for.
TEST_F(OrderTablesTest, RowsReadTogetherAreTheRowsReadOneByOne)
{
    const qint64 a = store.AppendRow("TORDER", {{"OID", "R1"}, {"kBestellung", 1}, {"Datum", QDate(2024, 3, 5)},
                                                {"Betrag", 12.5}, {"BUStID", true}});
    const qint64 b = store.AppendRow("TORDER", {{"OID", "R2"}});
    const qint64 c = store.AppendRow("TORDER", {{"OID", "R3"}, {"FehlerText", "Fehler"}, {"deposit", false}});
    const QSqlRecord columns = store.RowTemplate("TORDER");
    struct TCase {
        const char* Name;
        QVector<qint64> Keys;
    } cases[] = {
        {"key order", {a, b, c}},
        {"another order", {c, a, b}},
        {"an unknown key between", {b, c + 100, a}},
        {"a key twice", {a, c, a}},
        {"none", {}},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        const QVector<QVector<QVariant>> rows = store.ReadRowValues("TORDER", t.Keys);
        ASSERT_EQ(rows.size(), t.Keys.size());
        for (int i = 0; i < t.Keys.size(); ++i) {
            const QSqlRecord alone = store.ReadRow("TORDER", t.Keys[i]);
            if (alone.isEmpty()) {
                EXPECT_TRUE(rows[i].isEmpty()) << "no values for a key the table does not hold";
                continue;
            }
            ASSERT_EQ(rows[i].size(), columns.count());
            for (int col = 0; col < columns.count(); ++col) {
                EXPECT_EQ(rows[i][col], alone.value(col)) << columns.fieldName(col).toStdString();
                EXPECT_EQ(rows[i][col].typeId(), alone.value(col).typeId()) << columns.fieldName(col).toStdString();
            }
        }
    }
}

// A date column holds its text as the store writes it, or as an older store or
// another writer left it; each reads as the general date parsers read it.
TEST_F(OrderTablesTest, StoredDateTextsReadAsTheDateParsersReadThem)
{
    const char* texts[] = {
        "2024-03-05T00:00:00.000", "2024-03-09T14:30:05.007", "2024-02-29T23:59:59.999",
        "2023-02-29T00:00:00.000", // no such day
        "2024-13-01T00:00:00.000", "2024-03-05T24:00:00.000", "2024-03-31T02:30:00.000",
        "2024-10-27T02:30:00.000", "2024-03-05T10:11:12",     "2024-03-05",
        "2024-03-05 10:11:12.000", "2024-03-05T10:11:12.5",   "x024-03-05T00:00:00.000",
        "0000-01-01T00:00:00.000",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const qint64 key = store.AppendRow("TORDER", {{"OID", "R1"}});
        QSqlQuery q(store.Database());
        q.prepare("UPDATE TORDER SET Datum = ? WHERE rowid = ?");
        q.addBindValue(QString::fromLatin1(text));
        q.addBindValue(key);
        ASSERT_TRUE(q.exec());
        QDateTime expected = QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-ddTHH:mm:ss.zzz");
        if (!expected.isValid())
            expected = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        if (!expected.isValid())
            expected = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
        if (!expected.isValid() && QDate::fromString(QString::fromLatin1(text), Qt::ISODate).isValid())
            expected = QDateTime(QDate::fromString(QString::fromLatin1(text), Qt::ISODate), QTime(0, 0));
        const QVariant read = store.ReadRow("TORDER", key).value("Datum");
        if (expected.isValid()) {
            EXPECT_EQ(read.typeId(), QMetaType::QDateTime);
            EXPECT_EQ(read.toDateTime(), expected);
            EXPECT_EQ(read.toDateTime().timeSpec(), expected.timeSpec());
        } else {
            EXPECT_EQ(read.typeId(), QMetaType::QString) << "kept as the text it is";
            EXPECT_EQ(read.toString(), QString::fromLatin1(text));
        }
    }
}

TEST_F(OrderTablesTest, DetailsFollowTheCurrentDocument)
{
    AddDoc("R1", 0);
    AddPosition("R1", "A1");
    AddPosition("R1", "A2");
    AddAddress("R1", "Kunde");
    AddDoc("G2", 1);
    AddPosition("G2", "B1");
    AddAddress("G2", "Rechnung");
    AddDoc("S3'x", 0); // no positions; a quote in the key does not break the detail filter
    store.LinkDataSources();

    auto artNos = [](const QVector<TStoreRow>& rows) {
        QStringList out;
        for (const TStoreRow& r : rows)
            out << r.Values.value("ArtNo").toString();
        return out.join(' ');
    };
    auto sourceRows = [](QSqlTableModel* m, const char* col) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->record(r).value(col).toString();
        return out.join(' ');
    };

    // The walk of first, next and the end test visits every document once.
    QStringList walked;
    for (store.First(); !store.Eof(); store.Next()) {
        walked << store.CurrentOID();
        EXPECT_EQ(sourceRows(store.ProductSource(), "ARTNO"), artNos(store.CurrentProducts()));
    }
    EXPECT_EQ(walked.join(' '), "R1 G2 S3'x");
    EXPECT_EQ(store.CurrentOID(), "S3'x"); // stays on the last row at the end
    EXPECT_EQ(store.ProductSource()->rowCount(), 0);

    store.First();
    EXPECT_EQ(artNos(store.CurrentProducts()), "A1 A2");
    EXPECT_EQ(sourceRows(store.AddressSource(), "TYP"), "Kunde");
    store.Next();
    EXPECT_EQ(artNos(store.CurrentProducts()), "B1");
    EXPECT_EQ(sourceRows(store.AddressSource(), "TYP"), "Rechnung");

    // Locating a row, and a filter that hides the current row moves to the first shown.
    ASSERT_TRUE(store.LocateOrder(store.RowKeys("TORDER")[0]));
    EXPECT_EQ(store.CurrentOID(), "R1");
    store.SetErrorFilter(true, false, true, false);
    EXPECT_EQ(store.CurrentOID(), "G2");
    EXPECT_FALSE(store.LocateOrder(store.RowKeys("TORDER")[0]));

    // A model built now shows the current view.
    auto orders = NewList();
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->rowCount(), 1);
    auto positions = store.CreateModel("tproduct");
    EXPECT_EQ(sourceRows(qobject_cast<QSqlTableModel*>(positions.get()), "ARTNO"), "B1");
}

TEST_F(OrderTablesTest, DataSourcesWaitWhileControlsAreDisabled)
{
    AddDoc("R1", 0);
    store.LinkDataSources();
    EXPECT_EQ(OrderSource()->rowCount(), 1);

    // As during a read: the sources do not follow the inserts.
    store.PrepareTables(true);
    store.DisableControls();
    AddDoc("R2", 0);
    AddPosition("R2", "X");
    AddDoc("R3", 2);
    EXPECT_EQ(store.CurrentOID(), "R3");
    store.SetErrorFilter(true, true, true, true);
    EXPECT_EQ(OrderSource()->rowCount(), 0);

    store.SetErrorFilter(false, true, true, true);
    store.LinkDataSources();
    EXPECT_FALSE(store.ControlsDisabled());
    EXPECT_EQ(OrderSource()->rowCount(), 2);
    EXPECT_EQ(store.CurrentOID(), "R2");
    EXPECT_EQ(store.ProductSource()->rowCount(), 1);

    // Refresh shows later changes and keeps the current row.
    store.Next();
    AddDoc("R4", 0);
    store.LocateOrder(store.RowKeys("TORDER")[1]);
    store.Refresh();
    EXPECT_EQ(OrderSource()->rowCount(), 3);
    EXPECT_EQ(store.CurrentOID(), "R3");
    store.BeginExport();
    EXPECT_EQ(store.CurrentOID(), "R3");
}

// Who listens hears of every change of the document list, but not while the
// controls are off, and not once removed; a store without tables tells nobody.
TEST_F(OrderTablesTest, ListenersHearOfAChangedDocumentList)
{
    AddDoc("R1", 0);
    int heard = 0;
    const int id = store.AddOrderListListener([&] { ++heard; });
    store.SortBy("KDNr");
    EXPECT_EQ(heard, 1);
    store.SetErrorFilter(true, true, false, false);
    EXPECT_EQ(heard, 2);
    store.DisableControls();
    store.SortBy("");
    store.SetErrorFilter(false, true, true, true);
    EXPECT_EQ(heard, 2);
    store.LinkDataSources();
    EXPECT_EQ(heard, 3);
    store.PrepareTables(true);
    EXPECT_EQ(heard, 4);
    store.RemoveOrderListListener(id);
    store.SortBy("KDNr");
    EXPECT_EQ(heard, 4);

    TOrderTables bare;
    bare.AddOrderListListener([&] { ++heard; });
    bare.SortBy("KDNr");
    bare.LinkDataSources();
    EXPECT_EQ(heard, 4);
}

TEST_F(OrderTablesTest, GridEditsReachTheStore)
{
    const qint64 key = AddDoc("R1", 1, {{"Datum", QDate(2024, 1, 31)}});
    AddDoc("R2", 1);
    AddPosition("R1", "A");
    store.LinkDataSources();
    TOrderListModel* orders = OrderSource();
    const int kdnr = orders->record().indexOf("KDNr");
    const int datum = orders->record().indexOf("Datum");
    ASSERT_GE(kdnr, 0);
    EXPECT_EQ(orders->data(orders->index(0, datum)).toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    ASSERT_TRUE(orders->setData(orders->index(0, kdnr), QStringLiteral("K-100234567890123456789")));
    ASSERT_TRUE(orders->setData(orders->index(0, datum), QDate(2024, 2, 1)));
    const QSqlRecord row = store.ReadRow("TORDER", key);
    EXPECT_EQ(row.value("KDNr").toString(), "K-100234567890123456"); // cut to 20
    EXPECT_EQ(row.value("Datum").toDateTime(), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    EXPECT_TRUE(store.ReadRow("TORDER", key + 1).value("KDNr").isNull());

    // The key stays: the document keeps its positions.
    const int oid = orders->record().indexOf("OID");
    ASSERT_GE(oid, 0);
    EXPECT_FALSE(orders->flags(orders->index(0, oid)) & Qt::ItemIsEditable);
    EXPECT_TRUE(orders->flags(orders->index(0, kdnr)) & Qt::ItemIsEditable);
    EXPECT_FALSE(orders->setData(orders->index(0, oid), QStringLiteral("R9")));
    EXPECT_EQ(store.ReadRow("TORDER", key).value("OID").toString(), "R1");
    EXPECT_EQ(store.DetailRows("TPRODUCT", "R1").size(), 1);

    QSqlTableModel* positions = store.ProductSource();
    ASSERT_EQ(positions->rowCount(), 1);
    ASSERT_TRUE(positions->setData(positions->index(0, positions->record().indexOf("Sachkonto")), "8400"));
    EXPECT_EQ(store.CurrentProducts().value(0).Values.value("Sachkonto").toString(), "8400");
}

TEST_F(OrderTablesTest, CancelledDocumentLeavesTheStore)
{
    AddDoc("R1", 0);
    AddDoc("R2", 0);
    const qint64 dropped = AddDoc("R3", 0);
    AddPosition("R3", "X");
    // The document read last is dropped again; its position row stays, as the reader leaves it.
    ASSERT_EQ(store.CurrentOrderKey(), dropped);
    EXPECT_TRUE(store.DeleteRow("TORDER", dropped));
    EXPECT_EQ(store.CurrentOID(), "R2");
    EXPECT_FALSE(store.DeleteRow("TORDER", dropped));
    EXPECT_EQ(Oids(store, store.OrderViewKeys()).join(' '), "R1 R2");
    EXPECT_EQ(store.RowCount("TPRODUCT"), 1);
    // A row without any value still gets a key.
    EXPECT_GT(store.AppendRow("TADRESS", {}), 0);
}

// The document list in key order, and the keys of a table, are every key the
// table holds, ascending, whatever gaps the keys have and wherever they start
// (rows deleted, rows given their keys by a statement of its own).
TEST_F(OrderTablesTest, ListInKeyOrderIsEveryKeyOfTheTable)
{
    for (int i = 1; i <= 5; ++i)
        AddDoc(QStringLiteral("R%1").arg(i), 0);
    auto exec = [this](const QString& sql) {
        QSqlQuery q(store.Database());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        QVector<qint64> keys;
    };
    const Case cases[] = {
        {"as appended", [] {}, {1, 2, 3, 4, 5}},
        {"the first one deleted", [&] { store.DeleteRow("TORDER", 1); }, {2, 3, 4, 5}},
        {"a gap in the middle", [&] { store.DeleteRow("TORDER", 3); }, {2, 4, 5}},
        {"a key below the others",
         [&] { exec(R"(INSERT INTO "TORDER" (rowid, "OID") VALUES (-1, 'M'))"); }, {-1, 2, 4, 5}},
        {"the gap closed by hand",
         [&] { exec(R"(DELETE FROM "TORDER" WHERE rowid = -1)"), exec(R"(INSERT INTO "TORDER" (rowid, "OID") VALUES (3, 'D'))"); },
         {2, 3, 4, 5}},
        {"the two ends of the keys",
         [&] {
             exec(R"(INSERT INTO "TORDER" (rowid, "OID") VALUES (-9223372036854775808, 'L'))");
             exec(R"(INSERT INTO "TORDER" (rowid, "OID") VALUES (9223372036854775807, 'G'))");
         },
         {std::numeric_limits<qint64>::min(), 2, 3, 4, 5, std::numeric_limits<qint64>::max()}},
        {"every row deleted", [&] { exec(R"(DELETE FROM "TORDER")"); }, {}},
        {"a new row after", [&] { AddDoc("N", 0); }, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        QVector<qint64> selected;
        QSqlQuery q(store.Database());
        ASSERT_TRUE(q.exec(R"(SELECT rowid FROM "TORDER" ORDER BY rowid)"));
        while (q.next())
            selected << q.value(0).toLongLong();
        ASSERT_EQ(selected, c.keys);
        EXPECT_EQ(store.First(), !c.keys.isEmpty());
        EXPECT_EQ(store.OrderViewKeys(), c.keys);
        EXPECT_EQ(store.RowKeys("TORDER"), c.keys);
        EXPECT_EQ(store.CurrentOrderKey(), c.keys.isEmpty() ? -1 : c.keys.first());
    }
}

// Rows of one table with changing sets of value names: each row gets exactly its
// own values (the statement of a name set is reused, not mixed up with another).
TEST_F(OrderTablesTest, RowsWithOtherValueNamesKeepTheirOwnValues)
{
    struct Case {
        QVariantMap Values;
        QString ArtNo;
        QVariant Menge;
    };
    const Case cases[] = {
        {{{"OID", "R1"}, {"ArtNo", "A"}, {"Menge", 1.5}}, "A", 1.5},
        {{{"OID", "R1"}, {"Menge", 2.0}}, QString(), 2.0},
        {{{"OID", "R1"}, {"ArtNo", "B"}, {"Menge", 3.0}}, "B", 3.0},
        {{{"OID", "R1"}, {"ArtNo", "C"}}, "C", QVariant()},
        // The same column under two spellings: the later name of the map counts.
        {{{"OID", "R1"}, {"ARTNO", "upper"}, {"ArtNo", "mixed"}}, "mixed", QVariant()},
        {{{"OID", "R1"}, {"ArtNo", "D"}, {"Menge", 4.0}}, "D", 4.0},
    };
    for (const Case& c : cases) {
        const qint64 key = store.AppendRow("TPRODUCT", c.Values);
        const QSqlRecord row = store.ReadRow("TPRODUCT", key);
        EXPECT_EQ(row.value("ARTNO").toString(), c.ArtNo) << c.Values.keys().join(',').toStdString();
        EXPECT_EQ(row.value("MENGE").isNull(), c.Menge.isNull()) << c.Values.keys().join(',').toStdString();
        if (!c.Menge.isNull())
            EXPECT_DOUBLE_EQ(row.value("MENGE").toDouble(), c.Menge.toDouble());
    }
    EXPECT_EQ(store.RowCount("TPRODUCT"), int(std::size(cases)));
    EXPECT_THROW(store.AppendRow("TPRODUCT", {{"OID", "R1"}, {"Unbekannt", 1}}), EOrderTablesError);
    // A row refused half-way (its first values taken, a later name unknown)
    // leaves nothing of its values to the row after it, also where the row
    // before it had those columns NULL.
    store.AppendRow("TPRODUCT", {{"OID", "R1"}});
    EXPECT_THROW(store.AppendRow("TPRODUCT", {{"ArtNo", "X"}, {"Menge", 9.0}, {"OID", "R1"}, {"Unbekannt", 1}}),
                 EOrderTablesError);
    const QSqlRecord after = store.ReadRow("TPRODUCT", store.AppendRow("TPRODUCT", {{"OID", "R2"}}));
    EXPECT_EQ(after.value("OID").toString(), "R2");
    EXPECT_TRUE(after.value("ARTNO").isNull());
    EXPECT_TRUE(after.value("MENGE").isNull());
    EXPECT_EQ(store.RowCount("TPRODUCT"), int(std::size(cases)) + 2);
}

// A column's value row after row, each row written through the insert the
// rows before used: the same text again, another text of the same length, a
// NULL, a number and a text of the same digits, a row refused half-way; each
// row holds its own value with its own type.
TEST_F(OrderTablesTest, EachRowHoldsItsOwnTextAfterTheRowsBefore)
{
    struct Step {
        const char* Column; // Firma (a text column) or kBestellung (a number column)
        QVariant Value;
        bool Refused = false; // the row names a column the table lacks as well
    };
    const QString emoji = QStringLiteral("a\U0001F600");
    const Step steps[] = {
        {"Firma", QStringLiteral("Alpha")}, {"Firma", QStringLiteral("Alpha")}, {"Firma", QStringLiteral("Alphb")},
        {"Firma", QVariant()}, {"Firma", QStringLiteral("Alphb")}, {"Firma", QStringLiteral("")},
        {"Firma", QStringLiteral("")}, {"Firma", QString()}, {"Firma", QStringLiteral("Ä")},
        {"Firma", QStringLiteral("Q"), true}, {"Firma", QStringLiteral("Q")}, {"Firma", QStringLiteral("Q"), true},
        {"Firma", QVariant()}, {"Firma", QStringLiteral("Q")}, {"Firma", emoji}, {"Firma", emoji},
        {"Firma", QStringLiteral("Q")},
        {"kBestellung", QStringLiteral("5x")}, {"kBestellung", qlonglong(5)}, {"kBestellung", QStringLiteral("5x")},
        {"kBestellung", QStringLiteral("5x")}, {"kBestellung", 2.5}, {"kBestellung", QStringLiteral("5x")},
    };
    auto stored = [this](qint64 key, const char* column) {
        QSqlQuery q(store.Database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT typeof(\"%1\"), hex(\"%1\") FROM TORDER WHERE rowid = %2")
                               .arg(QString::fromLatin1(column).toUpper())
                               .arg(key)));
        EXPECT_TRUE(q.next());
        return q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    };
    auto expected = [](const QVariant& v) {
        if (!v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isNull()))
            return QStringLiteral("null ");
        const QString hex = QString::fromLatin1(v.toString().toUtf8().toHex().toUpper());
        switch (v.typeId()) {
        case QMetaType::LongLong: return QStringLiteral("integer ") + hex;
        case QMetaType::Double: return QStringLiteral("real ") + hex;
        default: return QStringLiteral("text ") + hex;
        }
    };
    int row = 0;
    for (const Step& step : steps) {
        ++row;
        QVariantMap values{{"OID", QStringLiteral("R%1").arg(row)}, {step.Column, step.Value}};
        if (step.Refused) {
            values.insert("Unbekannt", 1);
            EXPECT_THROW(store.AppendRow("TORDER", values), EOrderTablesError) << row;
            continue;
        }
        EXPECT_EQ(stored(store.AppendRow("TORDER", values), step.Column), expected(step.Value)) << row;
    }
}

// Rows whose texts are long (many of them, and single ones longer than the
// store keeps together for a row) hold every text whole, and each row its own.
TEST(OrderTables, LongTextsOfARowAreStoredWhole)
{
    TOrderTables store;
    TTableFieldDefs layout = {{"OID", FT::ftString, 5}};
    for (int i = 0; i < 8; ++i)
        layout.push_back({QStringLiteral("T%1").arg(i), FT::ftString, 0});
    store.PrepareTables(int(layout.size()) - 1, layout, {}, 1, layout, true);
    auto text = [](int row, int column, int length) {
        return QStringLiteral("%1.%2 ").arg(row).arg(column) + QString(length, QChar(0x00e4 + column));
    };
    const int lengths[][8] = {
        {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000},
        {20000, 1, 5000, 0, 7000, 2, 6000, 40000},
        {-1, 10, -1, 4000, -1, -1, 12, -1},
    };
    for (int row = 0; row < int(std::size(lengths)); ++row) {
        QVariantMap values{{"OID", QStringLiteral("R%1").arg(row)}};
        for (int c = 0; c < 8; ++c)
            if (lengths[row][c] >= 0)
                values.insert(QStringLiteral("T%1").arg(c), text(row, c, lengths[row][c]));
        const QSqlRecord stored = store.ReadRow("TORDER", store.AppendRow("TORDER", values));
        for (int c = 0; c < 8; ++c) {
            const QVariant value = stored.value(QStringLiteral("T%1").arg(c));
            if (lengths[row][c] < 0)
                EXPECT_TRUE(value.isNull()) << row << "/" << c;
            else
                EXPECT_EQ(value.toString(), text(row, c, lengths[row][c])) << row << "/" << c;
        }
    }
}

// A row handed over as typed values is stored as AppendRow stores the same
// values given as variants: the same SQLite type and bytes in every column, for
// values of the column's own type and of any other; a column given no value is NULL.
TEST_F(OrderTablesTest, TypedRowsAreStoredAsTheSameValuesGivenAsAMap)
{
    const QString emoji = QStringLiteral("Gr\u00fc\u00dfe \U0001F600 \u20ac");
    using TPut = std::function<void(TTypedRow&, int)>;
    struct Case {
        const char* Column;
        QVariant Value; // as AppendRow is given it
        TPut Put;
    };
    auto text = [](const QString& v) { return TPut([v](TTypedRow& row, int c) { row.Text(c, v); }); };
    auto integer = [](qint64 v) { return TPut([v](TTypedRow& row, int c) { row.Integer(c, v); }); };
    auto real = [](double v) { return TPut([v](TTypedRow& row, int c) { row.Real(c, v); }); };
    auto boolean = [](bool v) { return TPut([v](TTypedRow& row, int c) { row.Boolean(c, v); }); };
    auto dateTime = [](QDate d, QTime t) { return TPut([d, t](TTypedRow& row, int c) { row.DateTime(c, d, t); }); };
    const Case cases[] = {
        {"Firma", QStringLiteral("Müller & Söhne"), text(QStringLiteral("Müller & Söhne"))},
        {"Firma", QStringLiteral("\u00e4\u07ff\u0800 x \u20ac\ufffd\uffff"), text(QStringLiteral("\u00e4\u07ff\u0800 x \u20ac\ufffd\uffff"))},
        {"Firma", QString(QChar(0xDE00)) + QStringLiteral("ab"), text(QString(QChar(0xDE00)) + QStringLiteral("ab"))},
        {"Firma", emoji, text(emoji)},
        {"Firma", QString(), text(QString())},
        {"Firma", QStringLiteral(""), text(QStringLiteral(""))},
        {"Land", QStringLiteral("DEU"), text(QStringLiteral("DEU"))},
        {"Land", QStringLiteral("A\U0001F600"), text(QStringLiteral("A\U0001F600"))},
        {"Firma", qlonglong(42), integer(42)},
        {"Firma", 1.5, real(1.5)},
        {"Firma", true, boolean(true)},
        {"kBestellung", qlonglong(4711), integer(4711)},
        {"kBestellung", qlonglong(1) << 40, integer(qint64(1) << 40)},
        {"kBestellung", QStringLiteral("12"), text(QStringLiteral("12"))},
        {"kBestellung", 2.5, real(2.5)},
        {"kBestellung", 19.0, real(19.0)},
        {"kBestellung", true, boolean(true)},
        {"Betrag", 123.456, real(123.456)},
        {"Betrag", qlonglong(7), integer(7)},
        {"Betrag", qQNaN(), real(qQNaN())},
        {"BUStID", true, boolean(true)},
        {"BUStID", false, boolean(false)},
        {"BUStID", qlonglong(5), integer(5)},
        {"BUStID", 0.0, real(0.0)},
        {"BUStID", QStringLiteral("ja"), text(QStringLiteral("ja"))},
        {"Datum", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), dateTime(QDate(2024, 3, 5), QTime())},
        {"Datum", QDateTime(QDate(2024, 3, 9), QTime(14, 30, 5, 7)), dateTime(QDate(2024, 3, 9), QTime(14, 30, 5, 7))},
        {"Datum", QDateTime(QDate(1000, 1, 1), QTime(0, 0)), dateTime(QDate(1000, 1, 1), QTime())},
        {"Datum", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), dateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))},
        {"Datum", QDateTime(QDate(10000, 1, 1), QTime(1, 2)), dateTime(QDate(10000, 1, 1), QTime(1, 2))},
        // A time of day the clock skips where the program runs is kept as given.
        {"Datum", QStringLiteral("2024-03-31T02:30:00.000"), dateTime(QDate(2024, 3, 31), QTime(2, 30))},
        {"Datum", QDateTime(QDate(812, 1, 2), QTime(3, 4)), dateTime(QDate(812, 1, 2), QTime(3, 4))},
        {"Datum", QVariant(), dateTime(QDate(), QTime(9, 0))},
        {"Datum", QStringLiteral("gestern"), text(QStringLiteral("gestern"))},
        {"Datum", qlonglong(45000), integer(45000)},
        {"Firma", QDateTime(QDate(2024, 3, 9), QTime(14, 30)), dateTime(QDate(2024, 3, 9), QTime(14, 30))},
        {"FehlerTyp", QVariant(), TPut()},
    };
    auto stored = [this](qint64 key, const QString& column) {
        QSqlQuery q(store.Database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT typeof(\"%1\"), hex(\"%1\"), typeof(\"OID\") FROM TORDER WHERE rowid = %2")
                               .arg(column)
                               .arg(key)));
        EXPECT_TRUE(q.next());
        return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    };
    const QVector<QString> names = {QStringLiteral("OID"), QStringLiteral("Firma"), QStringLiteral("Land"),
                                    QStringLiteral("kBestellung"), QStringLiteral("Betrag"), QStringLiteral("BUStID"),
                                    QStringLiteral("Datum"), QStringLiteral("FehlerTyp"), QStringLiteral("Unbekannt")};
    const QVector<int>& columns = store.Columns("TORDER", names);
    EXPECT_EQ(columns.last(), -1);
    EXPECT_EQ(&store.Columns("TORDER", names), &columns);
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.Column).toUpper();
        const QString what = column + QStringLiteral(" = ") + c.Value.toString();
        const int at = columns.at(names.indexOf(QString::fromLatin1(c.Column)));
        const qint64 expected = store.AppendRow("TORDER", {{"OID", "R1"}, {c.Column, c.Value}});
        const qint64 typed = store.AppendTyped("TORDER", [&](TTypedRow& row) {
            row.Text(columns.at(0), QStringLiteral("R1"));
            if (c.Put)
                c.Put(row, at);
        });
        EXPECT_EQ(stored(typed, column), stored(expected, column)) << what.toStdString();
    }
    // A column the table does not hold is refused.
    EXPECT_THROW(store.AppendTyped("TORDER", [](TTypedRow& row) { row.Integer(-1, 1); }), EOrderTablesError);
}

// The store writes its rows through SQLite directly: every value must be stored
// as Qt's SQLite driver stores it when it is bound to the same column, with the
// same type and the same bytes (texts cut to the column, never inside a pair of
// surrogates; dates as one text; Booleans as 0/1; other types as their text).
TEST_F(OrderTablesTest, ValuesAreStoredAsQtsDriverStoresThem)
{
    const QString emoji = QStringLiteral("Gr\u00fc\u00dfe \U0001F600 \u20ac");
    struct Case {
        const char* Column;
        QVariant Value;
        QVariant AsBound; // what Qt's driver is given for it
    };
    const Case cases[] = {
        {"Firma", QStringLiteral("Müller & Söhne"), QStringLiteral("Müller & Söhne")},
        {"Firma", emoji, emoji},
        // Characters of one to three bytes in UTF-8, at either end and the highest of the plane.
        {"Firma", QStringLiteral("\u00e4\u07ff\u0800 x \u20ac\ufffd\uffff"), QStringLiteral("\u00e4\u07ff\u0800 x \u20ac\ufffd\uffff")},
        // Runs of characters of one byte of lengths around the blocks the conversion takes at once, between wider ones.
        {"Firma", QStringLiteral("abcdefg\u00e412345678\u20ac123456789\u00fcabcdefghijklmno\u07ffabcdefghijklmnop\u0800abcdefghijklmnopq\U0001F600xyz"),
         QStringLiteral("abcdefg\u00e412345678\u20ac123456789\u00fcabcdefghijklmno\u07ffabcdefghijklmnop\u0800abcdefghijklmnopq\U0001F600xyz")},
        {"Firma", QStringLiteral("\u00e4abcdefghijklmnopqrstuvw"), QStringLiteral("\u00e4abcdefghijklmnopqrstuvw")},
        // A surrogate without its pair.
        {"Firma", QString(QChar(0xD83D)) + QStringLiteral("ab"), QString(QChar(0xD83D)) + QStringLiteral("ab")},
        {"Firma", QString(), QVariant()},
        {"Firma", QStringLiteral(""), QStringLiteral("")},
        {"Land", QStringLiteral("DEU"), QStringLiteral("DE")},
        {"Land", QStringLiteral("\u00c4\u00d6\u00dc\u00df"), QStringLiteral("\u00c4\u00d6")},
        // The cut never leaves half a pair of surrogates.
        {"Land", QStringLiteral("A\U0001F600"), QStringLiteral("A")},
        {"Firma", 42, QStringLiteral("42")},
        {"Firma", 1.5, QStringLiteral("1.5")},
        {"kBestellung", 4711, 4711},
        {"kBestellung", qlonglong(1) << 40, qlonglong(1) << 40},
        {"kBestellung", QStringLiteral("12"), QStringLiteral("12")},
        {"kBestellung", uint(7), uint(7)},
        {"kBestellung", QVariant(QMetaType::fromType<int>()), QVariant()},
        {"kBestellung", QVariant(short(3)), QVariant(short(3))},
        {"kBestellung", QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2)},
        {"Betrag", 123.456, 123.456},
        {"Betrag", QStringLiteral("1,5"), QStringLiteral("1,5")},
        {"BUStID", true, 1},
        {"BUStID", false, 0},
        {"BUStID", QStringLiteral("ja"), 1},
        {"Datum", QDate(2024, 3, 5), QStringLiteral("2024-03-05T00:00:00.000")},
        {"Datum", QDateTime(QDate(2024, 3, 9), QTime(14, 30, 5, 7)), QStringLiteral("2024-03-09T14:30:05.007")},
        {"Datum", QDateTime(QDate(1000, 1, 1), QTime(0, 0)), QStringLiteral("1000-01-01T00:00:00.000")},
        {"Datum", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), QStringLiteral("9999-12-31T23:59:59.999")},
        {"Datum", QDateTime(), QVariant()},
        {"Datum", QStringLiteral("gestern"), QStringLiteral("gestern")},
        {"Datum", 45000, 45000},
        {"FehlerTyp", QVariant(), QVariant()},
    };
    // Each value once through the store and once bound by Qt's driver to a
    // column of the same type; both must hold the same type and bytes.
    const QStringList layout = ColumnLayout(store, "TORDER");
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.Column).toUpper();
        const QString what = column + QStringLiteral(" = ") + c.Value.toString();
        const qint64 key = store.AppendRow("TORDER", {{"OID", "R1"}, {c.Column, c.Value}});
        QSqlQuery stored(store.Database());
        ASSERT_TRUE(stored.exec(QStringLiteral("SELECT typeof(\"%1\"), hex(\"%1\") FROM TORDER WHERE rowid = %2")
                                    .arg(column)
                                    .arg(key)));
        ASSERT_TRUE(stored.next());
        const QString storedType = stored.value(0).toString();
        const QString storedBytes = stored.value(1).toString();
        stored.finish();

        const QString type = layout.filter(QRegularExpression(QLatin1Char('^') + column + QLatin1Char(' '))).value(0);
        QSqlQuery qt(store.Database());
        ASSERT_TRUE(qt.exec("DROP TABLE IF EXISTS QTWAY"));
        ASSERT_TRUE(qt.exec(QStringLiteral("CREATE TABLE QTWAY (C %1)").arg(type.section(QLatin1Char(' '), 1))));
        ASSERT_TRUE(qt.prepare("INSERT INTO QTWAY (C) VALUES (?)"));
        qt.addBindValue(c.AsBound);
        ASSERT_TRUE(qt.exec()) << what.toStdString();
        ASSERT_TRUE(qt.exec("SELECT typeof(C), hex(C) FROM QTWAY"));
        ASSERT_TRUE(qt.next());
        EXPECT_EQ(storedType, qt.value(0).toString()) << what.toStdString();
        EXPECT_EQ(storedBytes, qt.value(1).toString()) << what.toStdString();
        qt.finish();
    }
}

// A read of more documents than a model hands out at first and than the list
// keeps in memory: the document list holds every one of them at once, in the
// store's order, whichever way it is walked, and edits far down reach the store.
TEST_F(OrderTablesTest, DocumentListOfALongReadHoldsEveryDocument)
{
    const int count = 2 * TOrderListModel::KeptBlocks * TOrderListModel::BlockRows + 7;
    store.DisableControls();
    for (int i = 0; i < count; ++i)
        AddDoc(QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0')), i % 3 == 0 ? 2 : 0,
               {{"KDNr", QStringLiteral("K%1").arg(count - i, 5, 10, QLatin1Char('0'))}});
    store.LinkDataSources();
    TOrderListModel* list = OrderSource();
    ASSERT_NE(list, nullptr);
    const int oid = list->record().indexOf("OID");
    const int kdnr = list->record().indexOf("KDNr");
    ASSERT_GE(oid, 0);
    ASSERT_EQ(list->headerData(oid, Qt::Horizontal).toString().toUpper(), "OID");

    auto oidAt = [&](QAbstractItemModel* m, int row) { return m->data(m->index(row, oid)).toString(); };
    struct Case { const char* what; const char* sort; bool errorsOnly; int rows; QString first, last; };
    const Case cases[] = {
        {"key order", "", false, count, "R00000", QStringLiteral("R%1").arg(count - 1, 5, 10, QLatin1Char('0'))},
        {"sorted the other way", "KDNr", false, count, QStringLiteral("R%1").arg(count - 1, 5, 10, QLatin1Char('0')),
         "R00000"},
        {"errors only", "", true, (count + 2) / 3, "R00000",
         QStringLiteral("R%1").arg((count - 1) / 3 * 3, 5, 10, QLatin1Char('0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.SortBy(c.sort);
        store.SetErrorFilter(c.errorsOnly, true, false, false);
        ASSERT_EQ(list->rowCount(), c.rows) << "every document at once, nothing to fetch";
        EXPECT_FALSE(list->canFetchMore(QModelIndex()));
        const QVector<qint64> keys = store.OrderViewKeys();
        // To the end, back to the start: each row is the store's row of the list.
        for (int row = c.rows - 1; row >= 0; row -= 97)
            EXPECT_EQ(list->Key(row), keys[row]);
        QStringList forward;
        for (int row = 0; row < c.rows; ++row)
            forward << oidAt(list, row);
        EXPECT_EQ(forward, Oids(store, keys));
        EXPECT_EQ(forward.first(), c.first);
        EXPECT_EQ(forward.last(), c.last);
        EXPECT_EQ(list->record(c.rows - 1).value("OID").toString(), c.last);
        EXPECT_EQ(oidAt(list, 0), c.first) << "a block read again after it was dropped";
        // A model made now shows the same list.
        auto made = NewList();
        ASSERT_EQ(made->rowCount(), c.rows);
        EXPECT_EQ(oidAt(made.get(), c.rows - 1), c.last);
    }

    store.SortBy("");
    store.SetErrorFilter(false, true, true, true);
    // An edit of the last document reaches the store and shows in the list.
    const int last = list->rowCount() - 1;
    ASSERT_TRUE(list->setData(list->index(last, kdnr), QStringLiteral("K-NEU")));
    EXPECT_EQ(store.ReadRow("TORDER", list->Key(last)).value("KDNr").toString(), "K-NEU");
    EXPECT_EQ(list->data(list->index(last, kdnr)).toString(), "K-NEU");
    // Sorted by the edited column, the document moves and the list follows the store.
    store.SortBy("KDNr");
    ASSERT_TRUE(list->setData(list->index(0, kdnr), QStringLiteral("ZZZ")));
    EXPECT_EQ(list->record(list->rowCount() - 1).value("KDNr").toString(), "ZZZ");
    EXPECT_EQ(list->Key(list->rowCount() - 1), store.OrderViewKeys().last());
}

// A document the list cannot read shows empty, and the user is told once why.
TEST_F(OrderTablesTest, DocumentListTellsOnceOfDocumentsItCannotRead)
{
    TScopedScriptedPrompt prompt;
    store.Tell = &AskByPrompt;
    for (const char* oid : {"R1", "R2", "R3"})
        AddDoc(oid, 0, {});
    store.LinkDataSources();
    TOrderListModel* list = OrderSource();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 3);
    const int oid = list->record().indexOf("OID");
    ASSERT_TRUE(QSqlQuery(store.Database()).exec("DROP TABLE TORDER"));

    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(list->data(list->index(row, oid)).toString().isEmpty()) << row;
    EXPECT_TRUE(prompt->Calls().isEmpty()) << "not while the view asks for its rows";
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("Ein Beleg der Liste konnte nicht gelesen werden"))
        << prompt->Calls()[0].Text.toStdString();
}
