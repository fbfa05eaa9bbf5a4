#pragma once
// The demo ERP database: a small merchant's year in the stand-in schema, built
// from a seed and a size, and the writer with which tests build tiny stand-in
// databases for single cases.
#include "tools/DemoERPSchema.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <list>
#include <optional>

// ---------------------------------------------------------------------------
// Purpose-built rows

struct TStandInAddress
{
    QString Company;     // cFirma
    QString Salutation;  // cAnrede
    QString Title;
    QString FirstName;
    QString LastName;
    QString Street;
    QString PostCode;
    QString City;
    QString Country;     // German country name (cLand)
    QString ISO;         // cISO
    QString Phone;
    QString Fax;
    QString Mail;
    QString Extra;       // cZusatz / cAdresszusatz
    QString VatId;       // cUSTID of the customer's addresses
};

struct TStandInBankAccount
{
    QString BankName;
    QString BLZ;
    QString AccountNo;
    QString Holder;
    QString IBAN;
    QString BIC;
};

struct TStandInCompany
{
    QString Name;
    QString WWW;
    QString EMail;
    QString Street;
    QString PostCode;
    QString City;
    QString CountryISO = QStringLiteral("DE");
    QString VatId;                          // tFirma.cUSTID
    bool Active = true;                     // cAktiv 'Y' / 'N'
    // Rows of tFirmaUStIdNr as (country, VAT id); empty: one row with
    // CountryISO and VatId when VatId is set.
    QList<QPair<QString, QString>> VatIds;
    QString EBayAccount;                    // ebay_user.Name, none when empty
    int HistoryCount = 1;                   // rows of tFirmaHistory
};

struct TStandInCompanyKeys
{
    int Company = 0;
    QList<int> History;  // in creation order; invoices use the last unless told
};

struct TStandInCustomer
{
    QString CustomerNo;
    int DebtorNo = 0;                       // nDebitorennr
    int CustomerGroup = 1;
    int PaymentTerm = 0;                    // nZahlungsziel
    QDateTime Created;
    TStandInAddress Address;                // standard billing address (tAdresse nTyp 1)
    std::optional<TStandInAddress> DeliveryAddress;  // tAdresse nTyp 0
    QList<TStandInBankAccount> BankAccounts;         // tkontodaten, in this key order
};

struct TStandInPosition
{
    int Type = 1;              // nType: 1 article, 2 shipping, 3 coupon, ...; -1 stores NULL
    int ArticleKey = 0;        // kArtikel, 0 for none
    QString ArticleNo;
    QString Name;
    double Quantity = 1;
    double GrossPrice = 0;     // unit price with VAT in the document's currency
    double VatRate = 19;       // percent
    std::optional<double> NetPrice;  // default: gross / (1 + rate), four decimals
    int TaxClass = 1;          // kSteuerklasse, -1 stores NULL
    double PurchasePrice = 0;  // fEKNetto of the position
    // Part lists: the head names its own index, its components the head's
    // index within the document's positions; -1 outside part lists.
    int PartListHead = -1;
    int StoragePlace = 0;      // kWarenLagerPlatz of the goods issue, 0 none
};

struct TStandInOrderAttribute
{
    QString Name;              // attribute name (tAttributSprache.cName)
    QVariant Value;            // int: whole number, double: decimal, QString: text, QDateTime: date
};

struct TStandInInvoice
{
    int Company = 1;
    int CompanyHistory = 0;    // 0: the company's last history key
    int Customer = 0;          // kKunde; addresses and customer number come from it
    QString CustomerNo;        // empty: the customer's
    QString InvoiceNo;
    QString OrderNo;           // empty: derived from the invoice number
    QString ExternalOrderNo;   // cExterneAuftragsnummer
    QDateTime Created;
    QDateTime OrderCreated;    // invalid: Created
    QDateTime PaidAt;          // invalid: not paid
    QDateTime ShippedAt;       // invalid: not shipped
    QDateTime ExpectedDelivery;
    int Platform = 1;
    int Payment = 0;
    QString PaymentName;
    int Shipping = 0;
    int PaymentTermDays = 0;
    QString Currency = QStringLiteral("EUR");
    double CurrencyFactor = 1;
    QString ShipCountryCurrency = QStringLiteral("EUR");
    double ShipCountryFactor = 1;
    QString CustomerVatId;     // cKundeUstId of invoice and order
    QString SellerVatId;       // cUstId: the merchant's number printed on the invoice
    QString ShipFrom = QStringLiteral("DE");
    int TaxSetting = 0;        // nSteuereinstellung
    bool Draft = false;
    std::optional<TStandInAddress> InvoiceAddress;   // default: the customer's
    std::optional<TStandInAddress> DeliveryAddress;  // default: the customer's delivery or billing address
    QList<TStandInPosition> Positions;
    std::optional<double> GrossTotal;  // stored total; default: the positions' sum
    std::optional<double> NetTotal;
    QList<TStandInOrderAttribute> Attributes;
    std::optional<TStandInBankAccount> PaymentBankData;  // tinetzahlungsinfo
};

