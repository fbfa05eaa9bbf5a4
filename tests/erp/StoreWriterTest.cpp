#include "erp/store/OrderTables.h"
#include "erp/store/StoreWriter.h"

#include <QSqlQuery>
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
