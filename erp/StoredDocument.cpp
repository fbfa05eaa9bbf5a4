/*
 * Maps each field of a stored head, address and position record to its table column name and a
 * member pointer. Compile-time checks ensure each table lists every field exactly at the field's
 * enum value, which lets every lookup by field be a plain array index. Column names are turned
 * into QString once per table on first use and handed out by reference. A few record helpers find
 * an address by kind and recognise deposit positions.
 */
#include "erp/StoredDocument.h"


namespace {

// The columns of TORDER, TADRESS and TPRODUCT and the fields they fill. A
// column the type does not know cannot be read; a field that is not listed
// here is never filled (the tests compare these lists with the layouts).
constexpr THeadColumn kHeadColumns[] = {
    {THeadField::OID, "OID", &TStoredHead::OID},
    {THeadField::ErpKey, "kBestellung", &TStoredHead::ErpKey},
    {THeadField::DocumentField1, "Belegf1", &TStoredHead::DocumentField1},
    {THeadField::DocumentField2, "Belegf2", &TStoredHead::DocumentField2},
    {THeadField::CustomerNo, "KDNr", &TStoredHead::CustomerNo},
    {THeadField::IssueLevel, "FehlerTyp", &TStoredHead::IssueLevel},
    {THeadField::IssueText, "FehlerText", &TStoredHead::IssueText},
    {THeadField::AccountTransferMarked, "KontoTrans", &TStoredHead::AccountTransferMarked},
    {THeadField::Date, "Datum", &TStoredHead::Date},
    {THeadField::OrderDate, "OrderDatum", &TStoredHead::OrderDate},
    {THeadField::OriginalInvoiceDate, "Bill2Datum", &TStoredHead::OriginalInvoiceDate},
    {THeadField::ShipDate, "ShipDate", &TStoredHead::ShipDate},
    {THeadField::DebtorAccount, "DatevKonto", &TStoredHead::DebtorAccount},
    {THeadField::CostCentre1, "Kost1", &TStoredHead::CostCentre1},
    {THeadField::CostCentre2, "Kost2", &TStoredHead::CostCentre2},
    {THeadField::Deposit, "deposit", &TStoredHead::Deposit},
    {THeadField::DateNumber, "iDatum", &TStoredHead::DateNumber},
    {THeadField::Currency, "Waehrung", &TStoredHead::Currency},
    {THeadField::ShippingMethod, "Lieferung", &TStoredHead::ShippingMethod},
    {THeadField::Remark, "Remark", &TStoredHead::Remark},
    {THeadField::Amount, "Betrag", &TStoredHead::Amount},
    {THeadField::CurrencyRate, "Kurs", &TStoredHead::CurrencyRate},
    {THeadField::MonthIndex, "AbrZeitr", &TStoredHead::MonthIndex},
    {THeadField::TaxTarget, "UstLief", &TStoredHead::TaxTarget},
    {THeadField::HasVatId, "BUStID", &TStoredHead::HasVatId},
    {THeadField::Company, "Firma", &TStoredHead::Company},
    {THeadField::OrderStatus, "O_Status", &TStoredHead::OrderStatus},
    {THeadField::Status, "Status", &TStoredHead::Status},
    {THeadField::VatId, "UStID", &TStoredHead::VatId},
    {THeadField::Discount, "discount", &TStoredHead::Discount},
    {THeadField::PaymentTerms, "TermsofPay", &TStoredHead::PaymentTerms},
    {THeadField::BookingTaxTarget, "IUstLief", &TStoredHead::BookingTaxTarget},
    {THeadField::Country, "Land", &TStoredHead::Country},
    {THeadField::Transaction, "Vorgang", &TStoredHead::Transaction},
    {THeadField::PaymentName, "Payment", &TStoredHead::PaymentName},
    {THeadField::PaymentKey, "iPayment", &TStoredHead::PaymentKey},
    {THeadField::AccountTransfer, "KtoTrans", &TStoredHead::AccountTransfer},
    {THeadField::Bank1Account, "BankKto1", &TStoredHead::Bank1Account},
    {THeadField::Bank1Name, "Bank1", &TStoredHead::Bank1Name},
    {THeadField::Bank1Code, "BankBLZ1", &TStoredHead::Bank1Code},
    {THeadField::Bank1IBAN, "BankIBAN1", &TStoredHead::Bank1IBAN},
    {THeadField::Bank1BIC, "BankBIC1", &TStoredHead::Bank1BIC},
    {THeadField::Bank2Account, "BankKto2", &TStoredHead::Bank2Account},
    {THeadField::Bank2Name, "Bank2", &TStoredHead::Bank2Name},
    {THeadField::Bank2Code, "BankBLZ2", &TStoredHead::Bank2Code},
    {THeadField::Bank2IBAN, "BankIBAN2", &TStoredHead::Bank2IBAN},
    {THeadField::Bank2BIC, "BankBIC2", &TStoredHead::Bank2BIC},
    {THeadField::Type, "Type", &TStoredHead::Type},
    {THeadField::VoucherId, "VoucherID", &TStoredHead::VoucherId},
    {THeadField::OrderNo, "OrderNo", &TStoredHead::OrderNo},
    {THeadField::SalesOrderNo, "AuftragNo", &TStoredHead::SalesOrderNo},
    {THeadField::InvoiceNo, "RechNo", &TStoredHead::InvoiceNo},
    {THeadField::OwnInvoiceNo, "RechNoOwn", &TStoredHead::OwnInvoiceNo},
    {THeadField::OriginalInvoiceNo, "RechNoOrg", &TStoredHead::OriginalInvoiceNo},
    {THeadField::OriginalVoucherNo, "VouchNoOrg", &TStoredHead::OriginalVoucherNo},
    {THeadField::InternetOrderNo, "cInetOrder", &TStoredHead::InternetOrderNo},
    {THeadField::Reference, "Referenz", &TStoredHead::Reference},
    {THeadField::TaxZone, "StZone", &TStoredHead::TaxZone},
    {THeadField::DueDate, "DueDate", &TStoredHead::DueDate},
    {THeadField::PaidAt, "PaidAt", &TStoredHead::PaidAt},
    {THeadField::PlatformKey, "nPlatform", &TStoredHead::PlatformKey},
    {THeadField::Platform, "Platform", &TStoredHead::Platform},
    {THeadField::VatSource, "UStSource", &TStoredHead::VatSource},
    {THeadField::VatTarget, "UStTarget", &TStoredHead::VatTarget},
    {THeadField::InvoiceCountry, "BillTarget", &TStoredHead::InvoiceCountry},
    {THeadField::SellerVatId, "sVATID", &TStoredHead::SellerVatId},
    {THeadField::SourceVatId, "SVATIDSource", &TStoredHead::SourceVatId},
    {THeadField::CompanyKey, "FirmenID", &TStoredHead::CompanyKey},
    {THeadField::ShippingMethodKey, "kVersandArt", &TStoredHead::ShippingMethodKey},
    {THeadField::CustomerGroup, "CustGrp", &TStoredHead::CustomerGroup},
    {THeadField::ShippingCurrency, "ShipCur", &TStoredHead::ShippingCurrency},
    {THeadField::ShippingCurrencyFactor, "ShipCurF", &TStoredHead::ShippingCurrencyFactor},
    {THeadField::VatNote, "VatFlag", &TStoredHead::VatNote},
    {THeadField::AccountingDocId, "FibuDocID", &TStoredHead::AccountingDocId},
    {THeadField::DocumentFileName, "DocFileN", &TStoredHead::DocumentFileName},
};

// Entry i must hold the TAddressField whose value is i, because StoredColumn and StoredColumnName
// index this array by the enum value. A field added to the enum without its row here, or a row out
// of place, stops the build at the static_assert below.
constexpr TAddressColumn kAddressColumns[] = {
    {TAddressField::OID, "OID", &TStoredAddress::OID},
    {TAddressField::CustomerNo, "KdNr", &TStoredAddress::CustomerNo},
    {TAddressField::Kind, "Typ", &TStoredAddress::Kind},
    {TAddressField::PersonKind, "PType", &TStoredAddress::PersonKind},
    {TAddressField::Salutation, "Anrede", &TStoredAddress::Salutation},
    {TAddressField::Company, "Firma", &TStoredAddress::Company},
    {TAddressField::FirstName, "Vorname", &TStoredAddress::FirstName},
    {TAddressField::LastName, "Nachname", &TStoredAddress::LastName},
    {TAddressField::Title, "Titel", &TStoredAddress::Title},
    {TAddressField::AddressAddition, "AddInfo", &TStoredAddress::AddressAddition},
    {TAddressField::Street, "Strasse", &TStoredAddress::Street},
    {TAddressField::StreetAddition, "StrAdd", &TStoredAddress::StreetAddition},
    {TAddressField::PostCode, "PLZ", &TStoredAddress::PostCode},
    {TAddressField::City, "Ort", &TStoredAddress::City},
    {TAddressField::Country, "Land", &TStoredAddress::Country},
    {TAddressField::CountryName, "Landlang", &TStoredAddress::CountryName},
    {TAddressField::Phone, "Tel", &TStoredAddress::Phone},
    {TAddressField::Fax, "Fax", &TStoredAddress::Fax},
    {TAddressField::VatId, "UstID", &TStoredAddress::VatId},
    {TAddressField::Mail, "Mail", &TStoredAddress::Mail},
    {TAddressField::Birthday, "BirthDay", &TStoredAddress::Birthday},
    {TAddressField::PaymentDays, "TermPay", &TStoredAddress::PaymentDays},
    {TAddressField::MatchKey, "MKey", &TStoredAddress::MatchKey},
};

// The same rule holds here for TPositionField. Column names repeat across tables (OID, Kost1,
// Typ), so a name alone does not tell which record it fills; the table it belongs to does.
constexpr TPositionColumn kPositionColumns[] = {
    {TPositionField::Id, "ID", &TStoredPosition::Id},
    {TPositionField::OID, "OID", &TStoredPosition::OID},
    {TPositionField::ArticleNo, "ArtNo", &TStoredPosition::ArticleNo},
    {TPositionField::Name, "Name", &TStoredPosition::Name},
    {TPositionField::Quantity, "Menge", &TStoredPosition::Quantity},
    {TPositionField::VatRate, "Steuer", &TStoredPosition::VatRate},
    {TPositionField::CostCentre1, "Kost1", &TStoredPosition::CostCentre1},
    {TPositionField::CostCentre2, "Kost2", &TStoredPosition::CostCentre2},
    {TPositionField::ContraAccount, "Gkonto", &TStoredPosition::ContraAccount},
    {TPositionField::DocumentField1, "BelegF1", &TStoredPosition::DocumentField1},
    {TPositionField::Ledger, "Sachkonto", &TStoredPosition::Ledger},
    {TPositionField::TaxKey, "Steuersatz", &TStoredPosition::TaxKey},
    {TPositionField::Currency, "Currency", &TStoredPosition::Currency},
    {TPositionField::Kind, "Typ", &TStoredPosition::Kind},
    {TPositionField::TaxId, "TID", &TStoredPosition::TaxId},
    {TPositionField::NetPrice, "PriceNto", &TStoredPosition::NetPrice},
    {TPositionField::GrossPrice, "PriceBrt", &TStoredPosition::GrossPrice},
    {TPositionField::PurchasePrice, "Purchase", &TStoredPosition::PurchasePrice},
    {TPositionField::ArticlePurchasePrice, "PurchaseA", &TStoredPosition::ArticlePurchasePrice},
    {TPositionField::BookingText, "BookText", &TStoredPosition::BookingText},
    {TPositionField::Discount, "Rabatt", &TStoredPosition::Discount},
    {TPositionField::TaxClass, "StKlasse", &TStoredPosition::TaxClass},
    {TPositionField::Weight, "Weight", &TStoredPosition::Weight},
    {TPositionField::Volume, "Volume", &TStoredPosition::Volume},
    {TPositionField::Taric, "Taric", &TStoredPosition::Taric},
    {TPositionField::GoodsGroupKey, "kWarengrp", &TStoredPosition::GoodsGroupKey},
    {TPositionField::ArticleKey, "kArtikel", &TStoredPosition::ArticleKey},
    {TPositionField::GoodsGroup, "Warengrp", &TStoredPosition::GoodsGroup},
    {TPositionField::ItemType, "nType", &TStoredPosition::ItemType},
    {TPositionField::VatType, "VatTyp", &TStoredPosition::VatType},
    {TPositionField::VatTypeText, "SVatTyp", &TStoredPosition::VatTypeText},
    {TPositionField::VatCode, "VatCode", &TStoredPosition::VatCode},
    {TPositionField::SecondIssue, "Issue2", &TStoredPosition::SecondIssue},
    {TPositionField::WarehouseCountry, "ISOLager", &TStoredPosition::WarehouseCountry},
    {TPositionField::WarehousePostCode, "ZIPLager", &TStoredPosition::WarehousePostCode},
    {TPositionField::IsEU, "isEU", &TStoredPosition::IsEU},
    {TPositionField::IsIntraEUDelivery, "isIGL", &TStoredPosition::IsIntraEUDelivery},
    {TPositionField::PartListKey, "kPartList", &TStoredPosition::PartListKey},
};

// Each list holds every field once, at the field's place.
template <typename TColumn, size_t N>
constexpr bool InFieldOrder(const TColumn (&columns)[N], size_t count)
{
    // A length mismatch catches a field added to the enum without a row, and a row added without a
    // field.
    if (N != count)
        return false;
    // For example, swapping the ArticleNo and Name rows puts field Name at index 2, and the
    // function returns false.
    for (size_t i = 0; i < N; ++i)
        if (size_t(columns[i].Field) != i)
            return false;
    return true;
}
// Evaluated by the compiler, so a misordered or incomplete table never builds; the unchecked
// indexing further down depends on this.
static_assert(InFieldOrder(kHeadColumns, size_t(THeadField::Count)));
static_assert(InFieldOrder(kAddressColumns, size_t(TAddressField::Count)));
static_assert(InFieldOrder(kPositionColumns, size_t(TPositionField::Count)));

template <typename TField>
QVector<TField> AllFields()
{
    QVector<TField> fields;
    fields.reserve(int(TField::Count));
    // Builds every value from 0 to Count-1 by cast. The result therefore runs in the same order as
    // the column tables, and entry i of AllFields matches entry i of the name lists.
    for (int i = 0; i < int(TField::Count); ++i)
        fields.append(TField(i));
    return fields;
}

// The column names as texts, made once.
template <typename TColumn, size_t N>
const QVector<QString>& ColumnNames(const TColumn (&columns)[N])
{
    // This is a function-local static per template instantiation, and the three tables differ in
    // element type and length, so each gets its own list. It is built on the first call, with
    // initialisation that C++ makes thread-safe, and kept for the life of the process. The
    // lambda's reference capture is used only during that first call.
    static const QVector<QString> names = [&] {
        QVector<QString> made;
        for (const TColumn& column : columns)
            made.append(QString::fromLatin1(column.Column));
        return made;
    }();
    return names;
}

template <typename TColumn, size_t N>
const QString& ColumnName(const TColumn (&columns)[N], size_t i)
{
    // The index must be below the table's length. QVector::at checks this only by an assertion in
    // debug builds.
    return ColumnNames(columns).at(qsizetype(i));
}

}  // namespace

