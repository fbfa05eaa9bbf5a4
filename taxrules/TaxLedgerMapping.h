#pragma once
#include "base/UserMessage.h"
#include "taxrules/EUClass.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <vector>

class QSqlRecord;
class TDBConfig;
class TEUCheck;
class TEUCountrys;
class TGloDATEV;
struct TSalesReadSettings;

// The tax case of one document position, as the ledger rules see it.
class T_TaxData
{
public:
    T_TaxData() { Reset(); }
    // Back to the values of a new case (Company stays).
    void Reset();

    qint32 Vat = 0;          // tenths of a percent
    QString Kost1;           // "0" in a new case
    QString Kost2;           // "0" in a new case
    qint32 TaxClass = -1;    // the ERP's tax class; -1 none
    QString ShipFrom;        // empty: the home country
    QString ShipTo;
    QString TaxTarget;       // "DE", "AT-EU", "EU", "Drittl." ...
    bool HasVatId = false;
    qint32 GoodsGroupId = -1;
    qint32 PlatformId = -1;
    QDateTime Date;          // invalid (day 0) in a new case
    qint32 DocType = 0;      // 1 invoice, 2 credit note
    QString Company;
    qint32 CustomerGroupId = -1;
    QString Currency;
};

// VAT-id condition of a rule.
constexpr int VatIdRequired = 0;
constexpr int VatIdForbidden = 1;
constexpr int VatIdEither = 2;
// The condition as the USTID column of the rule tables holds it: 1 "ja"
// (required), 0 "nein" (forbidden), 2 "egal" (either).
constexpr int VatIdColumnValue(int vatIdMode)
{
    return vatIdMode == VatIdRequired ? 1 : vatIdMode == VatIdForbidden ? 0 : 2;
}
constexpr int VatIdModeOfColumn(int columnValue)
{
    return columnValue == 1 ? VatIdRequired : columnValue == 0 ? VatIdForbidden : VatIdEither;
}

// One ledger-mapping rule (a row of TAXLEDGER).
struct RLedgerMapping {
    qint16 Vat = 0;            // tenths of a percent
    QString SourceISO;         // "EU": any EU member
    QString TargetISO;         // ISO code, "EU", "Drittl." ...
    QString TaxISO;
    qint32 VatIdMode = VatIdEither;
    QString Ledger;
    QString Issue;
    QString Issue2;
    bool Automatic = false;
    qint32 GoodsGroupId = 0;   // 0 any
    QString GoodsGroup;
    qint32 CustomerGroupId = 0; // 0 any
    qint32 PlatformId = 0;     // 0 any
    QString Platform;
    QString Remark;
    TEUClass EUClass = TEUClass::None; // stored as ISEU; intra-EU delivery when a VAT id is required
    QString Currency;          // empty any
    qint16 DocType = 0;        // 0 any, 1 invoice, 2 credit note
    qint32 ValidFrom = 0;      // whole day number (days since 30.12.1899), 0 open
    qint32 ValidTo = 0;
    QString Company;           // empty any
    QString Storage;

    // The rule from a TAXLEDGER row; dates may be stored as Julian days, as
    // date values or as text "YYYY-MM-DD".
    static RLedgerMapping FromRecord(const QSqlRecord& record);
    // Whether the rule is valid on the date (both ends inclusive, whole days).
    bool ValidOn(const QDateTime& date) const;
    // The same for the whole day of a date (DateTimeToDays, rounded down); a
    // rule without bounds is valid on every day.
    bool Bounded() const { return ValidFrom != 0 || ValidTo != 0; }
    bool ValidOnDay(int day) const;
};

using ARLedgerMapping = std::vector<RLedgerMapping>;

// One generated purchase rule.
struct RLedgerMappingPur {
    qint16 Vat = 0;  // tenths of a percent
    QString SourceISO;
    QString TargetISO;
    QString TaxISO;
    qint32 VatIdMode = VatIdEither;
    QString Ledger;
    QString Issue;
    bool Automatic = false;
    QString Remark;
    TEUClass EUClass = TEUClass::None;
    QString Currency;
};
using ARLedgerMappingPur = std::vector<RLedgerMappingPur>;

// Rules a set-up edits, into which generated rules are written: the client's
// sales rules (TTaxLedger) and purchase rules (TConfigDBTaxLedger).
class ISalesRuleTarget
{
public:
    virtual ~ISalesRuleTarget() = default;
    // Writes the generated rules after the client's rules (opening them first
    // when closed). When the client already has generated rules the user is
    // asked first (through ask; without it the answer is "Nein" and nothing is
    // added). False when nothing was written (declined or failed).
    virtual bool AddGeneratedRules(int count, const ARLedgerMapping& rows, const TAskUser& ask) = 0;
};

class IPurchaseRuleTarget
{
public:
    virtual ~IPurchaseRuleTarget() = default;
    // The same for generated purchase rules.
    virtual bool AddGeneratedPurchaseRules(int count, const ARLedgerMappingPur& rows, const TAskUser& ask) = 0;
};

// Loads the current client's TAXLEDGER rows (ascending ID) into rows/count on a
// separate read connection; the shared connection stays untouched. With load
// false nothing happens. False when the table could not be read (logged).
bool LoadTaxLedgerRows(TDBConfig& config, int& count, ARLedgerMapping& rows, bool load);

