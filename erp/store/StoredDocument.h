#pragma once
#include "erp/store/IssueLevel.h"
#include "erp/store/TableFieldDefs.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <bitset>
#include <type_traits>
#include <variant>

// A sales document as the store keeps it: its TORDER row (the head), its
// TADRESS rows and its TPRODUCT rows (the positions, among them the booking
// lines the read adds for deposits). The writers read these fields instead of
// store columns by name; StoredDocument.cpp holds the one list of the store's
// columns: each column's name, type, width and kind with the field it fills.
// The tables' layouts, the rule for texts too long for their column and the
// statements that name a column are made from it.
//
// A field holds its column's value converted to the field's type: NULL reads
// as an empty text, 0, false or a null date, and IsNull tells it apart. A
// field the reader was not asked for, or whose column an older store lacks,
// is NULL as well.

// ---- the head: one row of TORDER -------------------------------------------------

// The fields of the head, in the column order of TORDER.
enum class THeadField : int {
    OID, ErpKey, DocumentField1, DocumentField2, CustomerNo, IssueLevel, IssueText, AccountTransferMarked, Date,
    OrderDate, OriginalInvoiceDate, ShipDate, DebtorAccount, CostCentre1, CostCentre2, Deposit, DateNumber, Currency,
    ShippingMethod, Remark, Amount, CurrencyRate, MonthIndex, TaxTarget, HasVatId, Company, OrderStatus, Status,
    VatId, Discount, PaymentTerms, BookingTaxTarget, Country, Transaction, PaymentName, PaymentKey, AccountTransfer,
    Bank1Account, Bank1Name, Bank1Code, Bank1IBAN, Bank1BIC, Bank2Account, Bank2Name, Bank2Code, Bank2IBAN, Bank2BIC,
    Type,
    VoucherId, OrderNo, SalesOrderNo, InvoiceNo, OwnInvoiceNo, OriginalInvoiceNo, OriginalVoucherNo,
    InternetOrderNo, Reference, TaxZone, DueDate, PaidAt, PlatformKey, Platform, VatSource, VatTarget,
    InvoiceCountry, SellerVatId, SourceVatId, CompanyKey, ShippingMethodKey, CustomerGroup, ShippingCurrency,
    ShippingCurrencyFactor, VatNote, AccountingDocId, DocumentFileName,
    Count
};

struct TStoredHead
{
    QString OID;                   // the document's key in the store ("R" + ERP key, ...)
    qint64 ErpKey = 0;             // the ERP's key of the document
    QString DocumentField1;        // DATEV "Belegfeld 1"
    QString DocumentField2;        // DATEV "Belegfeld 2"
    QString CustomerNo;
    TIssueLevel IssueLevel = TIssueLevel::None;  // stored as its number
    QString IssueText;             // the issues, lines separated by CR
    bool AccountTransferMarked = false;
    QDate Date;                    // the invoice date
    QDate OrderDate;
    QDate OriginalInvoiceDate;     // of a credit note: the date of the invoice it corrects
    QDate ShipDate;
    qint64 DebtorAccount = 0;
    QString CostCentre1;
    QString CostCentre2;
    bool Deposit = false;          // a deposit invoice
    qint64 DateNumber = 0;
    QString Currency;
    QString ShippingMethod;
    QString Remark;
    double Amount = 0;             // gross total in euro
    double CurrencyRate = 0;       // currency units per euro
    qint64 MonthIndex = 0;         // the billing month
    QString TaxTarget;             // the country or kind the VAT goes to ("FR", "Drittl.", "FR-EU")
    bool HasVatId = false;         // the customer's VAT id counts
    QString Company;
    QString OrderStatus;
    QString Status;
    QString VatId;                 // the customer's VAT id
    double Discount = 0;
    QString PaymentTerms;
    QString BookingTaxTarget;      // the tax target the bookings use (the edition may fix it)
    QString Country;               // the delivery country
    QString Transaction;
    QString PaymentName;
    qint64 PaymentKey = 0;
    bool AccountTransfer = false;  // the debtor goes into the master data
    QString Bank1Account, Bank1Name, Bank1Code, Bank1IBAN, Bank1BIC;
    QString Bank2Account, Bank2Name, Bank2Code, Bank2IBAN, Bank2BIC;
    QString Type;                  // "O" invoice, "V" credit note or cancellation
    QString VoucherId;
    QString OrderNo;               // the document number the exports write
    QString SalesOrderNo;          // the number of the ERP's order
    QString InvoiceNo;
    QString OwnInvoiceNo;
    QString OriginalInvoiceNo;
    QString OriginalVoucherNo;
    QString InternetOrderNo;
    QString Reference;
    qint64 TaxZone = 0;
    QDate DueDate;
    QDate PaidAt;
    qint64 PlatformKey = 0;
    QString Platform;
    QString VatSource;             // the country the goods left from
    QString VatTarget;             // the country whose VAT applies
    QString InvoiceCountry;
    QString SellerVatId;
    QString SourceVatId;           // the own VAT id in the country the goods left from
    QString CompanyKey;            // the ERP's key of the company
    qint64 ShippingMethodKey = 0;
    qint64 CustomerGroup = 0;
    QString ShippingCurrency;
    double ShippingCurrencyFactor = 0;
    QString VatNote;
    QString AccountingDocId;
    QString DocumentFileName;

