#include "erp/reader/SalesDocumentAssembler.h"
#include "erp/reader/PositionClassifier.h"
#include "erp/reader/SalesChecks.h"
#include "erp/reader/SalesStatements.h"
#include "erp/reader/COMJTLSalesCommon.h"

#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "erp/store/StoreWriter.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/COMObj.h"
#include "settings/AbrechZeitraum.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedgerMapping.h"
#include "taxrules/VATCut.h"

#include <QElapsedTimer>
#include <QStringBuilder>

#include <cmath>
#include <initializer_list>
#include <optional>

namespace {

using namespace SalesCommon;

// "N" for a null column, the text otherwise.
QString Str(TSQLCont& q, const QString& name)
{
    return q.FieldAsString(name);
}

// An order number as a server compares it by default: without regard to case and trailing blanks.
QString FoldedOrderNo(const QString& number)
{
    qsizetype end = number.size();
    while (end > 0 && number.at(end - 1) == QLatin1Char(' '))
        --end;
    return number.left(end).toCaseFolded();
}

// A Swiss VAT number is written with the mark of the VAT register in one of the
// languages after the UID ("CHE-123.456.789 MWST"); the number is the UID alone,
// which is what the store's column holds.
QString WithoutSwissRegisterMark(const QString& vatId)
{
    if (!vatId.startsWith(QLatin1String("CHE"), Qt::CaseInsensitive))
        return vatId;
    for (const char* mark : {"MWST", "TVA", "IVA"}) {
        const QLatin1String m(mark);
        if (vatId.endsWith(m, Qt::CaseInsensitive))
            return vatId.chopped(m.size()).trimmed();
    }
    return vatId;
}

// The columns of an address of one kind in the document row (and in the row of
// the marketplace order): the kind's prefix before each name. The kinds: 0 invoice
// ("ar"), 1 delivery ("al"), 2 customer ("cu"); after them the columns of no kind.
enum class TAddressPart {
    Company, FirstName, LastName, Country, Addition, Street, City, PostCode, Fax, Phone, CountryName, VatId, Salutation,
    PerKind
};
constexpr int kAddressKinds = 3;
enum TAddressExtraColumn { kMailColumn = kAddressKinds * int(TAddressPart::PerKind), kAltStreetColumn, kAltPostCodeColumn,
                           kAltCityColumn, kTermPayColumn };

int AddressColumn(int kind, TAddressPart column)
{
    return kind * int(TAddressPart::PerKind) + int(column);
}

QStringList AddressColumnNames()
{
    QStringList names;
    for (const QLatin1String prefix : {QLatin1String("ar"), QLatin1String("al"), QLatin1String("cu")})
        for (const char* name : {"firma", "vorname", "name", "iso", "zh", "str", "ort", "plz", "fax", "tel", "land", "vat",
                                 "anrede"})
            names << prefix + QLatin1String(name);
    names << QStringLiteral("email") << QStringLiteral("alstr") << QStringLiteral("alplz") << QStringLiteral("alort")
          << QStringLiteral("TermPay");
    return names;
}

// The columns of the document row read for every document (the steps of
// GetShadowOrder). A column an ERP generation's statement lacks is read by its
// name, and fails there as before.
enum TDocColumn { kBelegTyp, kOrderLedger, kBillID, kPosID, kCustNoK, kCustNo, kEmail, kCur, kBillDate, kPayment,
                  kPayment2, kFaktor, kPlatform, kInetBestellNr, kValue, kBillNo, kVoucherNo, kOrderNo, kPaidAt, kDeposit,
                  kOrderDate, kBill2Date, kShipped2, kShipped, kDeliveryDate, kShippingCur, kShippingCurFactor,
                  kShippingMethod, kCustomerKey, kDeliveryISO, kShipFromISO, kSellerVatId, kCountryVatId, kCompanyKey,
                  kTaxValue, kPaymentId, kPaymentId2, kPaymentId3, kDebtorNo, kVoucher, kPaymentTerm,
                  kPlatformKey, kCustomerGroup };

QStringList DocColumnNames()
{
    return {QStringLiteral("BelegTyp"),    QStringLiteral("OrderLedger"),  QStringLiteral("BillID"),
            QStringLiteral("PosID"),       QStringLiteral("custnok"),      QStringLiteral("custno"),
            QStringLiteral("email"),       QStringLiteral("Cur"),          QStringLiteral("BillDate"),
            QStringLiteral("Payment"),     QStringLiteral("Payment2"),     QStringLiteral("fFaktor"),
            QStringLiteral("Platform"),    QStringLiteral("cInetBestellNr"), QStringLiteral("gValue"),
            QStringLiteral("cBillNo"),     QStringLiteral("cVoucherNo"),   QStringLiteral("cOrderNo"),
            QStringLiteral("PaidAt"),      QStringLiteral("deposit"),      QStringLiteral("OrderDate"),
            QStringLiteral("Bill2Date"),   QStringLiteral("dVersandt2"),   QStringLiteral("dVersandt"),
            QStringLiteral("dLieferdatum"), QStringLiteral("ShippingCur"), QStringLiteral("ShippingCurFactor"),
            QStringLiteral("VersandArt"),  QStringLiteral("kkey"),         QStringLiteral("auliso"),
            QStringLiteral("cVersandlandISO"), QStringLiteral("sVATID"),   QStringLiteral("CountryVatID"),
            QStringLiteral("kFirma"),      QStringLiteral("gTaxValue"),    QStringLiteral("iPayment"),
            QStringLiteral("iPayment2"),   QStringLiteral("iPayment3"),    QStringLiteral("debino"),
            QStringLiteral("Gutschein"),   QStringLiteral("Zahlungsziel"), QStringLiteral("nPlatform"),
            QStringLiteral("KundenGruppe")};
}

// Whether a text, without blanks around it and in lower case, is one of the
// words (each of four or five ASCII lower-case letters, none of them "i" or
// "k"). Compared in place, without a trimmed or lower-case copy (asked for
// every address): outside ASCII only the Kelvin sign ("k") and the dotted
// capital I ("i" with a dot above) have lower cases of ASCII letters, so a
// character outside ASCII never matches, as its lower case would not; and a
// text of another length cannot be one, as its lower case keeps its length
// where it could give one of these letters.
bool IsWordWithoutCase(const QString& text, std::initializer_list<QLatin1String> words)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.size() != 4 && t.size() != 5)
        return false;
    for (const QLatin1String& word : words) {
        if (word.size() != t.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < t.size() && same; ++i) {
            const char16_t c = t[i].unicode();
            const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
            same = lower == char16_t(uchar(word[i].toLatin1()));
        }
        if (same)
            return true;
    }
    return false;
}

// The platform of a marketplace whose orders may hold better addresses.
bool IsMarketplacePlatform(const QString& platform)
{
    return platform.startsWith(QLatin1String("Amazon."));
}

} // namespace

TSalesDocumentAssembler::TSalesDocumentAssembler(TSalesReadState& reader)
    : m_reader(reader), m_docColumns(DocColumnNames()), m_docAddressColumns(AddressColumnNames()),
      m_orderAddressColumns(AddressColumnNames())
{
}

const TSalesReadSettings& TSalesDocumentAssembler::Settings() const
{
    return m_reader.Settings();
}

const TGloJTL& TSalesDocumentAssembler::JTL() const
{
    return m_reader.Settings().JTL;
}

const TEditionSwitches& TSalesDocumentAssembler::Edition() const
{
    return m_reader.Settings().Edition;
}

TSalesDocumentAssembler::~TSalesDocumentAssembler() = default;

QDateTime TSalesDocumentAssembler::DayStart(const QDate& day)
{
    // Documents come by date: most share the day of the one before, and a
    // local time is converted only once for each day.
    if (day != m_startedDay || !m_dayStart.isValid()) {
        m_dayStart = QDateTime(day, QTime(0, 0));
        m_startedDay = day;
    }
    return m_dayStart;
}

