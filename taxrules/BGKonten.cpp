/*
 * Collects booking lines as fixed-point amounts, optionally merging lines with equal keys, and
 * hands them back in hundredths. Adding trims both cost-unit keys and drops amounts that are zero.
 * Reading goes through GetSingleLine or GetLine, which round the stored amount to two decimals
 * with RoundHalfAwayFromZero.
 */
#include "taxrules/BGKonten.h"

#include "base/COMObj.h"
#include "base/Formats.h"

bool TBGLine::SameKeys(const TBGLine& other) const
{
    // The numbers first: they tell most lines apart at the least cost.
    return TaxRateId == other.TaxRateId && Vat == other.Vat && EUClass == other.EUClass
        && Account == other.Account && ContraAccount == other.ContraAccount && Kost1 == other.Kost1
        && Kost2 == other.Kost2 && DocField == other.DocField && BookText == other.BookText
        && LineText == other.LineText && Text2 == other.Text2 && Issue2 == other.Issue2;
}

TBGKonten::TBGKonten(int decimals, bool cumulate) : Cumulate(cumulate), Decimals(decimals)
{
    // Reserving the initial capacity means the first InitialCapacity lines cause no reallocation.
    m_lines.reserve(InitialCapacity);
    Clear();
}

void TBGKonten::Clear()
{
    Count = 0;
    m_lines.clear();
}

bool TBGKonten::AddLine(const TBGLine& keys, double amount)
{
    TBGLine line = keys;
    // For example, 12.345 with 4 decimals is stored as 123450.
    line.Amount = FloatToFixed(amount, Decimals);
    return AddLineScaled(line);
}

bool TBGKonten::AddLineScaled(const TBGLine& added)
{
    const qint64 scaledAmount = added.Amount;
    // A zero amount returns false, the same value as a newly added line.
    if (scaledAmount == 0)
        return false;

    TBGLine line = added;
    line.Kost1 = TrimBlanksAndControls(added.Kost1);
    line.Kost2 = TrimBlanksAndControls(added.Kost2);

    // Merging compares the new line with each stored line in turn, so every add costs up to Count
    // comparisons.
    if (Cumulate) {
        for (int i = 0; i < Count; ++i) {
            TBGLine& existing = m_lines[size_t(i)];
            if (existing.SameKeys(line)) {
                // A merged total can reach 0; the line stays in the table with that amount.
                existing.Amount += scaledAmount;
                return true;
            }
        }
    }
    m_lines.push_back(line);
    // Count is kept equal to the vector size after each append.
    Count = int(m_lines.size());
    return false;
}

qint64 TBGKonten::ToHundredths(qint64 amount) const
{
    // For example, 123456 at 4 decimals is 12.3456, which becomes 1235 hundredths.
    return RoundHalfAwayFromZero(amount, Decimals, 2);
}

int TBGKonten::GetSingleLine(TBGLine& line) const
{
    line = TBGLine();
    if (Count == 1) {
        line = m_lines.front();
        line.Amount = ToHundredths(line.Amount);
    }
    return Count;
}

int TBGKonten::GetLine(int n, TBGLine& line) const
{
    line = TBGLine();
    // A number outside 1..Count leaves line cleared but still returns 0, so the result cannot tell
    // a valid line from an invalid one.
    if (n >= 1 && n <= Count) {
        line = m_lines[size_t(n - 1)];
        line.Amount = ToHundredths(line.Amount);
    }
    return 0;
}