    bool IsNull(THeadField field) const { return Nulls.test(size_t(field)); }
    void SetNull(THeadField field, bool null = true) { Nulls.set(size_t(field), null); }
    std::bitset<size_t(THeadField::Count)> Nulls;
};

// ---- an address: one row of TADRESS ----------------------------------------------

enum class TAddressField : int {
    OID, CustomerNo, Kind, PersonKind, Salutation, Company, FirstName, LastName, Title, AddressAddition, Street,
    StreetAddition, PostCode, City, Country, CountryName, Phone, Fax, VatId, Mail, Birthday, PaymentDays, MatchKey,
    Count
};

struct TStoredAddress
{
    QString OID;
    QString CustomerNo;
    QString Kind;                  // "Rechnung", "Lieferung", "Kunde", ...
    QString PersonKind;
    QString Salutation;
    QString Company;
    QString FirstName;
    QString LastName;
    QString Title;
    QString AddressAddition;
    QString Street;
    QString StreetAddition;
    QString PostCode;
    QString City;
    QString Country;               // ISO code
    QString CountryName;
    QString Phone;
    QString Fax;
    QString VatId;
    QString Mail;
    QString Birthday;
    qint64 PaymentDays = 0;
    QString MatchKey;

    bool IsNull(TAddressField field) const { return Nulls.test(size_t(field)); }
    void SetNull(TAddressField field, bool null = true) { Nulls.set(size_t(field), null); }
    std::bitset<size_t(TAddressField::Count)> Nulls;
};

// ---- a position: one row of TPRODUCT ---------------------------------------------

enum class TPositionField : int {
    Id, OID, ArticleNo, Name, Quantity, VatRate, CostCentre1, CostCentre2, ContraAccount, DocumentField1, Ledger,
    TaxKey, Currency, Kind, TaxId, NetPrice, GrossPrice, PurchasePrice, ArticlePurchasePrice, BookingText, Discount,
    TaxClass, Weight, Volume, Taric, GoodsGroupKey, ArticleKey, GoodsGroup, ItemType, VatType, VatTypeText, VatCode,
    SecondIssue, WarehouseCountry, WarehousePostCode, IsEU, IsIntraEUDelivery, PartListKey,
    Count
};

struct TStoredPosition
{
    qint64 Id = 0;
    QString OID;
    QString ArticleNo;
    QString Name;
    double Quantity = 0;
    double VatRate = 0;            // in percent
    QString CostCentre1;
    QString CostCentre2;
    QString ContraAccount;         // of a booking line: the debtor account
    QString DocumentField1;
    QString Ledger;
    qint64 TaxKey = 0;             // the booking's tax key
    QString Currency;
    qint64 Kind = 0;
    QString TaxId;
    double NetPrice = 0;
    double GrossPrice = 0;         // the unit price
    double PurchasePrice = 0;
    double ArticlePurchasePrice = 0;
    QString BookingText;
    double Discount = 0;
    qint64 TaxClass = 0;
    double Weight = 0;
    double Volume = 0;
    QString Taric;
    qint64 GoodsGroupKey = 0;
    qint64 ArticleKey = 0;
    QString GoodsGroup;
    qint64 ItemType = 0;
    qint64 VatType = 0;
    QString VatTypeText;
    QString VatCode;
    QString SecondIssue;
    QString WarehouseCountry;
    QString WarehousePostCode;
    bool IsEU = false;
    bool IsIntraEUDelivery = false;
    qint64 PartListKey = 0;

    // A booking line the read adds for a deposit: it repeats amounts that the
    // document's positions already carry.
    bool IsDepositBooking() const;

    bool IsNull(TPositionField field) const { return Nulls.test(size_t(field)); }
    void SetNull(TPositionField field, bool null = true) { Nulls.set(size_t(field), null); }
    std::bitset<size_t(TPositionField::Count)> Nulls;
};

// ---- the document ----------------------------------------------------------------

struct TStoredDocument
{
    // The row key of the head in TORDER (-1: not from a store).
    qint64 StoreKey = -1;
    TStoredHead Head;
    // In the order the store keeps them.
    QVector<TStoredAddress> Addresses;
    QVector<TStoredPosition> Positions;

    // The first address of a kind ("Rechnung", "Lieferung"); null when there is none.
    const TStoredAddress* AddressOfKind(const QString& kind) const;
};

// ---- the mapping -----------------------------------------------------------------