void TSalesDocumentAssembler::ClearCaches()
{
    m_vatIdCache.clear();
    m_zoneCache.clear();
    m_lastZone = TZoneAsked();
    m_startedDay = QDate();
    m_dayStart = QDateTime();
    m_addressStatement = TBatchStatement();
}

void TSalesDocumentAssembler::ForgetBatch(bool readers)
{
    m_addressSource = nullptr;
    m_addressAsked.clear();
    m_addressRows.clear();
    m_addressRowsFolded.clear();
    if (!readers)
        return;
    // The read ends: its statement is made anew for the next (its settings may differ).
    m_addressStatement = TBatchStatement();
    // The read ahead ends first: it may lend one of its containers.
    if (m_addressAhead)
        m_batchesReadAhead += m_addressAhead->Taken();
    m_addressAhead.reset();
    m_addressCont.reset();
}

void TSalesDocumentAssembler::CloseBatch()
{
    if (m_addressCont)
        m_addressCont->Close();
}

qint64 TSalesDocumentAssembler::RoundDiv(qint64 value, qint64 divisor)
{
    if (divisor <= 0)
        return value;
    const bool negative = value < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    quint64 quotient = magnitude / quint64(divisor);
    const quint64 remainder = magnitude % quint64(divisor);
    // Half away from zero; for the powers of ten the read divides by this is
    // "remainder at least half the divisor", and a divisor of 1 changes nothing.
    if (remainder != 0 && 2 * remainder >= quint64(divisor))
        ++quotient;
    return negative ? -qint64(quotient) : qint64(quotient);
}

QString TSalesDocumentAssembler::CutDocumentNumber(const QString& text, bool isOrderNumber) const
{
    const TGloJTL& jtl = JTL();
    QString result = text;
    if (isOrderNumber && !jtl.Numbers.RulesAlsoForOrderNo)
        return result;
    if (jtl.Numbers.BillNoFromPos > 0)
        result = result.mid(jtl.Numbers.BillNoFromPos - 1, 100);
    if (jtl.Numbers.OnlyNumInOrderNo)
        result = KeepDigits(result, false);
    if (jtl.Numbers.MaxInvoiceLength > 0)
        result = result.left(jtl.Numbers.MaxInvoiceLength);
    return result;
}

QString TSalesDocumentAssembler::CutCustomerNumber(const QString& text) const
{
    const TGloJTL& jtl = JTL();
    QString result = text;
    if (jtl.CustNoFromPos > 0)
        result = result.mid(jtl.CustNoFromPos - 1, 100);
    if (jtl.OnlyNumInCust)
        result = KeepDigits(result, false);
    return result;
}

QString TSalesDocumentAssembler::CachedVATIDfromISO(const QString& iso, const QString& companyKey)
{
    const QString key = iso + QLatin1Char('|') + companyKey;
    auto it = m_vatIdCache.constFind(key);
    if (it != m_vatIdCache.constEnd())
        return it.value();
    QString vatId;
    // In a read on the look-up connection; outside one on a connection of its own.
    std::unique_ptr<TSQLCont> cont;
    if (m_reader.m_auxCont) {
        cont = std::make_unique<TSQLCont>(m_reader.ConnectionParams(), QStringLiteral("GetVATIDfromISO"), true, true);
        cont->SetMessageWindow(m_reader.Tell);
        m_reader.UseLookupConnection(*cont);
    }
    m_reader.GetVATIDfromISO(vatId, iso, companyKey, cont.get());
    m_vatIdCache.insert(key, vatId);
    return vatId;
}

qint32 TSalesDocumentAssembler::CachedSteuerzone(TSQLCont& aux, const QString& shipFrom, const QString& shipTo,
                                      const QString& companyKey)
{
    // Most documents ask for the zone the one before asked for: compared first, without making a key.
    TZoneAsked& last = m_lastZone;
    if (last.Valid && last.ShipFrom == shipFrom && last.ShipTo == shipTo && last.CompanyKey == companyKey)
        return last.Zone;
    const TZoneKey key{shipFrom, shipTo, companyKey};
    auto it = m_zoneCache.constFind(key);
    qint32 zone;
    if (it != m_zoneCache.constEnd()) {
        zone = it.value();
    } else {
        zone = m_reader.GetSteuerzone(&aux, shipFrom, shipTo, companyKey);
        m_zoneCache.insert(key, zone);
    }
    last = {true, shipFrom, shipTo, companyKey, zone};
    return zone;
}

void TSalesDocumentAssembler::BeginDocument(const QString& oid)
{
    m_reader.m_doc.Restart();
    m_reader.m_doc.Active = true;
    m_reader.m_doc.FailuresBefore = m_reader.ReadFailures();
    // The head just made holds no value: every field NULL, as EmptyStored gives it.
    m_reader.m_doc.Stored.Head.Nulls.set();
    // The customer's, the invoice's and the delivery's address.
    m_reader.m_doc.Stored.Addresses.reserve(3);
    SetStored(m_reader.m_doc.Stored.Head, THeadField::OID, &TStoredHead::OID, oid);
    TSalesChecks::SetIssueLevel(m_reader.m_doc.Stored.Head, TIssueLevel::None);
}

void TSalesDocumentAssembler::EndDocument(bool post)
{
    m_lastPosted = false;
    if (!m_reader.m_doc.Active)
        return;
    m_reader.m_doc.Active = false;
    if (!post)
        return;
    TOrderTables* store = m_reader.Store();
    if (!store)
        return;
    TStoredHead& order = m_reader.m_doc.Stored.Head;
    if (order.IssueText.size() > TSalesChecks::IssueTextLength())
        order.IssueText = TSalesChecks::CutIssueText(order.IssueText, TSalesChecks::IssueTextLength());
    m_lastHead = TPostedHead{order.OrderNo, order.VatSource, order.VatTarget, order.SourceVatId, order.Currency,
                             order.Platform, order.Date};
    TStoreDocument rows{std::move(m_reader.m_doc.Stored), m_reader.m_doc.HeadTimes};
    // The document moved out is not to be filled again: the next one starts empty.
    m_reader.m_doc.Restart();
    // During a read the store is written beside it; a single document at once.
    if (m_reader.m_storeWriter) {
        // The next document fills the lists of one written before, without
        // allocating lists of its own.
        TStoreDocumentRoom room;
        m_reader.m_storeWriter->Post(std::move(rows), &room);
        m_reader.m_doc.Stored.Addresses = std::move(room.Addresses);
        m_reader.m_doc.Stored.Positions = std::move(room.Positions);
    } else {
        WriteStoreDocument(*store, rows);
    }
    m_lastPosted = true;
}

void TSalesDocumentAssembler::WriteAddresses(TSQLCont& source, TSQLCont& docRow, const QString& customerNo, const QString& oid,
                                  const QString& kind, RAdrContent& content)
{
    std::optional<QString> mail;
    WriteAddress(source, docRow, customerNo, oid, kind, content, mail);
}

