#pragma once
#include "erp/reader/COMDATEV.h"
#include "erp/reader/ERPTable.h"
#include "erp/reader/ERPVersions.h"
#include "erp/store/IssueLevel.h"
#include "erp/sql/SQLCont.h"
#include "erp/reader/SalesReadContext.h"

#include <QAnyStringView>
#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>

class TCSearchOrderData;
class TMemTable;
class TCachedTable;
class TLookupTable;

// Facts about the connected ERP, written by the ERP probe (TCOMJTL::ReadWawiInfo).
struct TJTLWawiInfo {
    QString VersionKey;  // "01-0006-0032-0000"
    QString VersionText; // "01.006.032.000"
    bool HasPurchaseInvoices = false;
    bool HasVopRechnung = false;
    bool HasPOSCashBook = false;
    QString CompanyName;
    QString CompanyWWW;
    QString EBayAccount;
    qint32 CompanyKey = 0;
    QString CompanyVATID;
    // Company keys separated by ","; a leading "N" means all companies except these.
    QString CompanyFilter;
    QString PostCode;
    QString City;
    QString DefaultCurrency;
    QString Street;
    QString CountryISO;
    QString EMail;
};

// The process's one facts record (held for the whole run; the data module shows it).
TJTLWawiInfo& ProcessWawiInfo();

struct RWarenlager {
    qint32 Key = 0;
    QString Name;
    QString CountryISO;
    QString PostCode;
};

// A dataset of a setup dialog that an ERP list fills: one of the program's memory
// tables or a configuration-database table, through the adapters below.
class TERPDataSet
{
public:
    using TValues = QVector<QPair<QString, QVariant>>;
    virtual ~TERPDataSet() = default;
    // Opens the dataset when it is not open.
    virtual void EnsureOpen() = 0;
    // True when a row (searched from the first) holds the key in the field, read as integer.
    virtual bool HasKey(const QString& field, qint64 key) = 0;
    // Appends one row with the values and posts it.
    virtual void AppendRow(const TValues& values) = 0;
    virtual void DeleteAllRows() = 0;
};

class TMemTableDataSet : public TERPDataSet
{
public:
    explicit TMemTableDataSet(TMemTable& table) : m_table(table) {}
    void EnsureOpen() override;
    bool HasKey(const QString& field, qint64 key) override;
    void AppendRow(const TValues& values) override;
    void DeleteAllRows() override;

private:
    TMemTable& m_table;
};

class TCachedTableDataSet : public TERPDataSet
{
public:
    explicit TCachedTableDataSet(TCachedTable& table) : m_table(table) {}
    void EnsureOpen() override;
    bool HasKey(const QString& field, qint64 key) override;
    void AppendRow(const TValues& values) override;
    void DeleteAllRows() override;

private:
    TCachedTable& m_table;
};

// A key/name list of the ledger-rule grids filled from the ERP (fields ID, Name).
class TLookupTableDataSet : public TERPDataSet
{
public:
    explicit TLookupTableDataSet(TLookupTable& table) : m_table(table) {}
    void EnsureOpen() override {}
    bool HasKey(const QString& field, qint64 key) override;
    void AppendRow(const TValues& values) override;
    void DeleteAllRows() override;

private:
    TLookupTable& m_table;
};

// The cells of a text grid (the tax overview): row 0 holds the headings; a column
// width of -1 leaves the grid's default width.
struct TERPGrid {
    QVector<QStringList> Rows;
    QVector<int> ColWidths;
    int ColCount() const { return ColWidths.size(); }
};

// The reader of the ERP database. Created for one action and freed at its end.
class TCOMJTL : public TCOMDATEV
{
public:
    // settings: the program's settings the reader works with (see TSalesReadSettings);
    // info: the facts record whose version key the table map follows (the process's one by default).
    explicit TCOMJTL(const TSalesReadSettings& settings, TJTLWawiInfo* info = nullptr);
    ~TCOMJTL() override;