// What a cut to the column's width does to a text of a column.
enum class TStoredColumnKind : quint8 {
    // A number, key, code, VAT id, mail address ...: a cut would turn it into
    // another value, so a text too long for its column is an error.
    Value,
    // A name, an article or booking text, an address line, a bank or status
    // name: a longer text is kept cut to the column's width.
    Descriptive,
};

// How the store keeps a column: its type, the width of a text column (0 for
// any other type) and its kind.
struct TStoredColumnLayout
{
    TDBFieldType Type = TDBFieldType::ftUnknown;
    quint16 Width = 0;
    TStoredColumnKind Kind = TStoredColumnKind::Value;
};

// One column of a store table and the field of the record it maps to.
template <typename TRecord, typename TField>
struct TStoredColumn
{
    TField Field;
    const char* Column;
    TStoredColumnLayout Layout;
    std::variant<QString TRecord::*, qint64 TRecord::*, double TRecord::*, bool TRecord::*, QDate TRecord::*,
                 TIssueLevel TRecord::*>
        Member;
};

using THeadColumn = TStoredColumn<TStoredHead, THeadField>;
using TAddressColumn = TStoredColumn<TStoredAddress, TAddressField>;
using TPositionColumn = TStoredColumn<TStoredPosition, TPositionField>;

// The columns of each table with their fields, in the order of the fields.
const THeadColumn& StoredColumn(THeadField field);
const TAddressColumn& StoredColumn(TAddressField field);
const TPositionColumn& StoredColumn(TPositionField field);

// The same columns' names (one text per column, made once).
const QString& StoredColumnName(THeadField field);
const QString& StoredColumnName(TAddressField field);
const QString& StoredColumnName(TPositionField field);

// The store's tables of the records.
inline const char* StoredTable(THeadField) { return "TORDER"; }
inline const char* StoredTable(TAddressField) { return "TADRESS"; }
inline const char* StoredTable(TPositionField) { return "TPRODUCT"; }

// Every field of a record, in column order.
QVector<THeadField> AllHeadFields();
QVector<TAddressField> AllAddressFields();
QVector<TPositionField> AllPositionFields();

// The same names as one list per table, in the order of the fields.
template <typename TField>
const QVector<QString>& StoredColumnNames();
template <>
const QVector<QString>& StoredColumnNames<THeadField>();
template <>
const QVector<QString>& StoredColumnNames<TAddressField>();
template <>
const QVector<QString>& StoredColumnNames<TPositionField>();

// The layout of each table as the store creates it: every column in the order
// of the fields, with its type and width (made once).
template <typename TField>
const TTableFieldDefs& StoredLayout();
template <>
const TTableFieldDefs& StoredLayout<THeadField>();
template <>
const TTableFieldDefs& StoredLayout<TAddressField>();
template <>
const TTableFieldDefs& StoredLayout<TPositionField>();

// Whether a column of a table (names in any case, the column's trimmed) is a
// descriptive text (TStoredColumnKind::Descriptive); false for a column the
// store does not know.
bool IsDescriptiveColumn(const QString& table, const QString& column);

// The field type of each record.
template <typename TRecord>
struct TStoredFieldOf;
template <>
struct TStoredFieldOf<TStoredHead> { using Type = THeadField; };
template <>
struct TStoredFieldOf<TStoredAddress> { using Type = TAddressField; };
template <>
struct TStoredFieldOf<TStoredPosition> { using Type = TPositionField; };

// The member of each field of a record, in column order: StoredColumn's
// mapping, copied once into a table the callers read without a call per field.
template <typename TField>
const auto& StoredMembers()
{
    using TMember = std::remove_cvref_t<decltype(StoredColumn(TField()).Member)>;
    static const std::array<TMember, size_t(TField::Count)> members = [] {
        std::array<TMember, size_t(TField::Count)> all;
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = StoredColumn(TField(i)).Member;
        return all;
    }();
    return members;
}

// Hands every field of a record that is not NULL to take(field, value), in
// column order; value is the record's member (changeable when the record is).
template <typename TRecord, typename TTake>
void ForEachStoredField(TRecord& record, TTake&& take)
{
    using TField = typename TStoredFieldOf<std::remove_const_t<TRecord>>::Type;
    const auto& members = StoredMembers<TField>();
    for (size_t i = 0; i < size_t(TField::Count); ++i) {
        if (record.Nulls.test(i))
            continue;
        const TField field = TField(i);
        std::visit([&](auto member) { take(field, record.*member); }, members[i]);
    }
}

// Whether a field is the record's member (the mapping holds the pair).
template <typename TRecord, typename TField, typename TMember>
bool IsStoredMember(TField field, TMember TRecord::*member)
{
    const auto* mapped = std::get_if<TMember TRecord::*>(&StoredColumn(field).Member);
    return mapped && *mapped == member;
}

// The time of day the store keeps with each date of a head; a null time is
// midnight. The head's fields hold the day: a reader of the store gets no
// more. The read keeps the ERP's time here, and the store writes it with the
// day (TStoreDocument).
using TStoredHeadTimes = std::array<QTime, size_t(THeadField::Count)>;