void TSalesDocumentAssembler::WriteAddress(TSQLCont& source, TSQLCont& docRow, const QString& customerNo,
                                           const QString& oid, const QString& kind, RAdrContent& content,
                                           std::optional<QString>& mail)
{
    content = RAdrContent();
    const int prefixIndex = kind == QLatin1String("Rechnung") ? 0 : kind == QLatin1String("Lieferung") ? 1 : 2;
    // The row's columns by position (the source is the document row or the marketplace order's row).
    TColumnPositions& sourceColumns = &source == &docRow ? m_docAddressColumns : m_orderAddressColumns;
    sourceColumns.Follow(source);
    m_docAddressColumns.Follow(docRow);
    auto sourceStr = [&](TAddressPart column) { return sourceColumns.Str(source, AddressColumn(prefixIndex, column)); };
    auto docStr = [&](TAddressPart column) { return m_docAddressColumns.Str(docRow, AddressColumn(prefixIndex, column)); };
    TAppendedRecord<TStoredAddress> appended(m_reader.m_doc.Stored.Addresses);
    TStoredAddress& row = appended.Record();
    SetStored(row, TAddressField::OID, &TStoredAddress::OID, oid);
    SetStored(row, TAddressField::PaymentDays, &TStoredAddress::PaymentDays,
              prefixIndex == 2 ? sourceColumns.Integer(source, kTermPayColumn) : 0);
    SetStored(row, TAddressField::CustomerNo, &TStoredAddress::CustomerNo, customerNo);
    SetStored(row, TAddressField::Kind, &TStoredAddress::Kind, kind);

    QString company = sourceStr(TAddressPart::Company);
    if (IsWordWithoutCase(company, {QLatin1String("frau"), QLatin1String("herr")}))
        company.clear();
    const QString firstName = sourceStr(TAddressPart::FirstName);
    const QString lastName = sourceStr(TAddressPart::LastName);
    content.ISO = sourceStr(TAddressPart::Country);
    SetStored(row, TAddressField::Country, &TStoredAddress::Country, content.ISO);

    if (Settings().Blind) {
        if (!company.isEmpty())
            SetStored(row, TAddressField::Company, &TStoredAddress::Company, QStringLiteral("Firma ") + oid);
        SetStored(row, TAddressField::FirstName, &TStoredAddress::FirstName, QStringLiteral("VorName ") + oid);
        SetStored(row, TAddressField::LastName, &TStoredAddress::LastName, QStringLiteral("NachName  ") + oid);
        SetStored(row, TAddressField::AddressAddition, &TStoredAddress::AddressAddition, QString());
        SetStored(row, TAddressField::Street, &TStoredAddress::Street, QStringLiteral("Strasse  ") + oid);
        content.PLZ = QStringLiteral("12345");
        SetStored(row, TAddressField::PostCode, &TStoredAddress::PostCode, content.PLZ);
        SetStored(row, TAddressField::City, &TStoredAddress::City, QStringLiteral("Ort  ") + oid);
        SetStored(row, TAddressField::Fax, &TStoredAddress::Fax, QString());
        SetStored(row, TAddressField::Phone, &TStoredAddress::Phone, QString());
        SetStored(row, TAddressField::Mail, &TStoredAddress::Mail, QString());
    } else {
        SetStored(row, TAddressField::Company, &TStoredAddress::Company, company);
        SetStored(row, TAddressField::FirstName, &TStoredAddress::FirstName, firstName);
        SetStored(row, TAddressField::LastName, &TStoredAddress::LastName, lastName);
        SetStored(row, TAddressField::AddressAddition, &TStoredAddress::AddressAddition, sourceStr(TAddressPart::Addition));
        SetStored(row, TAddressField::Street, &TStoredAddress::Street, sourceStr(TAddressPart::Street));
        SetStored(row, TAddressField::City, &TStoredAddress::City, sourceStr(TAddressPart::City));
        content.PLZ = sourceStr(TAddressPart::PostCode);
        SetStored(row, TAddressField::PostCode, &TStoredAddress::PostCode, content.PLZ);
        SetStored(row, TAddressField::Fax, &TStoredAddress::Fax, docStr(TAddressPart::Fax));
        SetStored(row, TAddressField::Phone, &TStoredAddress::Phone, docStr(TAddressPart::Phone));
        if (!mail)
            mail = sourceColumns.Str(source, kMailColumn);
        SetStored(row, TAddressField::Mail, &TStoredAddress::Mail, *mail);
    }
    SetStored(row, TAddressField::CountryName, &TStoredAddress::CountryName, sourceStr(TAddressPart::CountryName));
    const QString vat = docStr(TAddressPart::VatId);
    SetStored(row, TAddressField::VatId, &TStoredAddress::VatId, vat);
    const QString salutation = sourceStr(TAddressPart::Salutation);
    SetStored(row, TAddressField::Salutation, &TStoredAddress::Salutation, salutation);
    QString ptype;
    if (!company.isEmpty())
        ptype = QStringLiteral("C");
    else
        ptype = IsWordWithoutCase(salutation, {QLatin1String("frau")})                           ? QStringLiteral("F")
                : IsWordWithoutCase(salutation, {QLatin1String("herr"), QLatin1String("herrn")}) ? QStringLiteral("M")
                                                                                                 : QStringLiteral("U");
    SetStored(row, TAddressField::PersonKind, &TStoredAddress::PersonKind, ptype);

    // The names joined into one text made at once (QStringBuilder), then trimmed in place.
    // The document's company is the invoice's or the customer's: the delivery's is not made.
    if (prefixIndex != 1) {
        if (!company.isEmpty() && company.size() < 5)
            content.Firma = QString(company % QLatin1Char(' ') % lastName % QLatin1Char(' ') % firstName).trimmed();
        else if (company.isEmpty())
            content.Firma = QString(lastName % QLatin1Char(' ') % firstName).trimmed();
        else
            content.Firma = company;
    }

    if (Edition().OnlineAccounting && row.PostCode.isEmpty()) {
        if (row.City.isEmpty())
            SetStored(row, TAddressField::Street, &TStoredAddress::Street, sourceColumns.Str(source, kAltStreetColumn));
        SetStored(row, TAddressField::PostCode, &TStoredAddress::PostCode, sourceColumns.Str(source, kAltPostCodeColumn));
        if (row.City.isEmpty())
            SetStored(row, TAddressField::City, &TStoredAddress::City, sourceColumns.Str(source, kAltCityColumn));
    }
    content.UstID = vat;
    appended.Keep();
}

void TSalesDocumentAssembler::ReadBankData(TSQLCont& docRow, TSQLCont& aux, const QString& customerKey)
{
    TStoredHead& order = m_reader.m_doc.Stored.Head;
    auto fill = [&](int n, TSQLCont* q) {
        // Names as literals: the container finds a literal's column by where its text lies.
        auto value = [&](const QString& name) { return q ? q->FieldAsString(name) : QString(); };
        if (n == 1) {
            SetStored(order, THeadField::Bank1Account, &TStoredHead::Bank1Account,
                      value(QStringLiteral("cKontoNr")).remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank1Name, &TStoredHead::Bank1Name, value(QStringLiteral("cBankName")));
            SetStored(order, THeadField::Bank1Code, &TStoredHead::Bank1Code, value(QStringLiteral("cBLZ")).remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank1IBAN, &TStoredHead::Bank1IBAN, value(QStringLiteral("cIBAN")));
            SetStored(order, THeadField::Bank1BIC, &TStoredHead::Bank1BIC, value(QStringLiteral("cBIC")));
        } else {
            SetStored(order, THeadField::Bank2Account, &TStoredHead::Bank2Account,
                      value(QStringLiteral("cKontoNr")).remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank2Name, &TStoredHead::Bank2Name, value(QStringLiteral("cBankName")));
            SetStored(order, THeadField::Bank2Code, &TStoredHead::Bank2Code, value(QStringLiteral("cBLZ")).remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank2IBAN, &TStoredHead::Bank2IBAN, value(QStringLiteral("cIBAN")));
            SetStored(order, THeadField::Bank2BIC, &TStoredHead::Bank2BIC, value(QStringLiteral("cBIC")));
        }
    };
    if (m_reader.HasColumn(docRow, QStringLiteral("cIBAN"))
        && (!docRow.FieldAsString(QStringLiteral("cKontoNr")).isEmpty()
            || !docRow.FieldAsString(QStringLiteral("cIBAN")).isEmpty())) {
        fill(1, &docRow);
        return;
    }
    const qint64 key = KeepDigits(customerKey.trimmed(), false).toLongLong();
    if (customerKey.trimmed().isEmpty() || key <= 0) {
        fill(2, nullptr);
        return;
    }
    m_reader.Statements().BankAccountStatement(aux, key);
    if (!aux.Open()) {
        fill(1, nullptr);
        fill(2, nullptr);
        return;
    }
    fill(1, aux.Eof() ? nullptr : &aux);
    if (!aux.Eof())
        aux.Next();
    fill(2, aux.Eof() ? nullptr : &aux);
    aux.Close();
}