    // The window that shows what the reader has to tell outside a read's
    // failure gate: a statement that failed, the access-data message. The
    // caller passes its own in; every container of the reader shows through
    // it. Left empty, such failures are only logged.
    TAskUser Tell;
    bool ConnectionError = false;
    std::unique_ptr<TCSearchOrderData> SearchOrderData;
    QVector<RWarenlager> Warenlager;
    qint32 WarenlagerCount = 0;

    TJTLWawiInfo& WawiInfo() const { return *m_info; }

    // The settings, store, lookups and tables the reader works with (the store,
    // lookups and tables empty unless set).
    const TSalesReadContext& Context() const { return m_context; }
    void SetContext(const TSalesReadContext& context) { m_context = context; }
    const TSalesReadSettings& Settings() const { return m_context.Settings; }
    // The caller may change the settings between two calls.
    TSalesReadSettings& Settings() { return m_context.Settings; }

    // The ERP connection parameters: those of the ERP-side settings unless set here.
    TMSSQLParam ConnectionParams() const;
    void SetConnectionParams(const TMSSQLParam& param);

    // Version key and display text from tversion; both empty when they cannot be read.
    void GetERPVersion(QString& versionText, TSQLCont& cont, QString& versionKey);
    // "01-0006-0032-0000" of "1.6.32" (empty when the text has fewer than three parts).
    static void SplitVersion(const QString& text, QString& versionText, QString& versionKey);

    // True when the version key is at least the gate; an empty key is older than every gate.
    static bool VersionAtLeast(const QString& versionKey, QAnyStringView gate);
    bool VersionAtLeast(QAnyStringView gate) const;

    // The real name of a table for the version last read.
    QString ERPTableName(TERPTable table) const;
    static QString ERPTableName(TERPTable table, const QString& versionKey);
    // Name, " as " alias (when given) and " (NOLOCK)".
    QString ERPTableAlias(TERPTable table, const QString& alias) const;
    static QString ERPTableAlias(TERPTable table, const QString& alias, const QString& versionKey);

    // Tests the connection; the server's version text on success, ConnectionError otherwise.
    void CheckConnection(QString& serverText);
    // The ERP probe: fills the facts record (not its CompanyFilter). False when a step failed.
    bool ReadWawiInfo(TJTLWawiInfo& info);

    // --- Lookups of the per-document processing ---

    // The debtor account of a document: the ERP's debtor number, the payment-method
    // table, the customer-number rules, last the collective debtor account.
    qint64 GetDebtorAccount(qint64 erpDebtorNo, const QString& paymentId, int monthIndex, const QString& customerNo,
                            const QString& email, const QString& currency, const QString& company, bool& transfer,
                            TCustomerNoFault& fault, TIssueLevel& issueLevel);
    // The default account that GetDebtorAccount passes to GetPersonenkonto.
    qint64 DefaultPersonenkonto() const { return m_defaultPersonenkonto; }

    // The two document fields with discount, terms text and due date (invalid when not computed).
    TDocumentFields BuildBelegfelder(const TDocumentFieldSources& sources);
    // "ddMMyy"; empty for no date.
    static QString DueDateText(const QDateTime& date);

    // The client's own VAT identification number for a country (tFirmaUStIdNr).
    void GetVATIDfromISO(QString& vatId, const QString& iso, const QString& companyFilter, TSQLCont* cont = nullptr);
    // The ERP's tax zone for a pair of countries and a company; -1 when none.
    qint32 GetSteuerzone(TSQLCont* cont, const QString& shipFrom, const QString& shipTo, const QString& companyKey);
    // Name, country and postcode of a warehouse; cached for the reader's life.
    void GetStorageData(TSQLCont& cont, qint32 key, QString& name, QString& iso, QString& postCode);
    // The company filter of the current client on a column ("" when every company is read).
    void BuildInFilter(QString& filter, const QString& prefix, const QString& column, bool noHistory, bool history);
    // The company-history keys of a company, joined by ",".
    void GetFirmaHistory(QString& keys, const QString& companyKey);
    // Adds a warning text to the current document of the first document store.
    void AddIssueText(const QString& text);
    static bool IsEUTarget(const QString& taxTarget);

    // --- Lists and overviews for the setup dialogs ---

