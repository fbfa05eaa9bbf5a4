/*
 * Holds the single column list of the store's three tables (TORDER, TADRESS, TPRODUCT): each entry
 * joins a field, a column name, a layout and the record member the column fills. Compile-time
 * checks make sure each list is in field order and that each column's type fits its member, so a
 * lookup by field can index the array directly. Column names and table layouts are built lazily,
 * the first time they are asked for, in function-local statics, one per list, and are then shared
 * for the life of the program. The public functions only choose the list for a field type or a
 * table name and pass the work on to these helpers.
 */
#include "erp/store/StoredDocument.h"


namespace {

// How the store keeps a column (TStoredColumnLayout).
constexpr TStoredColumnLayout Text(quint16 width)
{
    // A Value text column: TypeFitsMember requires a width above zero for every text column, so
    // Text(0) would fail the build.
    return {TDBFieldType::ftString, width, TStoredColumnKind::Value};
}
constexpr TStoredColumnLayout Described(quint16 width)
{
    // Same as Text, but the column may hold a text cut to its width. Only string columns may be
    // descriptive, as TypeFitsMember checks.
    return {TDBFieldType::ftString, width, TStoredColumnKind::Descriptive};
}
// Non-text layouts give only the type; the defaults of TStoredColumnLayout leave Width at 0 and
// Kind at Value, which TypeFitsMember requires of every column that is not text.
constexpr TStoredColumnLayout kInteger{TDBFieldType::ftInteger};
constexpr TStoredColumnLayout kSmallint{TDBFieldType::ftSmallint};
// The position's Id column; TypeFitsMember accepts ftAutoInc for a qint64 member.
constexpr TStoredColumnLayout kRowKey{TDBFieldType::ftAutoInc};
constexpr TStoredColumnLayout kReal{TDBFieldType::ftFloat};
constexpr TStoredColumnLayout kBoolean{TDBFieldType::ftBoolean};
constexpr TStoredColumnLayout kDateTime{TDBFieldType::ftDateTime};

// The store's columns: those of TORDER, TADRESS and TPRODUCT in the order the
// tables have them, each with how the store keeps it and the field it fills.
// The store's file depends on every name, type and width here: a change is a
// change of the file's format.
constexpr THeadColumn kHeadColumns[] = {
    {THeadField::OID, "OID", Text(20), &TStoredHead::OID},
    {THeadField::ErpKey, "kBestellung", kInteger, &TStoredHead::ErpKey},
    {THeadField::DocumentField1, "Belegf1", Text(36), &TStoredHead::DocumentField1},
    {THeadField::DocumentField2, "Belegf2", Text(36), &TStoredHead::DocumentField2},
    {THeadField::CustomerNo, "KDNr", Text(20), &TStoredHead::CustomerNo},
    {THeadField::IssueLevel, "FehlerTyp", kInteger, &TStoredHead::IssueLevel},
    {THeadField::IssueText, "FehlerText", Text(2000), &TStoredHead::IssueText},
    {THeadField::AccountTransferMarked, "KontoTrans", kBoolean, &TStoredHead::AccountTransferMarked},
    {THeadField::Date, "Datum", kDateTime, &TStoredHead::Date},
    {THeadField::OrderDate, "OrderDatum", kDateTime, &TStoredHead::OrderDate},
    {THeadField::OriginalInvoiceDate, "Bill2Datum", kDateTime, &TStoredHead::OriginalInvoiceDate},
    {THeadField::ShipDate, "ShipDate", kDateTime, &TStoredHead::ShipDate},
    {THeadField::DebtorAccount, "DatevKonto", kInteger, &TStoredHead::DebtorAccount},
    {THeadField::CostCentre1, "Kost1", Text(36), &TStoredHead::CostCentre1},
    {THeadField::CostCentre2, "Kost2", Text(36), &TStoredHead::CostCentre2},
    {THeadField::Deposit, "deposit", kBoolean, &TStoredHead::Deposit},
    {THeadField::DateNumber, "iDatum", kInteger, &TStoredHead::DateNumber},
    {THeadField::Currency, "Waehrung", Text(5), &TStoredHead::Currency},
    {THeadField::ShippingMethod, "Lieferung", Described(30), &TStoredHead::ShippingMethod},
    {THeadField::Remark, "Remark", Described(2000), &TStoredHead::Remark},
    {THeadField::Amount, "Betrag", kReal, &TStoredHead::Amount},
    {THeadField::CurrencyRate, "Kurs", kReal, &TStoredHead::CurrencyRate},
    {THeadField::MonthIndex, "AbrZeitr", kInteger, &TStoredHead::MonthIndex},
    {THeadField::TaxTarget, "UstLief", Text(10), &TStoredHead::TaxTarget},
    {THeadField::HasVatId, "BUStID", kBoolean, &TStoredHead::HasVatId},
    {THeadField::Company, "Firma", Described(100), &TStoredHead::Company},
    {THeadField::OrderStatus, "O_Status", Described(64), &TStoredHead::OrderStatus},
    {THeadField::Status, "Status", Described(64), &TStoredHead::Status},
    {THeadField::VatId, "UStID", Text(15), &TStoredHead::VatId},
    {THeadField::Discount, "discount", kReal, &TStoredHead::Discount},
    {THeadField::PaymentTerms, "TermsofPay", Text(3), &TStoredHead::PaymentTerms},
    {THeadField::BookingTaxTarget, "IUstLief", Text(10), &TStoredHead::BookingTaxTarget},
    {THeadField::Country, "Land", Text(2), &TStoredHead::Country},
    {THeadField::Transaction, "Vorgang", Text(300), &TStoredHead::Transaction},
    {THeadField::PaymentName, "Payment", Text(100), &TStoredHead::PaymentName},
    {THeadField::PaymentKey, "iPayment", kInteger, &TStoredHead::PaymentKey},
    {THeadField::AccountTransfer, "KtoTrans", kBoolean, &TStoredHead::AccountTransfer},
    {THeadField::Bank1Account, "BankKto1", Text(100), &TStoredHead::Bank1Account},
    {THeadField::Bank1Name, "Bank1", Described(100), &TStoredHead::Bank1Name},
    {THeadField::Bank1Code, "BankBLZ1", Text(100), &TStoredHead::Bank1Code},
    {THeadField::Bank1IBAN, "BankIBAN1", Text(100), &TStoredHead::Bank1IBAN},
    {THeadField::Bank1BIC, "BankBIC1", Text(100), &TStoredHead::Bank1BIC},
    {THeadField::Bank2Account, "BankKto2", Text(100), &TStoredHead::Bank2Account},
    {THeadField::Bank2Name, "Bank2", Described(100), &TStoredHead::Bank2Name},
    {THeadField::Bank2Code, "BankBLZ2", Text(100), &TStoredHead::Bank2Code},
    {THeadField::Bank2IBAN, "BankIBAN2", Text(100), &TStoredHead::Bank2IBAN},
    {THeadField::Bank2BIC, "BankBIC2", Text(100), &TStoredHead::Bank2BIC},
    {THeadField::Type, "Type", Text(2), &TStoredHead::Type},
    {THeadField::VoucherId, "VoucherID", Text(100), &TStoredHead::VoucherId},
    {THeadField::OrderNo, "OrderNo", Text(100), &TStoredHead::OrderNo},
    {THeadField::SalesOrderNo, "AuftragNo", Text(100), &TStoredHead::SalesOrderNo},
    {THeadField::InvoiceNo, "RechNo", Text(100), &TStoredHead::InvoiceNo},
    {THeadField::OwnInvoiceNo, "RechNoOwn", Text(100), &TStoredHead::OwnInvoiceNo},
    {THeadField::OriginalInvoiceNo, "RechNoOrg", Text(50), &TStoredHead::OriginalInvoiceNo},
    {THeadField::OriginalVoucherNo, "VouchNoOrg", Text(50), &TStoredHead::OriginalVoucherNo},
    {THeadField::InternetOrderNo, "cInetOrder", Text(100), &TStoredHead::InternetOrderNo},
    {THeadField::Reference, "Referenz", Text(50), &TStoredHead::Reference},
    {THeadField::TaxZone, "StZone", kInteger, &TStoredHead::TaxZone},
    {THeadField::DueDate, "DueDate", kDateTime, &TStoredHead::DueDate},
    {THeadField::PaidAt, "PaidAt", kDateTime, &TStoredHead::PaidAt},
    {THeadField::PlatformKey, "nPlatform", kInteger, &TStoredHead::PlatformKey},
    {THeadField::Platform, "Platform", Text(100), &TStoredHead::Platform},
    {THeadField::VatSource, "UStSource", Text(3), &TStoredHead::VatSource},
    {THeadField::VatTarget, "UStTarget", Text(3), &TStoredHead::VatTarget},
    {THeadField::InvoiceCountry, "BillTarget", Text(3), &TStoredHead::InvoiceCountry},
    {THeadField::SellerVatId, "sVATID", Text(25), &TStoredHead::SellerVatId},
    {THeadField::SourceVatId, "SVATIDSource", Text(25), &TStoredHead::SourceVatId},
    {THeadField::CompanyKey, "FirmenID", Text(3), &TStoredHead::CompanyKey},
    {THeadField::ShippingMethodKey, "kVersandArt", kInteger, &TStoredHead::ShippingMethodKey},
    {THeadField::CustomerGroup, "CustGrp", kInteger, &TStoredHead::CustomerGroup},
    {THeadField::ShippingCurrency, "ShipCur", Text(3), &TStoredHead::ShippingCurrency},
    {THeadField::ShippingCurrencyFactor, "ShipCurF", kReal, &TStoredHead::ShippingCurrencyFactor},
    {THeadField::VatNote, "VatFlag", Text(50), &TStoredHead::VatNote},
    {THeadField::AccountingDocId, "FibuDocID", Text(50), &TStoredHead::AccountingDocId},
    {THeadField::DocumentFileName, "DocFileN", Text(50), &TStoredHead::DocumentFileName},
};

// The address rows have no row-key column of their own; OID links them to the head.
constexpr TAddressColumn kAddressColumns[] = {
    {TAddressField::OID, "OID", Text(20), &TStoredAddress::OID},
    {TAddressField::CustomerNo, "KdNr", Text(20), &TStoredAddress::CustomerNo},
    {TAddressField::Kind, "Typ", Text(20), &TStoredAddress::Kind},
    {TAddressField::PersonKind, "PType", Text(1), &TStoredAddress::PersonKind},
    {TAddressField::Salutation, "Anrede", Described(100), &TStoredAddress::Salutation},
    {TAddressField::Company, "Firma", Described(100), &TStoredAddress::Company},
    {TAddressField::FirstName, "Vorname", Described(100), &TStoredAddress::FirstName},
    {TAddressField::LastName, "Nachname", Described(100), &TStoredAddress::LastName},
    {TAddressField::Title, "Titel", Described(100), &TStoredAddress::Title},
    {TAddressField::AddressAddition, "AddInfo", Described(100), &TStoredAddress::AddressAddition},
    {TAddressField::Street, "Strasse", Described(100), &TStoredAddress::Street},
    {TAddressField::StreetAddition, "StrAdd", Described(100), &TStoredAddress::StreetAddition},
    {TAddressField::PostCode, "PLZ", Text(100), &TStoredAddress::PostCode},
    {TAddressField::City, "Ort", Described(100), &TStoredAddress::City},
    {TAddressField::Country, "Land", Text(100), &TStoredAddress::Country},
    {TAddressField::CountryName, "Landlang", Described(100), &TStoredAddress::CountryName},
    {TAddressField::Phone, "Tel", Text(40), &TStoredAddress::Phone},
    {TAddressField::Fax, "Fax", Text(40), &TStoredAddress::Fax},
    {TAddressField::VatId, "UstID", Text(30), &TStoredAddress::VatId},
    {TAddressField::Mail, "Mail", Text(200), &TStoredAddress::Mail},
    {TAddressField::Birthday, "BirthDay", Text(20), &TStoredAddress::Birthday},
    {TAddressField::PaymentDays, "TermPay", kInteger, &TStoredAddress::PaymentDays},
    {TAddressField::MatchKey, "MKey", Text(100), &TStoredAddress::MatchKey},
};

// Id comes first and is the only auto-increment column in the three lists.
constexpr TPositionColumn kPositionColumns[] = {
    {TPositionField::Id, "ID", kRowKey, &TStoredPosition::Id},
    {TPositionField::OID, "OID", Text(20), &TStoredPosition::OID},
    {TPositionField::ArticleNo, "ArtNo", Text(50), &TStoredPosition::ArticleNo},
    {TPositionField::Name, "Name", Described(100), &TStoredPosition::Name},
    {TPositionField::Quantity, "Menge", kReal, &TStoredPosition::Quantity},
    {TPositionField::VatRate, "Steuer", kReal, &TStoredPosition::VatRate},
    {TPositionField::CostCentre1, "Kost1", Text(36), &TStoredPosition::CostCentre1},
    {TPositionField::CostCentre2, "Kost2", Text(36), &TStoredPosition::CostCentre2},
    {TPositionField::ContraAccount, "Gkonto", Text(20), &TStoredPosition::ContraAccount},
    {TPositionField::DocumentField1, "BelegF1", Text(12), &TStoredPosition::DocumentField1},
    {TPositionField::Ledger, "Sachkonto", Text(20), &TStoredPosition::Ledger},
    {TPositionField::TaxKey, "Steuersatz", kSmallint, &TStoredPosition::TaxKey},
    {TPositionField::Currency, "Currency", Text(10), &TStoredPosition::Currency},
    {TPositionField::Kind, "Typ", kSmallint, &TStoredPosition::Kind},
    {TPositionField::TaxId, "TID", Text(20), &TStoredPosition::TaxId},
    {TPositionField::NetPrice, "PriceNto", kReal, &TStoredPosition::NetPrice},
    {TPositionField::GrossPrice, "PriceBrt", kReal, &TStoredPosition::GrossPrice},
    {TPositionField::PurchasePrice, "Purchase", kReal, &TStoredPosition::PurchasePrice},
    {TPositionField::ArticlePurchasePrice, "PurchaseA", kReal, &TStoredPosition::ArticlePurchasePrice},
    {TPositionField::BookingText, "BookText", Described(50), &TStoredPosition::BookingText},
    {TPositionField::Discount, "Rabatt", kReal, &TStoredPosition::Discount},
    {TPositionField::TaxClass, "StKlasse", kInteger, &TStoredPosition::TaxClass},
    {TPositionField::Weight, "Weight", kReal, &TStoredPosition::Weight},
    {TPositionField::Volume, "Volume", kReal, &TStoredPosition::Volume},
    {TPositionField::Taric, "Taric", Text(100), &TStoredPosition::Taric},
    {TPositionField::GoodsGroupKey, "kWarengrp", kInteger, &TStoredPosition::GoodsGroupKey},
    {TPositionField::ArticleKey, "kArtikel", kInteger, &TStoredPosition::ArticleKey},
    {TPositionField::GoodsGroup, "Warengrp", Described(50), &TStoredPosition::GoodsGroup},
    {TPositionField::ItemType, "nType", kInteger, &TStoredPosition::ItemType},
    {TPositionField::VatType, "VatTyp", kInteger, &TStoredPosition::VatType},
    {TPositionField::VatTypeText, "SVatTyp", Text(50), &TStoredPosition::VatTypeText},
    {TPositionField::VatCode, "VatCode", Text(5), &TStoredPosition::VatCode},
    {TPositionField::SecondIssue, "Issue2", Text(10), &TStoredPosition::SecondIssue},
    {TPositionField::WarehouseCountry, "ISOLager", Text(5), &TStoredPosition::WarehouseCountry},
    {TPositionField::WarehousePostCode, "ZIPLager", Text(10), &TStoredPosition::WarehousePostCode},
    {TPositionField::IsEU, "isEU", kBoolean, &TStoredPosition::IsEU},
    {TPositionField::IsIntraEUDelivery, "isIGL", kBoolean, &TStoredPosition::IsIntraEUDelivery},
    {TPositionField::PartListKey, "kPartList", kInteger, &TStoredPosition::PartListKey},
};

// Each list holds every field once, at the field's place.
template <typename TColumn, size_t N>
constexpr bool InFieldOrder(const TColumn (&columns)[N], size_t count)
{
    // A different length means a field was added to an enum without a column, or the other way
    // round.
    if (N != count)
        return false;
    // StoredColumn indexes the array by the field's number, so entry i must carry field i.
    // Swapping two rows, e.g. Kost1 and Kost2, breaks this and stops the build.
    for (size_t i = 0; i < N; ++i)
        if (size_t(columns[i].Field) != i)
            return false;
    return true;
}
// Checked at compile time, so a list that drifts from its enum cannot be built at all.
static_assert(InFieldOrder(kHeadColumns, size_t(THeadField::Count)));
static_assert(InFieldOrder(kAddressColumns, size_t(TAddressField::Count)));
static_assert(InFieldOrder(kPositionColumns, size_t(TPositionField::Count)));

// Each column's type takes its field's values: a text field a text column with
// a width, a number field a number column, ...; only a text is descriptive.
template <typename TColumn>
constexpr bool TypeFitsMember(const TColumn& column)
{
    using FT = TDBFieldType;
    // The layout must agree with itself before it is matched against the member's type.
    const TStoredColumnLayout& layout = column.Layout;
    const bool text = layout.Type == FT::ftString;
    // A text column needs a width and any other column must have none. For example, kInteger with
    // a width of 4 is rejected, and so is Text(0).
    if (text != (layout.Width > 0))
        return false;
    // Cutting applies only to texts, so Descriptive on a number or date column is refused.
    if (!text && layout.Kind != TStoredColumnKind::Value)
        return false;
    // The cases follow the order of the alternatives in TStoredColumn::Member. Reordering that
    // variant in the header changes what each case number means.
    switch (column.Member.index()) {
    case 0: return text;  // QString
    case 1:               // qint64
        return layout.Type == FT::ftInteger || layout.Type == FT::ftSmallint || layout.Type == FT::ftLargeint
               || layout.Type == FT::ftAutoInc;
    case 2: return layout.Type == FT::ftFloat;                                  // double
    case 3: return layout.Type == FT::ftBoolean;                                // bool
    // A QDate member holds only the day; the head's times of day travel separately in
    // TStoredHeadTimes.
    case 4: return layout.Type == FT::ftDateTime || layout.Type == FT::ftDate;  // QDate
    // The issue level is stored as its number, so it takes only an integer column and not a
    // smallint or a largeint.
    case 5: return layout.Type == FT::ftInteger;                                // TIssueLevel
    default: return false;
    }
}
template <typename TColumn, size_t N>
constexpr bool TypesFitMembers(const TColumn (&columns)[N])
{
    for (const TColumn& column : columns)
        if (!TypeFitsMember(column))
            return false;
    return true;
}
static_assert(TypesFitMembers(kHeadColumns));
static_assert(TypesFitMembers(kAddressColumns));
static_assert(TypesFitMembers(kPositionColumns));

// Casts 0 to Count-1 to the enum. This relies on the enums counting up from 0 with no gaps, which
// InFieldOrder also assumes.
template <typename TField>
QVector<TField> AllFields()
{
    QVector<TField> fields;
    fields.reserve(int(TField::Count));
    for (int i = 0; i < int(TField::Count); ++i)
        fields.append(TField(i));
    return fields;
}

// The column names as texts, made once.
template <typename TColumn, size_t N>
const QVector<QString>& ColumnNames(const TColumn (&columns)[N])
{
    // The static is initialised once, and C++ makes that first initialisation thread-safe. Each
    // table's column type gives its own instantiation, so the three tables never share a cache.
    // Capturing columns by reference is fine because the lists are namespace-scope constants.
    static const QVector<QString> names = [&] {
        QVector<QString> made;
        for (const TColumn& column : columns)
            made.append(QString::fromLatin1(column.Column));
        return made;
    }();
    return names;
}

// The layout of a table, made once.
template <typename TColumn, size_t N>
const TTableFieldDefs& Layout(const TColumn (&columns)[N])
{
    // Built the same way as ColumnNames, once per table. The width is passed through unchanged, so
    // non-text columns carry 0.
    static const TTableFieldDefs defs = [&] {
        TTableFieldDefs made;
        made.reserve(qsizetype(N));
        for (const TColumn& column : columns)
            made.append({QString::fromLatin1(column.Column), column.Layout.Type, column.Layout.Width});
        return made;
    }();
    return defs;
}

template <typename TColumn, size_t N>
bool IsDescriptive(const TColumn (&columns)[N], const QString& column)
{
    // The given name is trimmed and compared without regard to case, and the first entry that
    // matches decides. For example, " remark " finds Remark (Described) and gives true, while a
    // name that is not in the list gives false.
    const QString name = column.trimmed();
    for (const TColumn& c : columns)
        if (name.compare(QLatin1String(c.Column), Qt::CaseInsensitive) == 0)
            return c.Layout.Kind == TStoredColumnKind::Descriptive;
    return false;
}

template <typename TColumn, size_t N>
const QString& ColumnName(const TColumn (&columns)[N], size_t i)
{
    // Returns a reference into the cached list, so it stays valid for the rest of the run. The
    // field must be below Count.
    return ColumnNames(columns).at(qsizetype(i));
}

}  // namespace