bool TSalesDocumentAssembler::CheckOrderAttrib(qint64 orderKey, const QString& attributeName)
{
    TSQLCont cont(m_reader.ConnectionParams(), QStringLiteral("checkOrderAttrib"), true);
    cont.SetMessageWindow(m_reader.Tell);
    m_reader.UseLookupConnection(cont);
    m_reader.Statements().OrderAttributeStatement(cont, orderKey, attributeName);
    bool result = false;
    if (cont.Open()) {
        result = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) > 0;
        cont.Close();
    }
    cont.Disconnect();
    return result;
}

qint64 TSalesDocumentAssembler::DocumentOrderKey(const TSalesDocumentHead& head)
{
    const bool v16 = m_reader.VersionAtLeast(kERPVersionNewTables);
    // Before 1.6 an invoice's key is the key of its order.
    if (!v16 && head.Kind == TDocumentKind::Invoice)
        return head.PosID;
    // From 1.6 on documents have keys of their own: the order is the one of the
    // invoice's positions (for a credit note: of the invoice it credits).
    TSQLCont cont(m_reader.ConnectionParams(), QStringLiteral("checkOrderAttrib"), true);
    cont.SetMessageWindow(m_reader.Tell);
    m_reader.UseLookupConnection(cont);
    m_reader.Statements().DocumentOrderStatement(cont, head.Kind, head.PosID);
    qint64 orderKey = 0;
    if (cont.Open()) {
        if (!cont.Eof() && !cont.FieldIsNull(QStringLiteral("kOrder")))
            orderKey = cont.FieldAsLargeInt(QStringLiteral("kOrder"));
        cont.Close();
    }
    cont.Disconnect();
    return orderKey;
}

qint64 TSalesDocumentAssembler::GetShadowOrder(TSQLCont& doc, TSQLCont& aux, double& elapsed, const TEUCheck& euCheck)
{
    QElapsedTimer timer;
    timer.start();
    // The rows ahead of this one give the batches of positions and addresses
    // (only while this document is read: the statement is the caller's).
    struct TAheadScope {
        TSQLCont*& Ahead;
        ~TAheadScope() { Ahead = nullptr; }
    } aheadScope{m_reader.m_aheadCont};
    m_reader.m_aheadCont = &doc;
    m_docColumns.Follow(doc);
    TSalesDocumentHead head;
    ReadDocumentKind(doc, head);
    ReadHeadValues(doc, head);
    WriteDocumentAddresses(doc, head);
    DecideDocumentVatId(head);
    ReadDebtorAccount(doc, head);
    WriteNumbersAndDates(doc, head);
    WriteDocumentFields(doc, aux, head);
    DecideShipCountries(doc, head);
    DecideTaxTarget(doc, aux, head, euCheck);

    TPositionResult positions;
    m_reader.Positions().ProcessDocumentPositions(aux, PositionHead(doc, head), euCheck, positions);
    const bool post = FinishDocument(head, positions);

    elapsed += double(timer.nsecsElapsed()) / 86400e9;
    if (!post)
        return 0;
    qint64 result = positions.Total;
    if (head.CurrencyFactor != 1.0 && head.CurrencyFactor != 0.0 && head.Currency != QLatin1String("EUR"))
        result = RoundEven(double(result) / head.CurrencyFactor);
    return result;
}

void TSalesDocumentAssembler::ReadDocumentKind(TSQLCont& doc, TSalesDocumentHead& head)
{
    const QString belegTyp = m_docColumns.Str(doc, kBelegTyp).trimmed();
    if (belegTyp == QLatin1String("170")) {
        head.Kind = TDocumentKind::CreditNote;
        head.Prefix = QStringLiteral("G");
    } else if (belegTyp == QLatin1String("171")) {
        head.Kind = TDocumentKind::Cancellation;
        head.Prefix = QStringLiteral("S");
    }
    if (head.Kind != TDocumentKind::Invoice) {
        head.Type = QStringLiteral("V");
        head.Sign = -1;
    }
    head.PaymentTerm = head.Kind == TDocumentKind::Invoice ? m_docColumns.Integer(doc, kPaymentTerm) : 0;
}

void TSalesDocumentAssembler::ReadHeadValues(TSQLCont& doc, TSalesDocumentHead& head)
{
    const TGloJTL& jtl = JTL();
    head.OrderLedger = jtl.OrderLedgerFromOrder ? m_docColumns.Str(doc, kOrderLedger).trimmed() : QString();
    head.OID = head.Prefix + m_docColumns.Str(doc, kBillID);
    BeginDocument(head.OID);
    head.PosID = m_docColumns.LargeInt(doc, kPosID);
    SetStored(m_reader.m_doc.Stored.Head, THeadField::ErpKey, &TStoredHead::ErpKey, head.PosID);

    if (jtl.CustNoOrg == 1)
        head.CustomerNo = m_docColumns.Str(doc, kCustNoK);
    else {
        head.CustomerNo = m_docColumns.Str(doc, kCustNo);
        if (head.CustomerNo.isEmpty())
            head.CustomerNo = m_docColumns.Str(doc, kCustNoK);
    }
    head.CustomerNo = CutCustomerNumber(head.CustomerNo);
    head.Email = m_docColumns.Str(doc, kEmail);

    head.Currency = m_docColumns.Str(doc, kCur);
    if (head.Currency == QLatin1String("$"))
        head.Currency = QStringLiteral("USD");
    else if (head.Currency == QStringLiteral("€"))
        head.Currency = QStringLiteral("EUR");
    else if (head.Currency == QStringLiteral("£"))
        head.Currency = QStringLiteral("GBP");
    else if (head.Currency.isEmpty())
        head.Currency = QStringLiteral("EUR");

    const QDateTime billDate = m_docColumns.DateTime(doc, kBillDate);
    head.InvoiceDate = billDate.isValid() ? DayStart(billDate.date()) : QDateTime();
    m_reader.Checks().CheckBillDate(doc, billDate);
    head.MonthIndex = head.InvoiceDate.isValid() ? MonthIndex(head.InvoiceDate) : 0;
    head.PaymentName = m_docColumns.Str(doc, kPayment);
    if (head.PaymentName.isEmpty())
        head.PaymentName = m_docColumns.Str(doc, kPayment2);
    head.CurrencyFactor = m_docColumns.Float(doc, kFaktor);
    head.ERPAmount = RoundEven(double(head.Sign) * m_reader.Checks().Number(doc, m_docColumns, kValue, QStringLiteral("Belegbetrag"), false)
                               * double(m_reader.m_factor));
    head.PlatformKey = m_docColumns.Integer(doc, kPlatformKey);
    head.PlatformId = m_docColumns.Str(doc, kPlatform);
    head.InetOrderNo = m_docColumns.Str(doc, kInetBestellNr);
    SetStored(m_reader.m_doc.Stored.Head, THeadField::InternetOrderNo, &TStoredHead::InternetOrderNo,
              CutDocumentNumber(head.InetOrderNo, true));
}

void TSalesDocumentAssembler::WriteDocumentAddresses(TSQLCont& doc, TSalesDocumentHead& head)
{
    const QString& version = m_reader.WawiInfo().VersionKey;
    TSQLCont* source = &doc;
    // Marketplace orders may carry better addresses on the ERP's order than on the invoice.
    if (IsMarketplaceOrder(head.PlatformId, head.InetOrderNo)
        && (head.Kind == TDocumentKind::Invoice || head.Kind == TDocumentKind::CreditNote)
        && (head.CustomerNo.isEmpty() || TCOMJTL::VersionAtLeast(version, kERPVersionNewTables))) {
        head.AlternativeTried = true;
        if (TSQLCont* order = AlternativeAddressRow(head.InetOrderNo)) {
            source = order;
            head.CustomerNo = CutCustomerNumber(Str(*source, QStringLiteral("custnok")));
        }
    }
    // The three addresses share the mail column: read once, and not at all from
    // the document row, whose mail the head holds already.
    std::optional<QString> mail;
    if (source == &doc)
        mail = head.Email;
    WriteAddress(*source, doc, head.CustomerNo, head.OID, QStringLiteral("Kunde"), head.Customer, mail);
    WriteAddress(*source, doc, head.CustomerNo, head.OID, QStringLiteral("Rechnung"), head.Invoice, mail);
    WriteAddress(*source, doc, head.CustomerNo, head.OID, QStringLiteral("Lieferung"), head.Delivery, mail);
}

