#include "erp/reader/SalesReadState.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

namespace {

// Gives every field of a record a value no new record holds, and clears its NULL marks.
template <typename TRecord>
void FillEveryField(TRecord& record, int seed)
{
    using TField = typename TStoredFieldOf<TRecord>::Type;
    const auto& members = StoredMembers<TField>();
    for (size_t i = 0; i < size_t(TField::Count); ++i) {
        std::visit(
            [&](auto member) {
                using TValue = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<TValue, QString>)
                    record.*member = QStringLiteral("text %1 of %2").arg(i).arg(seed);
                else if constexpr (std::is_same_v<TValue, QDate>)
                    record.*member = QDate(2024, 1, 1).addDays(qint64(i) + seed);
                else if constexpr (std::is_same_v<TValue, bool>)
                    record.*member = true;
                else if constexpr (std::is_same_v<TValue, TIssueLevel>)
                    record.*member = TIssueLevel::Error;
                else
                    record.*member = TValue(i + 1 + seed);
            },
            members[i]);
    }
    record.Nulls.reset();
}

// Every field of two records alike, a null text told apart from an empty one.
template <typename TRecord>
void ExpectSameFields(const TRecord& got, const TRecord& fresh, const std::string& what)
{
    using TField = typename TStoredFieldOf<TRecord>::Type;
    const auto& members = StoredMembers<TField>();
    for (size_t i = 0; i < size_t(TField::Count); ++i) {
        std::visit(
            [&](auto member) {
                EXPECT_EQ(got.*member, fresh.*member) << what << " field " << i;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(got.*member)>, QString>)
                    EXPECT_EQ((got.*member).isNull(), (fresh.*member).isNull()) << what << " field " << i;
            },
            members[i]);
    }
    EXPECT_EQ(got.Nulls, fresh.Nulls) << what;
}

} // namespace

// A document restarted holds exactly what a new one holds, every field of its
// head, its times and its state, and no address or position of the one
// before; its lists keep their memory for the next document's records.
TEST(SalesDocumentTest, RestartLeavesWhatANewDocumentHoldsAndKeepsTheListsRoom)
{
    TSalesDocument doc;
    const TSalesDocument fresh;
    for (int round = 0; round < 2; ++round) {
        doc.Stored.StoreKey = 17;
        FillEveryField(doc.Stored.Head, round);
        for (int i = 0; i < 3; ++i)
            FillEveryField(doc.Stored.Addresses.emplaceBack(), i);
        for (int i = 0; i < 5; ++i)
            FillEveryField(doc.Stored.Positions.emplaceBack(), i);
        doc.HeadTimes.fill(QTime(12, 34, 56));
        doc.Active = true;
        doc.FailuresBefore = 3;
        const qsizetype addressRoom = doc.Stored.Addresses.capacity();
        const qsizetype positionRoom = doc.Stored.Positions.capacity();
        const TStoredAddress* addressBlock = doc.Stored.Addresses.constData();
        const TStoredPosition* positionBlock = doc.Stored.Positions.constData();

        doc.Restart();

        const std::string what = "round " + std::to_string(round);
        EXPECT_EQ(doc.Stored.StoreKey, fresh.Stored.StoreKey) << what;
        ExpectSameFields(doc.Stored.Head, fresh.Stored.Head, what + " head");
        EXPECT_TRUE(doc.Stored.Addresses.isEmpty()) << what;
        EXPECT_TRUE(doc.Stored.Positions.isEmpty()) << what;
        EXPECT_EQ(doc.HeadTimes, fresh.HeadTimes) << what;
        EXPECT_EQ(doc.Active, fresh.Active) << what;
        EXPECT_EQ(doc.FailuresBefore, fresh.FailuresBefore) << what;
        EXPECT_EQ(doc.Stored.Addresses.capacity(), addressRoom) << what;
        EXPECT_EQ(doc.Stored.Positions.capacity(), positionRoom) << what;
        EXPECT_EQ(doc.Stored.Addresses.constData(), addressBlock) << what;
        EXPECT_EQ(doc.Stored.Positions.constData(), positionBlock) << what;

        // A record appended in the room kept is a new record too.
        ExpectSameFields(doc.Stored.Addresses.emplaceBack(), TStoredAddress(), what + " address");
        ExpectSameFields(doc.Stored.Positions.emplaceBack(), TStoredPosition(), what + " position");
        doc.Stored.Addresses.clear();
        doc.Stored.Positions.clear();
    }
}