// The lookup is a direct index, which the InFieldOrder assertions make correct; Count itself is
// not a valid field here.
const THeadColumn& StoredColumn(THeadField field)
{
    return kHeadColumns[size_t(field)];
}

// The three StoredColumnName overloads share the cached name lists that StoredColumnNames returns.
const QString& StoredColumnName(THeadField field)
{
    return ColumnName(kHeadColumns, size_t(field));
}

const QString& StoredColumnName(TAddressField field)
{
    return ColumnName(kAddressColumns, size_t(field));
}

const QString& StoredColumnName(TPositionField field)
{
    return ColumnName(kPositionColumns, size_t(field));
}

const TAddressColumn& StoredColumn(TAddressField field)
{
    return kAddressColumns[size_t(field)];
}

const TPositionColumn& StoredColumn(TPositionField field)
{
    return kPositionColumns[size_t(field)];
}

// Each call builds a new vector, and the fields come in column order.
QVector<THeadField> AllHeadFields()
{
    return AllFields<THeadField>();
}

QVector<TAddressField> AllAddressFields()
{
    return AllFields<TAddressField>();
}

QVector<TPositionField> AllPositionFields()
{
    return AllFields<TPositionField>();
}

// The number is trimmed but compared with case, so " Anzahlung " matches and "anzahlung" does not.
bool TStoredPosition::IsDepositBooking() const
{
    return ArticleNo.trimmed() == QLatin1String("Anzahlung");
}