bool TSalesDocumentAssembler::IsMarketplaceOrder(const QString& platform, const QString& orderNo)
{
    return IsMarketplacePlatform(platform) && !orderNo.isEmpty();
}

TSQLCont* TSalesDocumentAssembler::AlternativeAddressRow(const QString& orderNo)
{
    if (!m_addressCont || !m_addressAsked.contains(orderNo))
        ReadAlternativeAddressBatch(orderNo);
    // The number as the ERP holds it, else as a server compares it by default.
    int row = m_addressRows.value(orderNo, -1);
    if (row < 0)
        row = m_addressRowsFolded.value(FoldedOrderNo(orderNo), -1);
    if (row < 0 || !m_addressSource)
        return nullptr;
    m_addressSource->ShowKeptRows(row, 1);
    return m_addressSource;
}

const TSalesDocumentAssembler::TOrderAhead& TSalesDocumentAssembler::OrderAhead(const TKeptColumn& platforms,
                                                                                 const TKeptColumn& orders, qsizetype i)
{
    while (m_ordersAhead.size() <= i) {
        const qsizetype row = m_ordersAhead.size();
        // The platform first: the order number is made text only for a marketplace's document.
        TOrderAhead order;
        order.Marketplace = IsMarketplacePlatform(TSQLCont::TextOfValue(platforms.at(row)));
        if (order.Marketplace)
            order.Number = TSQLCont::TextOfValue(orders.at(row));
        m_ordersAhead.append(std::move(order));
    }
    return m_ordersAhead.at(i);
}

QStringList TSalesDocumentAssembler::AddressNumbersAhead(const QString& orderNo)
{
    QStringList numbers{orderNo};
    if (!m_reader.m_aheadCont || m_reader.m_aheadCont->Eof() || m_reader.m_batchSize <= 1)
        return numbers;
    try {
        const TKeptColumn platforms = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("Platform"), m_reader.m_batchSize);
        const TKeptColumn orders = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("cInetBestellNr"), m_reader.m_batchSize);
        QSet<QString> seen{orderNo};
        for (qsizetype i = 0; i < platforms.size() && i < orders.size() && numbers.size() < m_reader.m_batchSize; ++i) {
            const TOrderAhead& row = OrderAhead(platforms, orders, i);
            if (row.Marketplace && !row.Number.isEmpty() && !seen.contains(row.Number)) {
                seen.insert(row.Number);
                numbers << row.Number;
            }
        }
    } catch (const ESQLContError&) {
        // A document statement without these columns: the document's order alone.
    }
    return numbers;
}

QStringList TSalesDocumentAssembler::NextAddressNumbers()
{
    if (!m_reader.m_aheadCont || m_reader.m_aheadCont->Eof() || m_reader.m_batchSize <= 1)
        return {};
    TKeptColumn platforms;
    TKeptColumn orders;
    const auto rowsAhead = [&](int count) {
        platforms = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("Platform"), count);
        orders = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("cInetBestellNr"), count);
        return qMin(platforms.size(), orders.size());
    };
    const auto marketplace = [&](qsizetype i, QString& number) {
        const TOrderAhead& row = OrderAhead(platforms, orders, i);
        if (!row.Marketplace)
            return false;
        number = row.Number;
        return !number.isEmpty();
    };
    // Marketplace orders may be few: the next one not yet read is looked for
    // within a few batches' rows.
    const int window = 4 * m_reader.m_batchSize;
    QString number;
    qsizetype first = -1;
    qsizetype rows = 0;
    try {
        rows = rowsAhead(window);
        for (qsizetype i = 1; i < rows && first < 0; ++i)
            if (marketplace(i, number) && !m_addressAsked.contains(number))
                first = i;
        if (first < 0)
            return {};
        // Its batch takes the rows from there on, as AddressNumbersAhead will see them.
        if (first + m_reader.m_batchSize > rows && rows == window)
            rows = rowsAhead(int(first) + m_reader.m_batchSize);
    } catch (const ESQLContError&) {
        return {};
    }
    QStringList numbers{number};
    QSet<QString> seen{number};
    for (qsizetype i = first; i < rows && i < first + m_reader.m_batchSize && numbers.size() < m_reader.m_batchSize; ++i) {
        QString other;
        if (marketplace(i, other) && !seen.contains(other)) {
            seen.insert(other);
            numbers << other;
        }
    }
    return numbers;
}

void TSalesDocumentAssembler::FillAddressBatch(TSQLCont& cont, const TBatchStatement& statement, const QStringList& numbers)
{
    cont.ClearSQL();
    for (const QString& line : statement.Sql)
        cont.AddSQL(line);
    // Always as many numbers as a batch holds (the last one repeated): one text, prepared once.
    for (qsizetype i = 0; i < statement.Names.size(); ++i)
        cont.SetParamString(statement.Names.at(i), numbers.at(qMin<qsizetype>(i, numbers.size() - 1)));
}

QString TSalesDocumentAssembler::AddressBatchKey(const QString& text, const QStringList& numbers)
{
    QString key = text;
    key += QLatin1Char('\x1f');
    // Each number with its length: no number can run into the next.
    for (const QString& number : numbers) {
        key += QString::number(number.size());
        key += QLatin1Char(':');
        key += number;
    }
    return key;
}

const TBatchStatement& TSalesDocumentAssembler::AddressBatchStatement()
{
    // The same text for every batch of a read: made once (and again only for
    // another ERP version or batch size).
    TBatchStatement& made = m_addressStatement;
    if (made.Sql.isEmpty() || made.Size != m_reader.m_batchSize || made.Version != m_reader.WawiInfo().VersionKey)
        made = TBatchStatement(m_reader.Statements().AlternativeAddressSQL(m_reader.m_batchSize), QStringLiteral("orderno"),
                               m_reader.m_batchSize, m_reader.WawiInfo().VersionKey);
    return made;
}

void TSalesDocumentAssembler::ReadAlternativeAddressBatch(const QString& orderNo)
{
    m_addressAsked.clear();
    m_addressRows.clear();
    m_addressRowsFolded.clear();
    m_addressSource = nullptr;
    m_reader.MakeBatchReaders(m_addressCont, m_addressAhead, QStringLiteral("GetShadowOrder"));
    // The rows ahead are read anew for this batch (the document statement moved on).
    m_ordersAhead.clear();
    // The marketplace orders of the documents ahead, this one first.
    const QStringList numbers = AddressNumbersAhead(orderNo);
    const TBatchStatement& statement = AddressBatchStatement();
    // The batch read ahead when it is this one; otherwise the statement runs here.
    TSQLCont* rows = m_addressAhead ? m_addressAhead->Take(AddressBatchKey(statement.Text, numbers)) : nullptr;
    if (!rows) {
        rows = m_addressCont.get();
        FillAddressBatch(*rows, statement, numbers);
        // A failed statement was told (and ends a running read); the documents keep their own addresses.
        if (!rows->Open() || !rows->KeepAllRows()) {
            rows->Close();
            return;
        }
    }
    // The first row of each number is its order's.
    const QString numberColumn = QStringLiteral("BatchOrderNo");
    for (int row = 0; row < rows->KeptRowCount(); ++row) {
        const QString number = TSQLCont::TextOfValue(rows->KeptValue(row, numberColumn));
        if (!m_addressRows.contains(number))
            m_addressRows.insert(number, row);
        const QString folded = FoldedOrderNo(number);
        if (!m_addressRowsFolded.contains(folded))
            m_addressRowsFolded.insert(folded, row);
    }
    for (const QString& number : numbers)
        m_addressAsked.insert(number);
    m_addressSource = rows;
    // The next batch is read while this one's documents are worked through.
    if (m_addressAhead) {
        const QStringList next = NextAddressNumbers();
        if (!next.isEmpty())
            m_addressAhead->Start(AddressBatchKey(statement.Text, next), [statement, next](TSQLCont& cont) {
                FillAddressBatch(cont, statement, next);
            });
    }
}

