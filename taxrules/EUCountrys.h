#pragma once
#include "base/UserMessage.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TMemTable;
class TMemTableModel;
struct TSalesReadSettings;

// How the country tables are kept in the main settings file: the owner's part.
struct TCountryTableStorage {
    // The current client's key, the tables' group in the file.
    QString Client = QStringLiteral("Client01");
    // "-NOSAVE": nothing is written.
    bool NoSave = false;
    // The BMD edition: the default EU list names Germany instead of Austria.
    bool BMD = false;
    // Saves the main settings file once a load has completed or repaired the EU
    // list (empty: the completed list is written with the next save).
    std::function<void()> SaveConfig;
};

// The current client's country tables and the tax target of a document.
//
// Four memory tables, kept in the main settings file below the client key:
//   TAOwnCountries     ISO, Country, Postal, NewISO     the home country (first row) and further own countries
//   TAEUCountries      ISO, Country, Postal, threshold, thresholdCur, exitDate
//   TAIDCountries      ISO, ID                          countries with an own VAT id (kept for the setup)
//   TAForeignCountries ISO, Country, Postal, Schwelle, SchwelleOWN, KPMG
// Every lookup walks a table in ascending ISO order (the tables' ISO index).
//
// Tax targets: a country code, "EU", "Drittl." or a country code followed by
// "-EU" or "-Drittl." for sales that start outside the home country.
class TEUCountrys
{
public:
    TEUCountrys();
    ~TEUCountrys();
    TEUCountrys(const TEUCountrys&) = delete;
    TEUCountrys& operator=(const TEUCountrys&) = delete;

    // Grid models of the setup frames.
    TMemTableModel* DSOwnCountries() const { return m_dsOwn.get(); }
    TMemTableModel* DSForeignCountries() const { return m_dsForeign.get(); }
    TMemTableModel* DSEUCountries() const { return m_dsEU.get(); }

    TMemTable* TAIDCountries() const { return m_id.get(); }
    TMemTable* TAOwnCountries() const { return m_own.get(); }
    TMemTable* TAEUCountries() const { return m_eu.get(); }
    TMemTable* TAForeignCountries() const { return m_foreign.get(); }

    // The home country: the ISO of the first own row after loading.
    QString OwnISO;

    // How the tables are kept, asked at every load and save (the owner's
    // current client and switches); unset, the defaults of TCountryTableStorage.
    std::function<TCountryTableStorage()> Storage;

    // Loads the current client's four tables from the main settings file (the
    // defaults are filled in: EU list, home country). False when the file could
    // not be read (the reason is in the log). What the user has to hear of the
    // stored rows goes to notices (to the log without them).
    bool LoadTables(const QString& fileName, TUserMessages* notices = nullptr);
    // Writes the changed tables (unless "-NOSAVE") and empties them. A table that
    // could not be written keeps its rows and change mark, and the message for
    // the user is added to errors (when given); the result is then false.
    bool SaveTables(const QString& fileName, TUserMessages* errors = nullptr);

    // Own countries without NewISO, the foreign countries (upper case), "EU" and,
    // when asked, "Drittl.".
    void FillCountryList(QStringList& list, bool withThirdCountries) const;

    // Whether the country (by ISO, or by vehicle code) is an EU member on the
    // date; the exit date is the last day of membership.
    bool IsEUCountryOnDate(const QString& code, const QDateTime& date, bool byVehicleCode) const;

    // The tax target of a document. The settings say whether Heligoland is a
    // third country and whether combined targets keep their dash form (unless
    // the ERP setting "OrderLedger" is stored as 0).
    void GetTaxTarget(QString& taxTarget, bool hasVatId, bool withForeignCountries, const QString& shipTo,
                      const QString& shipFrom, bool shipFromInEU, const QString& postalCode,
                      const QDateTime& date, bool shipToIsVehicleCode, const TSalesReadSettings& settings) const;
    // The special VAT territories (Canary Islands, Livigno, San Marino,
    // Heligoland, Channel Islands) and the domestic cases decided by country
    // pairs alone. True when a rule decided the target.
    bool GetSpecialTerritory(const QString& shipFrom, bool shipFromInEU, const QString& shipTo, bool hasVatId,
                             const QString& postalCode, QString& target, const TSalesReadSettings& settings) const;

    // The upper-cased ISO of the first foreign row that matches the code, with
    // its flags; empty and both flags false when none matches.
    QString FindForeignCountry(const QString& code, bool& schwelle, bool& schwelleOwn) const;
    // The reporting code (NewISO, or ISO) of the own country with that ISO;
    // empty when none.
    QString FindOwnCountry(const QString& code) const;

    // Default delivery threshold in whole euros and its note; 0 and empty for
    // codes without one.
    static int DefaultThreshold(const QString& iso, QString& note);

    // Fills an empty EU table with the default list, or repairs an existing one
    // (France's threshold, Northern Ireland, Great Britain's exit). True when
    // the table changed. bmdEdition: the default list names Germany instead of Austria.
    bool CheckEUCountries(bool bmdEdition = false);
    // An empty own-country table gets Germany.
    void EnsureHomeCountry();

    // Positions (from 0) of a table's rows in ascending ISO order.
    static std::vector<int> IsoOrder(const TMemTable& table);
    // The position of the row IsoOrder puts first; -1 for an empty table.
    static int FirstInIsoOrder(const TMemTable& table);

private:
    QString ForeignTaxTarget(const QString& fromForeign, const QString& to, const QDateTime& date,
                             bool dashForm) const;
    void AppendEUCountry(const QString& iso, const QString& country, const QString& postal);

    std::unique_ptr<TMemTable> m_id;
    std::unique_ptr<TMemTable> m_own;
    std::unique_ptr<TMemTable> m_eu;
    std::unique_ptr<TMemTable> m_foreign;
    std::unique_ptr<TMemTableModel> m_dsOwn;
    std::unique_ptr<TMemTableModel> m_dsForeign;
    std::unique_ptr<TMemTableModel> m_dsEU;
};

// Whether a Spanish postal code lies on the Canary Islands: all digits of the
// code taken in order form a number that lies in one of the islands' ranges.
// A code without digits (or whose digits overflow) is not one.
bool IsCanaryIslandsZip(const QString& postalCode);