// The kind is compared exactly, without trimming or ignoring case. The pointer points into
// Addresses, so it holds only while that vector is left unchanged.
const TStoredAddress* TStoredDocument::AddressOfKind(const QString& kind) const
{
    for (const TStoredAddress& address : Addresses)
        if (address.Kind == kind)
            return &address;
    return nullptr;
}

// Each specialisation ties a field enum to its list; the primary template has no definition, so
// any other type fails when the program is linked.
template <>
const QVector<QString>& StoredColumnNames<THeadField>()
{
    return ColumnNames(kHeadColumns);
}

template <>
const QVector<QString>& StoredColumnNames<TAddressField>()
{
    return ColumnNames(kAddressColumns);
}

template <>
const QVector<QString>& StoredColumnNames<TPositionField>()
{
    return ColumnNames(kPositionColumns);
}

// The layout that creates a table is drawn from the same list as the names, so names, types and
// widths cannot disagree.
template <>
const TTableFieldDefs& StoredLayout<THeadField>()
{
    return Layout(kHeadColumns);
}

template <>
const TTableFieldDefs& StoredLayout<TAddressField>()
{
    return Layout(kAddressColumns);
}

template <>
const TTableFieldDefs& StoredLayout<TPositionField>()
{
    return Layout(kPositionColumns);
}

// Maps a table name to its column list and then asks that list about the column.
bool IsDescriptiveColumn(const QString& table, const QString& column)
{
    // A value-initialised field of each enum type serves only to choose the StoredTable overload.
    // Table names are compared without regard to case, so "tadress" selects the address list.
    const auto is = [&table](auto field) {
        return table.compare(QLatin1String(StoredTable(field)), Qt::CaseInsensitive) == 0;
    };
    // The three table names differ, so the order of these checks does not matter. An unknown table
    // falls through to false.
    if (is(THeadField()))
        return IsDescriptive(kHeadColumns, column);
    if (is(TAddressField()))
        return IsDescriptive(kAddressColumns, column);
    if (is(TPositionField()))
        return IsDescriptive(kPositionColumns, column);
    return false;
}