const THeadColumn& StoredColumn(THeadField field)
{
    // A direct index, valid because entry i holds field i.
    return kHeadColumns[size_t(field)];
}

const QString& StoredColumnName(THeadField field)
{
    // The reference points into the static list and stays valid for the whole process. The first
    // call for any head field builds the names of every head field.
    return ColumnName(kHeadColumns, size_t(field));
}

const QString& StoredColumnName(TAddressField field)
{
    // Same cached list as StoredColumnNames<TAddressField>, so names match by index.
    return ColumnName(kAddressColumns, size_t(field));
}

const QString& StoredColumnName(TPositionField field)
{
    // Same cached list as StoredColumnNames<TPositionField>.
    return ColumnName(kPositionColumns, size_t(field));
}

const TAddressColumn& StoredColumn(TAddressField field)
{
    // The returned entry lives in the constant table, so the reference never dangles.
    return kAddressColumns[size_t(field)];
}

const TPositionColumn& StoredColumn(TPositionField field)
{
    // Valid only for values below TPositionField::Count; Count itself indexes past the table.
    return kPositionColumns[size_t(field)];
}

QVector<THeadField> AllHeadFields()
{
    // A fresh vector on each call, in enum order, so callers may edit it freely.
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

bool TStoredPosition::IsDepositBooking() const
{
    // The match is exact after trimming and case-sensitive: " Anzahlung " matches, "anzahlung"
    // does not.
    return ArticleNo.trimmed() == QLatin1String("Anzahlung");
}

const TStoredAddress* TStoredDocument::AddressOfKind(const QString& kind) const
{
    // Returns the first address whose Kind equals kind exactly, so later duplicates are never
    // reached. It returns null when none matches, including when Addresses is empty. The pointer
    // refers into Addresses and holds only while that container is left unchanged.
    for (const TStoredAddress& address : Addresses)
        if (address.Kind == kind)
            return &address;
    return nullptr;
}

// One specialisation per field enum, each returning the same cached list that StoredColumnName
// reads. This is why a name at index i here and StoredColumnName(Field(i)) always agree.
template <>
const QVector<QString>& StoredColumnNames<THeadField>()
{
    return ColumnNames(kHeadColumns);
}

template <>
const QVector<QString>& StoredColumnNames<TAddressField>()
{
    // The list for the address table, in TAddressField order.
    return ColumnNames(kAddressColumns);
}

template <>
const QVector<QString>& StoredColumnNames<TPositionField>()
{
    // The list for the position table, in TPositionField order.
    return ColumnNames(kPositionColumns);
}