void TSalesDocumentAssembler::DecideDocumentVatId(TSalesDocumentHead& head)
{
    const TGloJTL& jtl = JTL();
    QString vatId = head.Delivery.UstID;
    if (jtl.Order.SourceVATID != 0) {
        if (vatId.isEmpty())
            vatId = head.Invoice.UstID;
        if (vatId.isEmpty()
            && (jtl.Order.SourceVATID == 2
                || (jtl.Order.SourceVATID == 1 && !head.AlternativeTried
                    && !m_reader.VersionAtLeast(kERPVersionCustomerAddresses))))
            vatId = head.Customer.UstID;
        if (!vatId.isEmpty() && !jtl.OrderAttribNoVatID.trimmed().isEmpty()) {
            const qint64 orderKey = DocumentOrderKey(head);
            if (orderKey > 0 && CheckOrderAttrib(orderKey, jtl.OrderAttribNoVatID.trimmed()))
                vatId.clear();
        }
    }
    head.VatId = vatId;
}

void TSalesDocumentAssembler::ReadDebtorAccount(TSQLCont& doc, TSalesDocumentHead& head)
{
    head.Company = !head.Invoice.Firma.isEmpty()    ? head.Invoice.Firma
                   : !head.Customer.Firma.isEmpty() ? head.Customer.Firma
                                                    : QStringLiteral("unbekannt");
    head.PaymentId = m_docColumns.Str(doc, kPaymentId);
    auto noPayment = [](const QString& s) { return s.isEmpty() || s == QLatin1String("0"); };
    if (noPayment(head.PaymentId))
        head.PaymentId = m_docColumns.Str(doc, kPaymentId2);
    // Only the credit-note statements deliver the third payment column.
    if (noPayment(head.PaymentId) && m_reader.VersionAtLeast(kERPVersionNewTables) && m_reader.HasColumn(doc, QStringLiteral("iPayment3")))
        head.PaymentId = m_docColumns.Str(doc, kPaymentId3);
    const qint64 debtorNo = m_docColumns.IsNull(doc, kDebtorNo) ? 0 : m_docColumns.LargeInt(doc, kDebtorNo);
    head.DebtorAccount = m_reader.GetDebtorAccount(debtorNo, head.PaymentId, head.MonthIndex, head.CustomerNo, head.Email,
                                          head.Currency, head.Company, head.AccountTransfer, head.DebtorFault,
                                          head.DebtorLevel);
}

void TSalesDocumentAssembler::WriteNumbersAndDates(TSQLCont& doc, TSalesDocumentHead& head)
{
    TStoredHead& order = m_reader.m_doc.Stored.Head;
    const QString billNo = m_docColumns.Str(doc, kBillNo);
    const QString voucherNo = m_docColumns.Str(doc, kVoucherNo);
    head.RechNo = CutDocumentNumber(billNo, false);
    head.VoucherId = CutDocumentNumber(voucherNo, false);
    head.OrderNo = CutDocumentNumber(m_docColumns.Str(doc, kOrderNo), true);
    SetStored(order, THeadField::OriginalInvoiceNo, &TStoredHead::OriginalInvoiceNo, billNo);
    SetStored(order, THeadField::OriginalVoucherNo, &TStoredHead::OriginalVoucherNo, voucherNo);
    SetStored(order, THeadField::InvoiceNo, &TStoredHead::InvoiceNo, head.RechNo);
    SetStored(order, THeadField::VoucherId, &TStoredHead::VoucherId, head.VoucherId);
    SetStored(order, THeadField::OrderNo, &TStoredHead::OrderNo, head.OrderNo);
    SetStored(order, THeadField::SalesOrderNo, &TStoredHead::SalesOrderNo, head.OrderNo);
    const bool invoice = head.Kind == TDocumentKind::Invoice;
    SetStoredDate(order, m_reader.m_doc.HeadTimes, THeadField::PaidAt, &TStoredHead::PaidAt,
                  invoice ? m_docColumns.DateTime(doc, kPaidAt) : QDateTime());
    head.Deposit = m_docColumns.Str(doc, kDeposit) == QLatin1String("1");
    SetStored(order, THeadField::Deposit, &TStoredHead::Deposit, head.Deposit);
    SetStoredDate(order, m_reader.m_doc.HeadTimes, THeadField::OrderDate, &TStoredHead::OrderDate,
                  m_docColumns.DateTime(doc, kOrderDate));
    const QDateTime bill2Date = m_docColumns.DateTime(doc, kBill2Date);
    SetStoredDate(order, m_reader.m_doc.HeadTimes, THeadField::OriginalInvoiceDate, &TStoredHead::OriginalInvoiceDate, bill2Date);
    // Invoices ship on their first shipping date; a credit note on the date of its invoice.
    if (invoice) {
        head.ShipDate = m_docColumns.DateTime(doc, kShipped2);
        // The second shipping date is made only where the first is missing (a
        // local time is dear to make); its column is asked for all the same, so
        // a statement without it fails as it always did.
        if (!head.ShipDate.isValid())
            head.ShipDate = m_docColumns.DateTime(doc, kShipped);
        else
            m_docColumns.IsNull(doc, kShipped);
        if (!head.ShipDate.isValid())
            head.ShipDate = m_docColumns.DateTime(doc, kDeliveryDate);
    } else if (head.Kind == TDocumentKind::CreditNote) {
        head.ShipDate = bill2Date;
    }
    SetStoredDate(order, m_reader.m_doc.HeadTimes, THeadField::ShipDate, &TStoredHead::ShipDate, head.ShipDate);
    SetStored(order, THeadField::ShippingCurrency, &TStoredHead::ShippingCurrency,
              m_docColumns.Str(doc, kShippingCur));
    SetStored(order, THeadField::ShippingCurrencyFactor, &TStoredHead::ShippingCurrencyFactor,
              m_docColumns.Float(doc, kShippingCurFactor));
}

