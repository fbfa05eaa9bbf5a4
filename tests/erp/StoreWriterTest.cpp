#include "erp/store/OrderTables.h"
#include "erp/store/StoreWriter.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

class StoreWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { store.PrepareTables(true); }

    // A document of one order row, one address and `products` positions; every other field NULL.
    static TStoreDocument Document(const QString& oid, int products = 2)
    {
        TStoreDocument doc;
        TStoredHead& head = doc.Document.Head;
        head.Nulls.set();
        head.OID = oid;
        head.InvoiceNo = oid;
        head.IssueLevel = TIssueLevel::None;
        for (THeadField field : {THeadField::OID, THeadField::InvoiceNo, THeadField::IssueLevel})
            head.SetNull(field, false);
        TStoredAddress& address = doc.Document.Addresses.emplace_back();
        address.Nulls.set();
        address.OID = oid;
        address.SetNull(TAddressField::OID, false);
        for (int i = 0; i < products; ++i) {
            TStoredPosition& product = doc.Document.Positions.emplace_back();
            product.Nulls.set();
            product.OID = oid;
            product.ArticleNo = QStringLiteral("A-%1").arg(i);
            product.SetNull(TPositionField::OID, false);
            product.SetNull(TPositionField::ArticleNo, false);
        }
        return doc;
    }
    // The OIDs of the store's orders in the order they were written.
    QStringList Oids(const TOrderTables* of = nullptr)
    {
        QStringList oids;
        QSqlQuery q((of ? *of : store).Database());
        q.exec(QStringLiteral("SELECT OID FROM TORDER ORDER BY rowid"));
        while (q.next())
            oids << q.value(0).toString();
        return oids;
    }

    TOrderTables store;
};

} // namespace

// Many more documents than the queue holds: every row is written, in the order
// handed in, and after Wait the store holds every document handed in so far.
TEST_F(StoreWriterTest, WritesEveryDocumentInOrderAndWaitLeavesTheStoreAtRest)
{
    QStringList handed;
    {
        TStoreWriter writer(&store, 40);
        for (int i = 1; i <= 1500; ++i) {
            handed << QStringLiteral("R%1").arg(i);
            writer.Post(Document(handed.constLast()));
            if (i == 7 || i == 700) {
                writer.Wait();
                EXPECT_EQ(store.RowCount(QStringLiteral("TORDER")), i);
                EXPECT_EQ(store.RowCount(QStringLiteral("TPRODUCT")), 2 * i);
            }
        }
        writer.Drain();
        EXPECT_EQ(Oids(), handed);
        // Documents handed in after a Drain are written as well; the end writes what is queued.
        writer.Post(Document(QStringLiteral("R-last"), 0));
    }
    EXPECT_EQ(store.RowCount(QStringLiteral("TORDER")), 1501);
    EXPECT_EQ(store.RowCount(QStringLiteral("TADRESS")), 1501);
    EXPECT_EQ(store.RowCount(QStringLiteral("TPRODUCT")), 3000);
}

