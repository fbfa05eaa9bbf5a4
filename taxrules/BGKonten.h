#pragma once
#include "taxrules/EUClass.h"

#include <QString>
#include <QtGlobal>
#include <vector>

// The booking lines of one document or one batch before they are written.
// Amounts are fixed-point integers: the amount times 10^Decimals. With Cumulate
// on, a line whose keys (every field but Amount) equal an existing line is added
// to that line.
//
// The table grows as far as it must: no amount is ever dropped. Cost units are
// stored trimmed and compared trimmed, so " 100" and "100" are the same cost unit.

// One booking line; all fields but Amount are its keys.
// A caller names only the fields it sets: TBGLine{.Account = ..., .Vat = ...}.
struct TBGLine {
    qint64 Amount = 0;
    QString LineText = {};
    qint32 TaxRateId = -1;
    QString Account = {};
    QString ContraAccount = {};
    QString Kost1 = QStringLiteral("0");
    QString Kost2 = QStringLiteral("0");
    QString DocField = {};
    QString BookText = {};
    qint32 Vat = 0; // tenths of a percent
    QString Text2 = {};
    QString Issue2 = {};
    TEUClass EUClass = TEUClass::None;

    bool SameKeys(const TBGLine& other) const;
};

class TBGKonten
{
public:
    // The number of lines the table holds without growing.
    static constexpr int InitialCapacity = 5000;

    TBGKonten(int decimals, bool cumulate);

    // Count becomes 0.
    void Clear();

    // Adds the amount (rounded half away from zero to Decimals) under the keys of
    // the line (its Amount is not used). An amount that rounds to 0 adds nothing.
    // True only when the amount went into an existing equal line.
    bool AddLine(const TBGLine& keys, double amount);
    // The same with the line's Amount, already a fixed-point integer in Decimals.
    bool AddLineScaled(const TBGLine& line);

    // Returns Count; line receives line 1 (Amount in hundredths) only when Count
    // is 1, otherwise the cleared values.
    int GetSingleLine(TBGLine& line) const;
    // Line n (from 1) with Amount in hundredths; the result is always 0. A number
    // outside 1..Count gives the cleared values.
    int GetLine(int n, TBGLine& line) const;

    // The stored line n (from 1), Amount in the table's own scale.
    const TBGLine& StoredLine(int n) const { return m_lines[size_t(n - 1)]; }

    bool Cumulate = false;
    int Count = 0;
    int Decimals = 4;

private:
    qint64 ToHundredths(qint64 amount) const;
    std::vector<TBGLine> m_lines;
};