void TSalesDocumentAssembler::WriteDocumentFields(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head)
{
    TStoredHead& order = m_reader.m_doc.Stored.Head;
    TDocumentFieldSources sources;
    sources.Kind = int(head.Kind);
    sources.InvoiceNo = head.RechNo;
    sources.CreditNoteNo = head.VoucherId;
    sources.OrderNo = head.OrderNo;
    sources.CustomerNo = head.CustomerNo;
    sources.InternetOrderNo = CutDocumentNumber(head.InetOrderNo, true);
    sources.PlatformId = head.PlatformId;
    sources.InvoiceDate = head.InvoiceDate;
    sources.PaymentTerm = head.PaymentTerm;
    sources.PaymentName = head.PaymentName;
    sources.PaymentId = head.PaymentId;
    const TDocumentFields fields = m_reader.BuildBelegfelder(sources);
    head.Discount = fields.Discount;
    head.Terms = fields.Terms;
    const QDateTime& dueDate = fields.DueDate;
    const QString& belegfeld1 = fields.Field1;
    const QString& belegfeld2 = fields.Field2;
    if (dueDate.isValid())
        SetStoredDate(order, m_reader.m_doc.HeadTimes, THeadField::DueDate, &TStoredHead::DueDate, dueDate);
    SetStored(order, THeadField::DocumentField1, &TStoredHead::DocumentField1, belegfeld1);
    SetStored(order, THeadField::DocumentField2, &TStoredHead::DocumentField2, belegfeld2);
    SetStored(order, THeadField::Type, &TStoredHead::Type, head.Type);
    SetStored(order, THeadField::TaxTarget, &TStoredHead::TaxTarget, QStringLiteral("DE"));
    SetStored(order, THeadField::AccountTransferMarked, &TStoredHead::AccountTransferMarked, true);
    SetStored(order, THeadField::OrderNo, &TStoredHead::OrderNo, belegfeld1.isEmpty() ? head.RechNo : belegfeld1);
    SetStored(order, THeadField::Transaction, &TStoredHead::Transaction, belegfeld2);
    SetStored(order, THeadField::CustomerNo, &TStoredHead::CustomerNo, head.CustomerNo);
    SetStored(order, THeadField::DebtorAccount, &TStoredHead::DebtorAccount, head.DebtorAccount);
    SetStored(order, THeadField::AccountTransfer, &TStoredHead::AccountTransfer, head.AccountTransfer);
    TSalesChecks& checks = m_reader.Checks();
    checks.AddDebtorIssue(head.DebtorFault, head.CustomerNo, head.DebtorLevel);
    checks.CheckCurrency(head.Currency);
    QString& vatId = head.VatId;
    vatId = WithoutSwissRegisterMark(checks.CheckedVatId(vatId, head.Invoice.ISO, head.Delivery.ISO));

    SetStoredDate(order, m_reader.m_doc.HeadTimes, THeadField::Date, &TStoredHead::Date, head.InvoiceDate);
    SetStored(order, THeadField::Currency, &TStoredHead::Currency, head.Currency);
    SetStored(order, THeadField::CurrencyRate, &TStoredHead::CurrencyRate,
              head.Currency != m_reader.WawiInfo().DefaultCurrency ? head.CurrencyFactor : 1.0);
    SetStored(order, THeadField::ShippingMethod, &TStoredHead::ShippingMethod, m_docColumns.Str(doc, kShippingMethod));
    SetStored(order, THeadField::Remark, &TStoredHead::Remark, QString());
    SetStored(order, THeadField::OrderStatus, &TStoredHead::OrderStatus, QString());
    SetStored(order, THeadField::Status, &TStoredHead::Status, QString());
    SetStored(order, THeadField::PaymentName, &TStoredHead::PaymentName, head.PaymentName);
    SetStored(order, THeadField::PaymentKey, &TStoredHead::PaymentKey, head.PaymentId.toLongLong());
    head.CustomerGroup = m_docColumns.Integer(doc, kCustomerGroup);
    SetStored(order, THeadField::CustomerGroup, &TStoredHead::CustomerGroup, head.CustomerGroup);
    SetStored(order, THeadField::VatId, &TStoredHead::VatId, vatId);
    SetStored(order, THeadField::PlatformKey, &TStoredHead::PlatformKey, head.PlatformKey);
    SetStored(order, THeadField::Platform, &TStoredHead::Platform, head.PlatformId);
    const TGloDATEV* datev = Settings().DATEV;
    if (head.Kind == TDocumentKind::Invoice && datev && datev->Debtor && datev->Debtor->bankdata)
        ReadBankData(doc, aux, m_docColumns.Str(doc, kCustomerKey));
    SetStored(order, THeadField::Company, &TStoredHead::Company, head.Company);
}

