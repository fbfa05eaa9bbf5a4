#pragma once
#include "settings/GloXML.h"

#include <QStringList>
#include <array>

class TXMLConfig;
class TMemTable;

// For up to 51 countries in which the client is registered for VAT: the
// country's VAT rates (tenths of a percent) and the revenue accounts to book
// them on. Kept below "<Client>/DATEV/QuantitativeThresholdValues/USTID000" to
// "USTID050"; an entry with an empty ISO is free.
class TQuantitativeThresholdValues : public TGloXML
{
public:
    static constexpr int cCount = 51;

    std::array<QString, cCount> ISO;
    // The country occurs in the client's foreign-country table; not stored.
    std::array<bool, cCount> InUse{};
    std::array<std::array<qint32, 4>, cCount> Vat{};
    std::array<std::array<QString, 4>, cCount> Ledger;
    std::array<std::array<QString, 4>, cCount> LedgerEU;
    std::array<QString, cCount> Ledgerthirdcountry;
    std::array<QString, cCount> LedgerEUB2B;

    // Base is "<Client>/DATEV/".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;

    // Marks the entries of the countries in the list (compared upper-cased with
    // the stored code, exactly); for each code only the first matching entry.
    void MarkCountriesInData(const QStringList& countryCodes);
    // The same for the text field "ISO" of every record of a table (the client's
    // foreign-country table); the table's cursor is left at its end. False, with
    // nothing marked, when the table has no field "ISO".
    bool MarkCountriesInData(TMemTable& countries);

    static QString EntryPath(const QString& base, int entry);
};