struct TStandInInvoiceKeys
{
    int Invoice = 0;
    int Order = 0;
    QList<int> Positions;       // kRechnungPosition in position order
    QList<int> OrderPositions;  // kAuftragPosition
};

struct TStandInCreditPosition
{
    int InvoicePosition = -1;   // index into the invoice's positions; -1: the free position below
    double Quantity = 1;        // below 0: the invoice position's quantity
    TStandInPosition Free;
};

struct TStandInCreditNote
{
    int Invoice = 0;            // kRechnung of an invoice written by the same writer, 0 none
    QString CreditNoteNo;       // empty: a credit note without number
    QDateTime Created;
    QList<TStandInCreditPosition> Positions;
    std::optional<double> GrossTotal;  // stored fPreis; default: the positions' sum
    QString RevenueAccount;     // cErloeskonto
    // Without an invoice (or to override it):
    int Company = 0;
    int Customer = 0;
    int Platform = -1;          // -1: the invoice's
    QString Currency;
    double CurrencyFactor = 0;  // 0: the invoice's, else 1
};

// ---------------------------------------------------------------------------
// Writer of stand-in rows on a file that holds the stand-in schema.
class TStandInWriter
{
public:
    explicit TStandInWriter(const QString& file);
    ~TStandInWriter();
    TStandInWriter(const TStandInWriter&) = delete;
    TStandInWriter& operator=(const TStandInWriter&) = delete;

    bool IsOpen() const;
    QString LastError() const { return m_LastError; }
    QSqlDatabase Database() const { return m_Db; }

    bool Begin();
    bool Commit();
    void Rollback();

    // Any statement with positional values ("?").
    bool Exec(const QString& sql, const QVariantList& values = {});
    // Inserts one row through a prepared statement kept for the column list.
    bool Insert(const QString& table, const QStringList& columns, const QVariantList& values);
    // Next free value of an integer key column (max + 1 on first use).
    qint64 NextKey(const QString& table, const QString& keyColumn);

    bool SetVersion(const QString& version);
    // Turns what was written into an ERP of the generation before 1.6 (orders
    // in tBestellung, their invoices in tRechnung, positions in tbestellpos)
    // and sets the version; the tables of the newer generation are dropped.
    // Call it once, after the last document.
    bool MakeOlderGeneration(const QString& version);
    TStandInCompanyKeys AddCompany(const TStandInCompany& company);
    int AddCustomer(const TStandInCustomer& customer);
    TStandInInvoiceKeys AddInvoice(const TStandInInvoice& invoice);
    int AddCreditNote(const TStandInCreditNote& note);
    // Cancels an invoice; a credit-note key marks a cancellation by credit note.
    bool AddCancellation(int invoiceKey, const QDateTime& when, int creditNoteKey = 0);
    bool AddCashBookEntry(const QDateTime& when, double amount, const QString& text = QString());
    // Attribute definition by name; created on first use with the value's field type.
    int AttributeKey(const QString& name, int dataType);

    // Stored gross total of an invoice written here, in cents.
    qint64 InvoiceGrossCents(int invoiceKey) const;

private:
    struct TCustomerCache
    {
        QString CustomerNo;
        TStandInAddress Address;
        TStandInAddress Delivery;
    };
    struct TInvoiceCache
    {
        int Order = 0;
        bool Draft = false;
        int Company = 0;
        int Customer = 0;
        int Platform = 0;
        QString Currency;
        double CurrencyFactor = 1;
        TStandInAddress InvoiceAddress;
        QString CustomerNo;
        QList<TStandInPosition> Positions;
        QList<int> PositionKeys;
        QList<int> OrderPositionKeys;
        qint64 GrossCents = 0;
    };