// Document criterion of the group-key test (accounting setting LedgerOrderRelation).
enum TLedgerOrderRelation { lorPlatform = 0, lorCustomerGroup = 1, lorGoodsGroup = 2, lorCompany = 3, lorStorage = 4 };

// The client's ledger rules for one read; the order of Rows is the priority.
class TTaxLedgerMapping
{
public:
    // countries: the client's country tables (home country, special territories).
    explicit TTaxLedgerMapping(const TEUCountrys* countries = nullptr);

    ARLedgerMapping Rows;
    int Count = 0;

    void AddRow(const RLedgerMapping& row);
    void Clear();
    // Replaces the rows by the current client's TAXLEDGER rows in ID order, read
    // on a connection of its own. False (no rows) when the table cannot be read.
    bool LoadRows(TDBConfig& config);

    // The account, tax keys and EU class of a case: three passes over the rules
    // (ship-to country; collapsed tax target; without source and group tests).
    // euClass is written only when a rule fits. An empty ShipFrom of the case
    // becomes the home country. The group-key criterion is that of the
    // accounting settings (the platform without them).
    void FindLedger(QString& ledger, T_TaxData& taxCase, const TEUCheck& euCheck, QString& issue,
                    QString& issue2, TEUClass& euClass, const TSalesReadSettings& settings) const;
    // The same with the group-key criterion given.
    void FindLedger(QString& ledger, T_TaxData& taxCase, const TEUCheck& euCheck, QString& issue,
                    QString& issue2, TEUClass& euClass, int ledgerOrderRelation) const;

    // The tax country of a document: the special-territory target when one
    // applies, otherwise defaultTarget. The switch "-DEBUGFULL" of the settings
    // only adds a log line naming the rule that would match; it never changes the result.
    void FindTaxCountry(QString& taxCountry, const TEUCheck& euCheck, const QString& shipFrom,
                        const QString& shipTo, const QString& currency, const QDateTime& date, bool hasVatId,
                        const QString& postalCode, const QString& defaultTarget,
                        const TSalesReadSettings& settings) const;

    const TEUCountrys* Countries() const { return m_countries; }

    // Appends the default sales rules built from the accounting settings, the
    // home country's registrations abroad and the per-country entries. With a
    // target the mapping's rows are then written into its rules; when the
    // client already has generated rules the user is asked first (through ask;
    // without it the answer is "Nein" and nothing is added). False when nothing was written (declined
    // or failed).
    bool BuildTaxCases(const TGloDATEV& settings, ISalesRuleTarget* target = nullptr, const TAskUser& ask = {});

    // Appends the distance-sale rules of the EU one-stop shop: from the home
    // country to every other EU country at each of its rates, for customers
    // without a VAT id, valid from 1 July 2021, on the account and with the tax
    // key that the OSS assistant proposes for the chart of the settings.
    void BuildOSSCases(const TGloDATEV& settings);

private:
    void AddGenerated(const QString& ledger, const QString& remark, int vat, const QString& source,
                      const QString& target, const QString& taxIso, int vatIdMode, TEUClass euClass);
    enum class TPass { ShipTo, CollapsedTarget, Reduced };
    // What the rules ask of a tax case that is the same for each of them: worked
    // out once for a search, when a rule first asks (the date's whole day and
    // whether the ship-from country is in the EU on that day).
    struct TCaseFacts {
        int Day = 0;
        bool HasDay = false;
        bool ShipFromInEU = false;
        bool HasShipFromInEU = false;
    };
    bool Fits(const RLedgerMapping& rule, const T_TaxData& taxCase, const TEUCheck& euCheck, TPass pass,
              const QString& target, int ledgerOrderRelation, TCaseFacts& facts) const;
    QString HomeISO() const;

    const TEUCountrys* m_countries;
};

// The default purchase rules, built from the accounting settings.
class TTaxLedgerMappingPur
{
public:
    explicit TTaxLedgerMappingPur(const TEUCountrys* countries = nullptr) : m_countries(countries) {}
    ARLedgerMappingPur Rows;
    int Count = 0;

    // Appends the default purchase rules; with a target they are then written
    // into its purchase rules (asking first when generated rules exist).
    bool BuildPurchaseTaxCases(const TGloDATEV& settings, IPurchaseRuleTarget* target = nullptr,
                               const TAskUser& ask = {});

private:
    void AddGenerated(const QString& ledger, const QString& remark, int vat, const QString& source,
                      const QString& target, const QString& taxIso, int vatIdMode, TEUClass euClass);
    const TEUCountrys* m_countries;
};

// The factor by which the four-digit accounts of the charts are lengthened:
// 10 to the power of the account-length attribute of the forerun (1 to 4; 1 otherwise).
qint64 AccountLengthFactor(int length);
// Whether the sales accounts of the settings follow the chart SKR04 (full-rate
// revenue account starting with 4) rather than SKR03.
bool SalesChartIsSKR04(const TGloDATEV& settings);

// Asks whether default rules shall be added although the rules already hold
// generated ones. True when there are none or the user agrees.
bool ConfirmDefaultRulesAgain(bool hasGenerated, const TAskUser& ask);