void TSalesDocumentAssembler::DecideShipCountries(TSQLCont& doc, TSalesDocumentHead& head)
{
    const QString& version = m_reader.WawiInfo().VersionKey;
    const TEditionSwitches edition = Edition();
    const RAdrContent& delivery = head.Delivery;
    const RAdrContent& invoice = head.Invoice;
    if (!delivery.ISO.isEmpty() && delivery.ISO.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
        head.ShipTo = delivery.ISO;
    else if (!invoice.ISO.isEmpty())
        head.ShipTo = invoice.ISO;
    else if (head.Customer.ISO.isEmpty())
        head.ShipTo = QStringLiteral("DE");
    else {
        try {
            head.ShipTo = m_docColumns.Str(doc, kDeliveryISO);
        } catch (const ESQLContError&) {
            head.ShipTo.clear();
        }
    }

    // The ship-from country is known to the ERP from this version on; it matters
    // only to the editions that classify by it.
    if (!TCOMJTL::VersionAtLeast(version, kERPVersionShipFromCountry) || !(edition.VATService || edition.Warehouse))
        return;
    head.ShipFrom = m_docColumns.Str(doc, kShipFromISO);
    if (TCOMJTL::VersionAtLeast(version, kERPVersionSellerVatId))
        CorrectShipFromBySellerVatId(doc, head);
    SetStored(m_reader.m_doc.Stored.Head, THeadField::VatSource, &TStoredHead::VatSource, head.ShipFrom);
    SetStored(m_reader.m_doc.Stored.Head, THeadField::SellerVatId, &TStoredHead::SellerVatId,
              m_docColumns.Str(doc, kSellerVatId));
}

void TSalesDocumentAssembler::CorrectShipFromBySellerVatId(TSQLCont& doc, TSalesDocumentHead& head)
{
    // The seller's VAT id printed on the invoice tells from which country a
    // warehouse abroad shipped when the ERP's ship-from country says otherwise.
    const QString sellerVat = m_docColumns.Str(doc, kCountryVatId).trimmed();
    if (sellerVat.isEmpty())
        return;
    // The id's first two characters in upper case. Mostly they are ASCII and
    // name the ship-from country: then they are compared where they lie, without
    // a text made of them.
    char16_t ascii[2] = {};
    QString madeCode;
    QStringView code;
    if (sellerVat.size() >= 2 && sellerVat.at(0).unicode() < 0x80 && sellerVat.at(1).unicode() < 0x80) {
        for (int i = 0; i < 2; ++i) {
            const char16_t c = sellerVat.at(i).unicode();
            ascii[i] = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
        }
        code = QStringView(ascii, 2);
    } else {
        madeCode = sellerVat.left(2).toUpper();
        code = madeCode;
    }
    static const QStringList listed = {QStringLiteral("UK"), QStringLiteral("FR"), QStringLiteral("ES"),
                                       QStringLiteral("IT"), QStringLiteral("PL"), QStringLiteral("CZ")};
    if (code == head.ShipFrom || code == head.ShipTo || code.isEmpty() || code.at(0) < QLatin1Char('A')
        || code.at(0) > QLatin1Char('Z') || !listed.contains(code) || sellerVat == m_reader.WawiInfo().CompanyVATID)
        return;
    const bool correct = JTL().Order.CorrectionOfShipCountry;
    m_reader.Checks().CheckSellerVatId(sellerVat, head.ShipFrom, code.toString(), correct);
    if (correct)
        head.ShipFrom = code.toString();
}

void TSalesDocumentAssembler::DecideTaxTarget(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head, const TEUCheck& euCheck)
{
    TStoredHead& order = m_reader.m_doc.Stored.Head;
    const TGloJTL& jtl = JTL();
    const TEditionSwitches edition = Edition();
    const RAdrContent& delivery = head.Delivery;
    const QString& shipFrom = head.ShipFrom;
    const QString& shipTo = head.ShipTo;
    const QString& vatId = head.VatId;

    // The own VAT id of the sale.
    head.CompanyKey = m_docColumns.Str(doc, kCompanyKey);
    const TEUCountrys* countries = m_reader.Countries();
    const QString homeISO = m_reader.HomeISO();
    const bool shipFromEU = !shipFrom.isEmpty() && euCheck.IsEUMember(shipFrom, head.InvoiceDate);
    if (shipTo == QLatin1String("GB"))
        SetStored(order, THeadField::SourceVatId, &TStoredHead::SourceVatId,
                  CachedVATIDfromISO(QStringLiteral("GB"), head.CompanyKey));
    else if (!shipFrom.isEmpty() && shipFrom != homeISO
             && (shipFrom != shipTo || (countries && countries->IsEUCountryOnDate(shipFrom, head.InvoiceDate, false))))
        SetStored(order, THeadField::SourceVatId, &TStoredHead::SourceVatId,
                  CachedVATIDfromISO(shipFrom, head.CompanyKey));

    // The target country; Helgoland is a third country for VAT when the client says so.
    QString& ustTarget = head.UstTarget;
    const TGloDATEV* datev = Settings().DATEV;
    const bool helgoland = datev && datev->HelgolandAsThirdCountry;
    if (helgoland && delivery.ISO == QLatin1String("DE") && (shipFromEU || shipFrom == homeISO)
        && delivery.PLZ == QLatin1String("27498"))
        ustTarget = QStringLiteral("HLG");
    else
        ustTarget = !delivery.ISO.isEmpty() ? delivery.ISO : head.Invoice.ISO;
    m_reader.Checks().CheckTargetCountry(ustTarget, vatId);
    SetStored(order, THeadField::VatTarget, &TStoredHead::VatTarget, ustTarget);
    SetStored(order, THeadField::InvoiceCountry, &TStoredHead::InvoiceCountry, head.Invoice.ISO);

    head.HasVatId = m_reader.Checks().DecideHasVatId(
        head, [this, &doc] { return RoundEven(m_docColumns.Float(doc, kTaxValue) * 100.0); },
        [this, &head] { return m_reader.Positions().CountTaxedPositions(head.Prefix, head.PosID); });
    SetStored(order, THeadField::HasVatId, &TStoredHead::HasVatId, head.HasVatId);

    QString& taxTarget = head.TaxTarget;
    if (countries)
        countries->GetTaxTarget(taxTarget, head.HasVatId, edition.VATService, shipTo, shipFrom,
                                shipFromEU || shipFrom == homeISO, delivery.PLZ, head.InvoiceDate, false, Settings());
    else
        taxTarget = shipTo;
    if (datev && datev->Sales.UseTaxableIn && jtl.OrderLedger != 0
        && m_reader.TaxLedgerMapping) {
        QString found;
        m_reader.TaxLedgerMapping->FindTaxCountry(found, euCheck, shipFrom, shipTo, head.Currency, head.InvoiceDate,
                                         head.HasVatId, delivery.PLZ, taxTarget, Settings());
        taxTarget = found;
    }

    head.TaxZone = CachedSteuerzone(aux, shipFrom, shipTo, head.CompanyKey);
    SetStored(order, THeadField::Country, &TStoredHead::Country, shipTo);
    SetStored(order, THeadField::TaxZone, &TStoredHead::TaxZone, head.TaxZone);
    SetStored(order, THeadField::CompanyKey, &TStoredHead::CompanyKey, head.CompanyKey);
    SetStored(order, THeadField::TaxTarget, &TStoredHead::TaxTarget, taxTarget);
    SetStored(order, THeadField::BookingTaxTarget, &TStoredHead::BookingTaxTarget,
              edition.Sage ? QStringLiteral("DE") : taxTarget);
    SetStored(order, THeadField::Discount, &TStoredHead::Discount, head.Discount);
    SetStored(order, THeadField::PaymentTerms, &TStoredHead::PaymentTerms, head.Terms);
}

TOrderHeadData TSalesDocumentAssembler::PositionHead(TSQLCont& doc, TSalesDocumentHead& head)
{
    if (head.Delivery.ISO.isEmpty())
        head.Delivery.ISO = head.Invoice.ISO;
    TOrderHeadData data;
    data.TaxTarget = head.TaxTarget;
    data.HasVATID = head.HasVatId;
    data.DeliveryCountry = head.Delivery.ISO;
    data.ShipFromCountry = head.ShipFrom;
    data.TaxZone = head.TaxZone;
    data.DepositDocument = head.Deposit;
    // The account as text serves the deposit rows alone: made only for a deposit document.
    if (head.Deposit)
        data.DebtorAccount = QString::number(head.DebtorAccount);
    data.Prefix = head.Prefix;
    data.OID = head.OID;
    data.PosID = head.PosID;
    data.CompanyKey = head.CompanyKey;
    data.Sign = head.Sign;
    if (!JTL().Order.IgnoreVoucher) {
        // NULL and a text that is no number give 0, as the default.
        bool ok = false;
        data.VoucherAmount = m_docColumns.Number(doc, kVoucher, &ok);
    }
    data.OrderLedger = head.OrderLedger;
    data.PlatformKey = head.PlatformKey;
    data.PlatformId = head.PlatformId;
    data.CustomerGroup = head.CustomerGroup;
    data.Currency = head.Currency;
    data.InvoiceDate = head.InvoiceDate;
    data.ShipDate = head.ShipDate;
    return data;
}

bool TSalesDocumentAssembler::FinishDocument(TSalesDocumentHead& head, const TPositionResult& positions)
{
    TStoredHead& order = m_reader.m_doc.Stored.Head;
    const TGloJTL& jtl = JTL();
    const TEditionSwitches edition = Edition();
    if (!edition.Sage && !edition.BMD) {
        const int sep = Settings().DATEV ? Settings().DATEV->SepBookingStacks : 0;
        if (sep == SeparatelyWithDate) {
            QString note;
            int rateKind = positions.VatCutClass;
            CheckVatCutServiceDate(head.TaxTarget, head.UstTarget, rateKind, note, head.MonthIndex);
            SetStored(order, THeadField::VatNote, &TStoredHead::VatNote, note);
        } else if (sep == ForcePerformanceDate && head.ShipDate.isValid()) {
            head.MonthIndex = MonthIndex(head.ShipDate);
        }
    }
    if (positions.VatIdAside)
        SetStored(order, THeadField::HasVatId, &TStoredHead::HasVatId, false);

    // The positions' total and the ERP's amount are compared in cents.
    qint64 totalCents = positions.Total;
    qint64 erpCents = head.ERPAmount;
    if (m_reader.m_precision >= 3) {
        const qint64 divisor = PowerOfTen(m_reader.m_precision - 2);
        totalCents = RoundDiv(totalCents, divisor);
        erpCents = RoundDiv(erpCents, divisor);
    }
    // Online accounting takes the customer's post code where the invoice has none.
    if (edition.OnlineAccounting && head.Invoice.PLZ.isEmpty())
        head.Invoice.PLZ = head.Customer.PLZ;
    TSalesChecks& checks = m_reader.Checks();
    checks.CheckPositions(positions, totalCents, erpCents, head.Invoice.PLZ);

    SetStored(order, THeadField::Amount, &TStoredHead::Amount, double(totalCents) / 100.0);
    const bool statementFailed = m_reader.ReadFailures() > m_reader.m_doc.FailuresBefore;
    checks.CheckDocumentValues(statementFailed, statementFailed ? m_reader.m_gate->Label() : QString());
    // Every document read is counted with its issues, also one that is dropped
    // next: the counts show that more was read than kept.
    if (head.Kind == TDocumentKind::Invoice)
        ++m_reader.m_result.Invoices;
    else
        ++m_reader.m_result.CreditNotes;
    const TIssueLevel level = TSalesChecks::IssueLevelOf(order);
    if (level == TIssueLevel::Error)
        ++m_reader.m_result.Errors;
    else if (level == TIssueLevel::Warning)
        ++m_reader.m_result.Warnings;
    // A document whose positions could not be read is kept with its error, never dropped as one without positions.
    const bool post = !(jtl.IgnoreDocsWithoutPos && positions.Count == 0 && !positions.ReadFailed);
    if (post) {
        // The months of the read grow only with documents that are stored.
        m_reader.m_result.AddMonth(head.MonthIndex);
        SetStored(order, THeadField::MonthIndex, &TStoredHead::MonthIndex, head.MonthIndex);
    } else {
        ++m_reader.m_result.Dropped;
        const QString number = head.RechNo.isEmpty() ? head.VoucherId : head.RechNo;
        WriteLog(QStringLiteral("Beleg %1 (%2) ohne Positionen wird nicht übernommen").arg(number, head.OID));
    }
    EndDocument(post);
    return post;
}