    // Active companies with their invoice counts, most invoices first (dataset "TACompanys").
    std::unique_ptr<TMemTable> GetCompany();
    // Merges the ERP's payment methods; mode "filter", "debi", "target" or any other.
    void GetPayments(const QString& mode, TERPDataSet& dataset, const QString& startNumber, const QString& keyField,
                     const QString& nameField, const QString& flagField);
    void GetPlatform(TERPDataSet& dataset);
    void GetAddEKTax(TERPDataSet& dataset, bool articleNumberMode);
    // Fills the tax overview; returns the width of the leading company and country columns.
    int JTLFibuOverview(TERPGrid& grid);
    QStringList GetVatRates();
    QStringList GetArtAttributs();
    void FillWarenGruppe(TERPDataSet& dataset);
    void FillCustGruppe(TERPDataSet& dataset);
    void FillPlatforms(TERPDataSet& dataset);
    void GetLastDocIDsBefore(const QDate& date, qint64& invoiceKey, qint64& creditNoteKey);
    // Average currency factor of the date's month; 0 for a month without documents.
    double GetCurFactor(const QString& currency, const QDate& date);
    // The same without a reader: a reader's destructor lets go of the shared ERP
    // connection, which a read running at the same time still uses. tell shows
    // a failed statement (see TSQLCont::SetMessageWindow).
    static double CurFactor(const TMSSQLParam& params, const QString& versionKey, const QString& currency,
                            const QDate& date, const TAskUser& tell = {});
    qint64 CheckOSS(const QString& homeCountry);

    // --- Writes to the ERP database (each started by the user from a setup control) ---

    // Creates those of the program's extra indexes that are missing (the two on the
    // Amazon VCS tables; from ERP 1.6 on also the two on the external order
    // number). A failing statement is reported and the next one still runs.
    bool CreateIndex();
    // Whether a plain index (not a primary key or unique constraint) on the
    // column exists in a table of that name, in any schema.
    bool HasIndex(const QString& table, const QString& column);
    bool ExistsTable(const QString& table);
    // Drops the program's own table of exported purchase invoices.
    void DropTable();
    // Sets the creation date of the one valid invoice of the order with this
    // external order number to the day of date. False when no order, several
    // orders, no or several valid invoices were found; cancelled invoices are
    // never changed.
    bool SetBillDate(const QString& externalOrderNo, const QDateTime& date);
    // The number of invoices of an order (by key or external order number); with
    // cancelled invoices the number of the valid ones, with cancelled set.
    qint32 GetBillCount(TSQLCont& cont, bool& cancelled, const QString& orderKey, const QString& externalOrderNo);

    // Document lookups of the reader chain.
    // The same, the payment id reduced to its digits first.
    TDocumentFields GetBelegfelder(const TDocumentFieldSources& sources) override;
    bool GetPersonenkonto(qint64& account, QString& customerNo, TCustomerNoFault& fault, TIssueLevel& issueLevel,
                          bool& converted, int month, const QString& email, const QString& company,
                          qint64 defaultAccount) override;

private:
    // The steps of ReadWawiInfo on its open container for the version key; a
    // failed statement raises ESQLContError.
    // Name, address, web site, eBay account and VAT id of the active company with the most invoices.
    void ReadMainCompany(TSQLCont& cont, const QString& key, TJTLWawiInfo& info);
    // Which of the purchase-invoice, vopRechnung and cash-book tables exist (the
    // cash book counts only with 20 recent entries).
    void ReadOptionalTables(TSQLCont& cont, const QString& key, TJTLWawiInfo& info);
    // The ERP's default currency ("EUR" when none or "€").
    QString ReadDefaultCurrency(TSQLCont& cont, const QString& key);
    void RefillList(TERPDataSet& dataset, const QString& label, const QStringList& sql, const QString& idColumn,
                    const QString& nameColumn);
    QString CompanyKeysToHistory(const QStringList& keys);

    qint64 m_defaultPersonenkonto = 65000;
    TJTLWawiInfo* m_info;
    TSalesReadContext m_context;
    std::optional<TMSSQLParam> m_params;
};