    enum TSlot {
        SlotOrder, SlotOrderAddress, SlotOrderPos, SlotInvoice, SlotInvoiceAddress, SlotInvoicePos,
        SlotInvoicePosTotals, SlotInvoiceTotals, SlotCount
    };
    bool Fail(const QString& text);
    QSqlQuery* Prepared(const QString& table, const QStringList& columns);
    bool Run(QSqlQuery* q, const QString& table, const QVariantList& values);
    bool Insert(TSlot slot, const QString& table, const QStringList& columns, const QVariantList& values);
    bool InsertAddress(const QString& table, const QString& keyColumn, int key, int type, const TStandInAddress& a);
    int FieldType(int dataType);

    QSqlDatabase m_Db;
    QString m_LastError;
    std::list<QSqlQuery> m_Prepared;           // stable addresses
    QHash<QString, QSqlQuery*> m_Statements;   // by table and column list
    QSqlQuery* m_Slots[SlotCount] = {};
    QHash<QString, qint64> m_NextKeys;
    QHash<int, int> m_LastHistory;             // company -> history key
    QHash<int, TCustomerCache> m_Customers;
    QHash<int, TInvoiceCache> m_Invoices;
    QHash<QString, int> m_Attributes;          // lower-case name -> kAttribut
    QHash<int, int> m_FieldTypes;              // data type -> kFeldTyp
};

// ---------------------------------------------------------------------------
// The demo database

struct TDemoERPOptions
{
    quint32 Seed = 1;
    int Size = 300;                 // invoices of the year (drafts included)
    int Year = 2024;
    int PositionsPerDocument = 0;   // 0: one to four articles plus shipping and the like; n: exactly n articles
    int CreditNotesPerMille = 100;  // credit notes per 1000 invoices
    int CancellationsPerMille = 30; // cancellation invoices per 1000 invoices
    int FaultsPerMille = 60;        // documents with a random fault per 1000, besides one of each kind
    int CashBookEntries = -1;       // entries of POS_KassenBuch spread over the year; -1: Size / 4 + 20
    // A version before 1.6 writes the older generation's tables (orders in
    // tBestellung, invoices in tRechnung) instead of the newer ones.
    QString Version = QString::fromLatin1(StandInDefaultVersion);
    // The company histories of the databases whose store checksums the read
    // benchmark recorded: the main company's invoices from July on name the
    // roastery's history and the roastery's invoices the main company's, while
    // each carries its own company's VAT id and credit notes. Only for those
    // benchmarks, whose checksums stay comparable; every other use keeps it off.
    bool CrossedCompanyHistories = false;
};

// What the demo database holds, as the builder wrote it.
struct TDemoERPSummary
{
    int Companies = 0;
    int Customers = 0;
    int Invoices = 0;               // without drafts
    int Drafts = 0;
    int CreditNotes = 0;            // with number
    int CreditNotesWithoutNumber = 0;
    int CreditNotesWithoutInvoice = 0;  // goodwill credit notes, counted in CreditNotes as well
    int Cancellations = 0;          // cancellation invoices (not by credit note)
    int CancellationsByCreditNote = 0;
    int ForeignCurrency = 0;        // invoices in CHF, GBP, USD, PLN, DKK, SEK or CZK
    int AmountDifferences = 0;      // documents whose stored total differs from the positions
    int VatIdFaults = 0;            // missing, malformed or foreign VAT ids on invoices
    int MixedRates = 0;             // invoices with positions of more than one rate
    int Positions = 0;
    int CashBookEntries = 0;
};

// Whether a version ("1.5.40.0") is of the generation before 1.6.
bool StandInIsOlderGeneration(const QString& version);

bool BuildDemoERP(const QString& file, quint32 seed, int size, QString* error);
// Builds into file + ".tmp" and renames it into place when complete; an
// existing file is replaced only by a complete database.
bool BuildDemoERP(const QString& file, const TDemoERPOptions& options, QString* error,
                  TDemoERPSummary* summary = nullptr);