// A write that fails is raised to the reader, by Drain and by every later Post;
// the documents before it stay written, those after it are not written.
TEST_F(StoreWriterTest, AFailedWriteIsRaisedAndEndsTheWriting)
{
    // A store whose positions lack the customs number: a position that has one cannot be written.
    TOrderTables narrow;
    TTableFieldDefs products;
    for (const RTableFieldDef& def : ProductFieldDefs())
        if (def.Name != QLatin1String("Taric"))
            products << def;
    narrow.PrepareTables(OrderFieldHighIndex, OrderFieldDefs(), OrderIndexDefs(), int(products.size()) - 1, products,
                         true);
    {
        TStoreWriter writer(&narrow);
        writer.Post(Document(QStringLiteral("R1")));
        TStoreDocument broken = Document(QStringLiteral("R2"));
        broken.Document.Positions[1].Taric = QStringLiteral("8471");
        broken.Document.Positions[1].SetNull(TPositionField::Taric, false);
        writer.Post(std::move(broken));
        writer.Post(Document(QStringLiteral("R3")));
        EXPECT_THROW(writer.Drain(), EOrderTablesError);
        EXPECT_THROW(writer.Post(Document(QStringLiteral("R4"))), EOrderTablesError);
        EXPECT_THROW(writer.Drain(), EOrderTablesError);
        // The end raises nothing.
    }
    EXPECT_EQ(Oids(&narrow), (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
    EXPECT_EQ(narrow.RowCount(QStringLiteral("TPRODUCT")), 3);
}

// Each record's row holds its own values: a field NULL in a record is NULL in
// its row whatever the row before it held, and a field whose column has another
// type than the field (a store of another layout) is stored as AppendRow stores
// the same value given as a variant.
TEST_F(StoreWriterTest, EachRowHoldsItsOwnValuesInTheColumnsOfTheStore)
{
    // Quantities in a text column of ten characters, the customs number in a number column.
    TOrderTables other;
    TTableFieldDefs products = ProductFieldDefs();
    for (RTableFieldDef& def : products) {
        if (def.Name == QLatin1String("Menge"))
            def = RTableFieldDef{def.Name, TDBFieldType::ftString, 10};
        else if (def.Name == QLatin1String("Taric"))
            def = RTableFieldDef{def.Name, TDBFieldType::ftInteger, 0};
    }
    other.PrepareTables(OrderFieldHighIndex, OrderFieldDefs(), OrderIndexDefs(), int(products.size()) - 1, products,
                        true);
    TStoreDocument full = Document(QStringLiteral("R1"), 1);
    TStoredHead& head = full.Document.Head;
    head.Company = QStringLiteral("Müller GmbH");
    head.Date = QDate(2024, 5, 6);
    head.Amount = 12.5;
    for (THeadField field : {THeadField::Company, THeadField::Date, THeadField::Amount})
        head.SetNull(field, false);
    full.HeadTimes[size_t(THeadField::Date)] = QTime(7, 8, 9);
    TStoredPosition& position = full.Document.Positions[0];
    position.Quantity = 1.0 / 3.0;
    position.Taric = QStringLiteral("8471");
    position.SetNull(TPositionField::Quantity, false);
    position.SetNull(TPositionField::Taric, false);
    const TStoreDocument empty = Document(QStringLiteral("R2"), 1);
    WriteStoreDocument(other, full);
    WriteStoreDocument(other, empty);
    // The same values given by name.
    other.AppendRow(QStringLiteral("TPRODUCT"), {{"OID", "R3"}, {"ArtNo", "A-0"}, {"Menge", 1.0 / 3.0}, {"Taric", "8471"}});

    auto values = [&](const QString& sql) {
        QSqlQuery q(other.Database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            rows << row.join(QLatin1Char('|'));
        }
        return rows;
    };
    EXPECT_EQ(values("SELECT OID, typeof(FIRMA), FIRMA, typeof(DATUM), DATUM, typeof(BETRAG), BETRAG FROM TORDER "
                     "ORDER BY rowid"),
              (QStringList{"R1|text|Müller GmbH|text|2024-05-06T07:08:09.000|real|12.5", "R2|null||null||null|"}));
    const QStringList positions =
        values("SELECT OID, typeof(MENGE), hex(MENGE), typeof(TARIC), hex(TARIC) FROM TPRODUCT ORDER BY rowid");
    ASSERT_EQ(positions.size(), 3);
    EXPECT_EQ(positions[1], "R2|null||null|");
    EXPECT_EQ(positions[0].section(QLatin1Char('|'), 1), positions[2].section(QLatin1Char('|'), 1));
    EXPECT_TRUE(positions[0].startsWith("R1|text|")) << positions[0].toStdString();
}

// Post hands back the lists of documents written, emptied with their memory
// kept (a list too long to keep does not come back); a document filled into
// such lists is stored with exactly the rows of one made new.
TEST_F(StoreWriterTest, PostHandsBackTheEmptiedListsOfDocumentsWritten)
{
    TOrderTables fresh;
    fresh.PrepareTables(true);
    TStoreWriter writer(&store);
    TStoreDocumentRoom room;
    // Nothing written yet: nothing to hand back.
    writer.Post(Document(QStringLiteral("R1"), 3), &room);
    EXPECT_EQ(room.Addresses.capacity(), 0);
    EXPECT_EQ(room.Positions.capacity(), 0);
    writer.Post(Document(QStringLiteral("R2"), 40));
    writer.Wait();

    // The rooms come back last written first: R2's long list of positions is let go.
    writer.Post(Document(QStringLiteral("R3"), 1), &room);
    EXPECT_TRUE(room.Addresses.isEmpty());
    EXPECT_GE(room.Addresses.capacity(), 1);
    EXPECT_EQ(room.Positions.capacity(), 0);
    TStoreDocumentRoom second;
    writer.Post(Document(QStringLiteral("R4"), 0), &second);
    EXPECT_TRUE(second.Positions.isEmpty());
    EXPECT_GE(second.Positions.capacity(), 3);

    // R5 built in R1's lists, holding fewer records than they did.
    TStoreDocument reused = Document(QStringLiteral("R5"), 2);
    const TStoredPosition* block = second.Positions.constData();
    second.Positions.append(reused.Document.Positions);
    second.Addresses.append(reused.Document.Addresses);
    reused.Document.Positions = std::move(second.Positions);
    reused.Document.Addresses = std::move(second.Addresses);
    EXPECT_EQ(reused.Document.Positions.constData(), block);
    writer.Post(std::move(reused));
    writer.Drain();
    WriteStoreDocument(fresh, Document(QStringLiteral("R5"), 2));

    auto rows = [](TOrderTables& of, const char* table) {
        QSqlQuery q(of.Database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 WHERE OID = 'R5' ORDER BY rowid").arg(table)));
        QStringList all;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) {
                // The row key differs between the stores.
                if (q.record().fieldName(i).compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
                    row << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            }
            all << row.join(QLatin1Char('|'));
        }
        return all;
    };
    for (const char* table : {"TORDER", "TADRESS", "TPRODUCT"}) {
        EXPECT_FALSE(rows(store, table).isEmpty()) << table;
        EXPECT_EQ(rows(store, table), rows(fresh, table)) << table;
    }
}
