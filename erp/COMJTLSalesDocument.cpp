// Per-document processing of the sales read: the head of one document as the store keeps it,
// its issues and checks, and its addresses, bank accounts and order attributes.
#include "erp/COMJTLSales.h"
#include "erp/COMJTLSalesCommon.h"

#include "erp/OrderTables.h"
#include "erp/StoreWriter.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/COMObj.h"
#include "settings/AbrechZeitraum.h"
#include "base/Formats.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedgerMapping.h"
#include "taxrules/VATCut.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using namespace SalesCommon;

// Separator between the issues in a head's issue text: AddIssue joins a new issue to the old ones
// with it, and CutIssueText cuts at its last occurrence, so a shortened text ends on a whole
// issue.
const QString kCR = QStringLiteral("\r");

// The store's length of the issue text.
constexpr int kIssueTextLength = 2000;

// The issue level of a document's head; the one place that sets it.
TIssueLevel IssueLevelOf(const TStoredHead& head)
{
    // Reads the level straight from the head; FinishDocument counts errors and warnings by what
    // this returns once all checks have run.
    return head.IssueLevel;
}

// Writes the level through SetStored with its field, in the same way every other head field here
// is written; AddIssue and WriteDocumentFields only ever pass a level higher than the current one.
void SetIssueLevel(TStoredHead& head, TIssueLevel level)
{
    SetStored(head, THeadField::IssueLevel, &TStoredHead::IssueLevel, level);
}

// A text field of a record that the store keeps up to its column's length.
template <typename TField>
struct TTextColumn
{
    // The field enumerator; StoredColumn gives its member pointer and StoredColumnName its column
    // name.
    TField Field;
    // The column's length in characters, taken from the layout's definition; only positive lengths
    // get an entry.
    int Size;
    // A descriptive text is cut to the column; any other is an error when too long.
    bool Descriptive;
};

// The text fields of a record whose column in the layout has a length (the
// issue text is cut on its own), found once through the mapping's column names.
template <typename TRecord, typename TField>
const QVector<TTextColumn<TField>>& TextColumns(const TTableFieldDefs& layout)
{
    // Built on the first call only, with the layout passed then, and kept in a static local; later
    // calls get the same list whatever layout they pass. Each record and field pair is its own
    // template instance, so heads, addresses and positions each get their own list.
    static const QVector<TTextColumn<TField>> columns = [&layout] {
        QVector<TTextColumn<TField>> made;
        // The table's name comes from a default-constructed field. Together with the column name
        // it asks IsDescriptiveText whether a text in this column may be cut.
        const QString table = QString::fromLatin1(StoredTable(TField()));
        // Walks the enumerators from 0 up to, but not including, Count.
        for (int i = 0; i < int(TField::Count); ++i) {
            const TField field = TField(i);
            // Compiled only for head fields. The issue text is left out because EndDocument cuts
            // it with CutIssueText at the end of a whole issue, not at the column's length.
            if constexpr (std::is_same_v<TField, THeadField>)
                if (field == THeadField::IssueText)
                    continue;
            // Only fields whose member is a QString member pointer are text; numbers, dates and
            // flags are skipped here, and CheckDocumentValues later relies on this when it reads
            // the member with std::get.
            if (!std::holds_alternative<QString TRecord::*>(StoredColumn(field).Member))
                continue;
            const QString& name = StoredColumnName(field);
            // The first layout entry whose name matches without regard to case ends the search,
            // whether or not it adds a column.
            for (const RTableFieldDef& def : layout) {
                if (def.Name.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                // A column that is not a string, or has no positive size, gets no entry, so its
                // texts are never checked for length.
                if (def.FieldType == TDBFieldType::ftString && def.Size > 0)
                    made.append({field, int(def.Size), IsDescriptiveText(table, name)});
                break;
            }
        }
        return made;
    }();
    return columns;
}

// True only when the settings object, its flags and the Blind flag are all present and set.
// WriteAddresses then replaces names, street and city with texts built from the document's OID.
bool BlindOn()
{
    return GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Blind;
}

// "N" for a null column, the text otherwise.
QString Str(TSQLCont& q, const QString& name)
{
    return q.FieldAsString(name);
}

// Accepts only ASCII 0 to 9. QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

qint64 TCOMJTLSales::RoundDiv(qint64 value, qint64 divisor)
{
    // A zero or negative divisor returns the value as it is, so there is never a division by zero.
    if (divisor <= 0)
        return value;
    const bool negative = value < 0;
    // The sign is split off and the division runs on the unsigned magnitude, so the rounding below
    // treats positive and negative values alike.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    quint64 quotient = magnitude / quint64(divisor);
    const quint64 remainder = magnitude % quint64(divisor);
    // Half away from zero; for the powers of ten the read divides by this is
    // "remainder at least half the divisor", and a divisor of 1 changes nothing.
    if (remainder != 0 && 2 * remainder >= quint64(divisor))
        ++quotient;
    // Example with divisor 100: -12345 gives magnitude 12345, quotient 123 and remainder 45; 90 is
    // less than 100, so the result is -123. For -12350 the remainder is 50 and 100 >= 100, so the
    // result is -124.
    return negative ? -qint64(quotient) : qint64(quotient);
}

// Order numbers come back unchanged unless the rules are also set for them. Otherwise the steps
// run in this order: cut at the start position, then KeepDigits, then cut to the maximum length.
QString TCOMJTLSales::CutDocumentNumber(const QString& text, bool isOrderNumber) const
{
    const TGloJTL& jtl = JTL();
    QString result = text;
    if (isOrderNumber && !jtl.Numbers.RulesAlsoForOrderNo)
        return result;
    // BillNoFromPos counts from 1, and mid takes at most 100 characters from there. Example:
    // "AB-77-0042" with position 4 gives "77-0042". With MaxInvoiceLength 5 and no digit filter,
    // the result is "77-00".
    if (jtl.Numbers.BillNoFromPos > 0)
        result = result.mid(jtl.Numbers.BillNoFromPos - 1, 100);
    if (jtl.Numbers.OnlyNumInOrderNo)
        result = KeepDigits(result, false);
    if (jtl.Numbers.MaxInvoiceLength > 0)
        result = result.left(jtl.Numbers.MaxInvoiceLength);
    return result;
}

// Follows the same start-position and KeepDigits steps as CutDocumentNumber, from the
// customer-number settings, but has no length cap and applies to every customer number.
QString TCOMJTLSales::CutCustomerNumber(const QString& text) const
{
    const TGloJTL& jtl = JTL();
    QString result = text;
    if (jtl.CustNoFromPos > 0)
        result = result.mid(jtl.CustNoFromPos - 1, 100);
    if (jtl.OnlyNumInCust)
        result = KeepDigits(result, false);
    return result;
}

// Takes the context's country tables first and the default ones second. The default ones exist
// only after Countries() has made them; without either, or with an empty OwnISO, the result is
// "DE".
QString TCOMJTLSales::HomeISO() const
{
    const TEUCountrys* countries = Context().EUCountries;
    if (!countries)
        countries = m_defaultCountries.get();
    if (countries && !countries->OwnISO.isEmpty())
        return countries->OwnISO;
    return QStringLiteral("DE");
}

// The context's tables win. Otherwise default tables are made on the first call and kept for the
// life of the reader, so later calls and HomeISO use the same object.
const TEUCountrys* TCOMJTLSales::Countries()
{
    if (TEUCountrys* countries = Context().EUCountries)
        return countries;
    if (!m_defaultCountries) {
        m_defaultCountries = std::make_unique<TEUCountrys>();
        // Ensures the home country first and then runs the EU check on the tables. An OwnISO that
        // is still empty afterwards is set to "DE", so HomeISO and this method agree.
        m_defaultCountries->EnsureHomeCountry();
        m_defaultCountries->CheckEUCountries();
        if (m_defaultCountries->OwnISO.isEmpty())
            m_defaultCountries->OwnISO = QStringLiteral("DE");
    }
    return m_defaultCountries.get();
}

// Probes a column once per container label and name, and caches the answer. A container reused
// under the same label gets the first answer even if its statement changed.
bool TCOMJTLSales::HasColumn(TSQLCont& cont, const QString& name)
{
    // The '/' between the label and the name keeps distinct label and name pairs from forming the
    // same key.
    const QString key = cont.Label() + QLatin1Char('/') + name;
    auto it = m_columnCache.constFind(key);
    if (it != m_columnCache.constEnd())
        return it.value();
    // The probe counts as a miss only when FieldIsNull throws ESQLContError; any other exception
    // leaves this method uncaught.
    bool has = true;
    try {
        cont.FieldIsNull(name);
    } catch (const ESQLContError&) {
        has = false;
    }
    m_columnCache.insert(key, has);
    return has;
}

// Caches the result by country and company key, including an empty one, so a look-up that found
// nothing is not repeated during the reader's life.
QString TCOMJTLSales::CachedVATIDfromISO(const QString& iso, const QString& companyKey)
{
    const QString key = iso + QLatin1Char('|') + companyKey;
    auto it = m_vatIdCache.constFind(key);
    if (it != m_vatIdCache.constEnd())
        return it.value();
    QString vatId;
    // In a read on the look-up connection; outside one on a connection of its own.
    std::unique_ptr<TSQLCont> cont;
    // A set m_auxCont is what marks a running read here. Only then is a container made on the
    // look-up connection; otherwise GetVATIDfromISO gets null.
    if (m_auxCont) {
        cont = std::make_unique<TSQLCont>(ConnectionParams(), QStringLiteral("GetVATIDfromISO"), true, true);
        cont->SetMessageWindow(Tell);
        UseLookupConnection(*cont);
    }
    GetVATIDfromISO(vatId, iso, companyKey, cont.get());
    m_vatIdCache.insert(key, vatId);
    return vatId;
}

// Caches the zone by ship-from, ship-to and company key, so documents with the same route ask the
// ERP once. The auxiliary container is used only on a miss.
qint32 TCOMJTLSales::CachedSteuerzone(TSQLCont& aux, const QString& shipFrom, const QString& shipTo,
                                      const QString& companyKey)
{
    const QString key = shipFrom + QLatin1Char('|') + shipTo + QLatin1Char('|') + companyKey;
    auto it = m_zoneCache.constFind(key);
    if (it != m_zoneCache.constEnd())
        return it.value();
    const qint32 zone = GetSteuerzone(&aux, shipFrom, shipTo, companyKey);
    m_zoneCache.insert(key, zone);
    return zone;
}

// ---------------------------------------------------------------------------
// The document and its issues

void TCOMJTLSales::BeginDocument(const QString& oid)
{
    // Starts from a fresh document, so addresses and positions left from a document that was never
    // ended are dropped.
    m_doc = TSalesDocument();
    m_doc.Active = true;
    // Takes a snapshot of the read's failed statements, so CheckDocumentValues can tell whether a
    // statement failed while this document was being read.
    m_doc.FailuresBefore = ReadFailures();
    // The head starts with every field empty through EmptyStored; the setters below and later
    // steps fill only what they know.
    m_doc.Stored.Head = EmptyStored<TStoredHead>();
    SetStored(m_doc.Stored.Head, THeadField::OID, &TStoredHead::OID, oid);
    SetIssueLevel(m_doc.Stored.Head, TIssueLevel::None);
}

// Clears m_lastPosted first, so an inactive document, a document that is not posted and a missing
// store all report "not posted".
void TCOMJTLSales::EndDocument(bool post)
{
    m_lastPosted = false;
    // A second call for the same document returns here, because Active was cleared by the first.
    if (!m_doc.Active)
        return;
    m_doc.Active = false;
    if (!post)
        return;
    TOrderTables* store = Store();
    // Without a store the document is dropped, although Active is already cleared.
    if (!store)
        return;
    TStoredHead& order = m_doc.Stored.Head;
    // Cuts the issue text at a whole issue when possible (see CutIssueText); the text-column check
    // leaves this field out.
    if (order.IssueText.size() > kIssueTextLength)
        order.IssueText = CutIssueText(order.IssueText, kIssueTextLength);
    // A copy of the head is kept before the stored records are moved away below.
    m_lastHead = order;
    // The stored records and the head times are moved into the write unit, which leaves m_doc's
    // records in a moved-from state; the reset that follows gives a defined empty document.
    TStoreDocument rows{std::move(m_doc.Stored), m_doc.HeadTimes};
    // The document moved out is not to be filled again: the next one starts empty.
    m_doc = TSalesDocument();
    // During a read the store is written beside it; a single document at once.
    if (m_storeWriter)
        m_storeWriter->Post(std::move(rows));
    else
        WriteStoreDocument(*store, rows);
    // Set only after the document has been handed to the writer or written.
    m_lastPosted = true;
}

// Runs once per document from FinishDocument, after all other issues are in, so its errors count
// toward the document's level.
void TCOMJTLSales::CheckDocumentValues()
{
    // More failed statements than at BeginDocument means a statement failed during this document;
    // the issue names the label of the running read's failure gate.
    if (ReadFailures() > m_doc.FailuresBefore)
        AddIssue(QStringLiteral("Der Beleg wurde nicht vollständig gelesen: %1").arg(m_gate->Label()), TIssueLevel::Error);
    // The store keeps a text up to its column's length. A longer descriptive text
    // (a name, an article or booking text, an address line) is cut to the column
    // and the cut is logged; any other text (numbers, keys, codes, VAT ids) would
    // become another value when cut, so it makes the document an error naming it.
    const QString document = m_doc.Stored.Head.OID;
    // A generic lambda over the three record types. The caption names the record kind in the log
    // and in issues ("Beleg", "Adresse", "Position").
    auto check = [this, &document](auto& record, const auto& textColumns, const QString& caption) {
        using TRecord = std::remove_reference_t<decltype(record)>;
        struct TTooLong {
            QString Name;
            QString* Text;
            int Size;
            bool Descriptive;
        };
        QList<TTooLong> tooLong;
        // Null fields are not checked; a null text cannot be too long.
        for (const auto& column : textColumns) {
            if (record.IsNull(column.Field))
                continue;
            // A reference into the record through its member pointer, so a cut below writes back
            // into the stored record.
            QString& text = record.*std::get<QString TRecord::*>(StoredColumn(column.Field).Member);
            if (text.size() > column.Size)
                tooLong.append({StoredColumnName(column.Field), &text, column.Size, column.Descriptive});
        }
        // Named in the order of the column names.
        std::sort(tooLong.begin(), tooLong.end(), [](const TTooLong& a, const TTooLong& b) { return a.Name < b.Name; });
        for (const TTooLong& field : std::as_const(tooLong)) {
            // The original text is copied before any cut, so the log line can show both the new
            // length and the old text.
            const QString text = *field.Text;
            if (field.Descriptive) {
                *field.Text = CutToColumn(text, field.Size).toString();
                // Example: a 60-character name in a 50-character column is cut to 50, and the log
                // names the document, the record kind and the column, with 50 and 60.
                WriteLog(QStringLiteral("Beleg %1: %2.%3 auf %4 Zeichen gekürzt (%5 Zeichen): \"%6\"")
                             .arg(document, caption, field.Name)
                             .arg(field.Text->size())
                             .arg(text.size())
                             .arg(text));
                continue;
            }
            // Example: a 25-character VAT id in a 20-character column gives the error "… ist zu
            // lang (25 Zeichen, höchstens 20)" and stays uncut.
            AddIssue(QStringLiteral("%1.%2 ist zu lang (%3 Zeichen, höchstens %4): \"%5\"")
                         .arg(caption, field.Name)
                         .arg(text.size())
                         .arg(field.Size)
                         .arg(text),
                     TIssueLevel::Error);
        }
    };
    // Heads, addresses and positions are checked against their own layouts; because TextColumns is
    // static, the first call's layout stays fixed for the whole run.
    check(m_doc.Stored.Head, TextColumns<TStoredHead, THeadField>(OrderFieldDefs()), QStringLiteral("Beleg"));
    for (TStoredAddress& address : m_doc.Stored.Addresses)
        check(address, TextColumns<TStoredAddress, TAddressField>(AddressFieldDefs()), QStringLiteral("Adresse"));
    for (TStoredPosition& position : m_doc.Stored.Positions)
        check(position, TextColumns<TStoredPosition, TPositionField>(ProductFieldDefs()), QStringLiteral("Position"));
}

// Returns the number when the field parses. Non-numeric source text gives an error naming it. A
// null field gives an error only when required. Every failure yields 0.0.
double TCOMJTLSales::Number(TSQLCont& cont, const QString& field, const QString& caption, bool required)
{
    bool ok = false;
    const double value = cont.FieldAsNumber(field, &ok);
    if (ok)
        return value;
    // A null source text means the field is NULL, which is only an error when required; the head
    // amount is read with required false, so a NULL amount becomes 0 without an issue.
    const QString text = cont.FieldSourceText(field);
    if (!text.isNull())
        AddIssue(QStringLiteral("%1 ist keine Zahl (%2: \"%3\")").arg(caption, field, text), TIssueLevel::Error);
    else if (required)
        AddIssue(QStringLiteral("%1 fehlt (%2 ist NULL)").arg(caption, field), TIssueLevel::Error);
    return 0.0;
}

// A text that fits is returned as it is.
QString TCOMJTLSales::CutIssueText(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // After the last whole issue that fits.
    const qsizetype cr = text.lastIndexOf(QLatin1Char('\r'), maxLength);
    // lastIndexOf searches backward from index maxLength, so a CR exactly at the limit counts, and
    // left(cr) keeps cr characters. Example: limit 10 and "abc\rdefghij\rk" (13 characters) find
    // the CR at 3 and give "abc". A CR only at index 0 falls through to the character cut.
    if (cr > 0)
        return text.left(cr);
    // One issue longer than the column: at the last whole character.
    qsizetype n = maxLength;
    // When the cut would split a surrogate pair, one more character goes, so no lone high
    // surrogate is left at the end.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Empty texts are ignored.
void TCOMJTLSales::AddIssue(const QString& text, TIssueLevel level)
{
    if (text.isEmpty())
        return;
    TStoredHead& order = m_doc.Stored.Head;
    const QString current = order.IssueText;
    // A text that already occurs anywhere in the issue text, even as part of a longer issue, is
    // not added again, and the method returns before the level is looked at, so the level stays as
    // it is even when the new one is higher.
    if (!current.isEmpty() && current.contains(text))
        return;
    // The first issue stands alone; later ones follow a CR.
    SetStored(order, THeadField::IssueText, &TStoredHead::IssueText, current.isEmpty() ? text : current + kCR + text);
    // The level only rises, by the enum's numeric order, and is never lowered by a milder issue.
    if (int(IssueLevelOf(order)) < int(level))
        SetIssueLevel(order, level);
}

// Only ids longer than two characters are checked. The country is the invoice's, or the delivery's
// when the invoice has none.
QString TCOMJTLSales::CheckVatId(const QString& vatId, const QString& invoiceCountry, const QString& deliveryCountry)
{
    QString result = vatId;
    const QString country = invoiceCountry.isEmpty() ? deliveryCountry : invoiceCountry;
    if (vatId.size() <= 2)
        return result;
    const QString error = QStringLiteral("Die UstID %1 ist nicht korrekt").arg(vatId);
    bool complete = false;
    // The first two characters choose the case. Both digits: IT or another country. Letter then
    // digit: ES or another country. Digit then letter, or two letters: nothing is done and the id
    // comes back as it was.
    const bool d0 = IsDigit(vatId.at(0));
    const bool d1 = IsDigit(vatId.at(1));
    if (d0 && d1) {
        if (country.isEmpty()) {
            AddIssue(error, TIssueLevel::Error);
        } else if (country == QLatin1String("IT")) {
            static const QRegularExpression numberChars(QStringLiteral("^[0-9,.\\-]+$"));
            static const QRegularExpression date(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
            // For IT an id made only of digits, commas, dots and hyphens, and not in dd.mm.yyyy
            // form, counts as a bare number; any id of 11 characters is accepted too.
            const bool numeric = numberChars.match(vatId).hasMatch() && !date.match(vatId).hasMatch();
            if (numeric || vatId.size() == 11)
                complete = true;
            else
                AddIssue(error, TIssueLevel::Error);
        } else {
            complete = true;
        }
    } else if (!d0 && d1) {
        if (country.isEmpty())
            AddIssue(error, TIssueLevel::Error);
        else if (country == QLatin1String("ES")) {
            // For ES the id must be exactly 9 characters, such as "X1234567Z".
            if (vatId.size() == 9)
                complete = true;
            else
                AddIssue(error, TIssueLevel::Error);
        } else {
            complete = true;
        }
    }
    // A completed id gets the country in front. Example: "123456789" with delivery country AT
    // becomes "AT123456789", with a warning that shows both.
    if (complete) {
        result = country + vatId.trimmed();
        AddIssue(QStringLiteral("Die UStID %1 wurde ergänzt: %2").arg(vatId, result), TIssueLevel::Warning);
    }
    return result;
}

// Compares cents, converted by FinishDocument. A zero ERP amount with a negative computed total
// gives no issue.
void TCOMJTLSales::CheckAmount(qint64 computed, qint64 erp)
{
    if (erp == 0 && computed < 0)
        return;
    // Absolute difference without overflow-prone subtraction of a larger value.
    const qint64 difference = computed > erp ? computed - erp : erp - computed;
    if (difference == 0)
        return;
    // Differences of 1 or 2 cents are reported as rounding and larger ones as a mismatch, both as
    // warnings. Example: computed 1002 and ERP 1000 give a difference of 2, a rounding warning,
    // and the ERP amount formatted with two decimals.
    const QString amount = FormatFixedDE(erp, 2, 2, false);
    if (difference <= 2)
        AddIssue(QStringLiteral("Rundungsfehler (JTL:%1)").arg(amount), TIssueLevel::Warning);
    else
        AddIssue(QStringLiteral("Betrag stimmt nicht überein (JTL:%1)").arg(amount), TIssueLevel::Warning);
}

// ---------------------------------------------------------------------------
// Addresses, bank accounts, order attributes

void TCOMJTLSales::WriteAddresses(TSQLCont& source, TSQLCont& docRow, const QString& customerNo, const QString& oid,
                                  const QString& kind, RAdrContent& content)
{
    // The address content is reset, so values from a previous call never survive in it.
    content = RAdrContent();
    // "Rechnung" maps to index 0 and prefix "ar", "Lieferung" to 1 and "al", and any other kind,
    // as passed for "Kunde", to 2 and "cu"; the prefixes match the column aliases of the document
    // and alternative-address statements.
    const int prefixIndex = kind == QLatin1String("Rechnung") ? 0 : kind == QLatin1String("Lieferung") ? 1 : 2;
    const QString prefix = prefixIndex == 0 ? QStringLiteral("ar") : prefixIndex == 1 ? QStringLiteral("al")
                                                                                      : QStringLiteral("cu");
    // The prefixed column names are made once (a read asks for them about fifty times per document).
    auto col = [&](const char* name) -> const QString& {
        // Static per index and keyed by the literal's address. A call site always passes the same
        // literal, so each name is built once per kind and then reused across documents.
        static QHash<const char*, QString> names[3];
        QString& made = names[prefixIndex][name];
        if (made.isNull())
            made = prefix + QLatin1String(name);
        return made;
    };
    TStoredAddress row = EmptyStored<TStoredAddress>();
    SetStored(row, TAddressField::OID, &TStoredAddress::OID, oid);
    // Payment days come only with the customer address, from TermPay; invoice and delivery
    // addresses get 0.
    SetStored(row, TAddressField::PaymentDays, &TStoredAddress::PaymentDays,
              prefix == QLatin1String("cu") ? source.FieldAsInteger(QStringLiteral("TermPay")) : 0);
    SetStored(row, TAddressField::CustomerNo, &TStoredAddress::CustomerNo, customerNo);
    SetStored(row, TAddressField::Kind, &TStoredAddress::Kind, kind);

    // A company field holding only a salutation ("frau" or "herr" in any case) counts as no
    // company, so the person kind and the display name fall back to the person's names.
    QString company = Str(source, col("firma"));
    const QString lowerCompany = company.trimmed().toLower();
    if (lowerCompany == QLatin1String("frau") || lowerCompany == QLatin1String("herr"))
        company.clear();
    const QString firstName = Str(source, col("vorname"));
    const QString lastName = Str(source, col("name"));
    // The country is stored as read, even when blind.
    content.ISO = Str(source, col("iso"));
    SetStored(row, TAddressField::Country, &TStoredAddress::Country, content.ISO);

    // Blind mode replaces the personal data with texts built from the OID. The company placeholder
    // is written only when there is a company, so the person kind still shows "C". Country,
    // country name, VAT id and salutation stay real.
    if (BlindOn()) {
        if (!company.isEmpty())
            SetStored(row, TAddressField::Company, &TStoredAddress::Company, QStringLiteral("Firma ") + oid);
        SetStored(row, TAddressField::FirstName, &TStoredAddress::FirstName, QStringLiteral("VorName ") + oid);
        SetStored(row, TAddressField::LastName, &TStoredAddress::LastName, QStringLiteral("NachName  ") + oid);
        SetStored(row, TAddressField::AddressAddition, &TStoredAddress::AddressAddition, QString());
        SetStored(row, TAddressField::Street, &TStoredAddress::Street, QStringLiteral("Strasse  ") + oid);
        // The placeholder postcode also goes into content.PLZ, which is what later tax decisions
        // and the OnlineAccounting check read.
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
        SetStored(row, TAddressField::AddressAddition, &TStoredAddress::AddressAddition, Str(source, col("zh")));
        SetStored(row, TAddressField::Street, &TStoredAddress::Street, Str(source, col("str")));
        SetStored(row, TAddressField::City, &TStoredAddress::City, Str(source, col("ort")));
        content.PLZ = Str(source, col("plz"));
        SetStored(row, TAddressField::PostCode, &TStoredAddress::PostCode, content.PLZ);
        // Fax and phone come from the document row even when the source is the alternative order
        // row, and the e-mail column has no prefix, so all three kinds take the same address.
        SetStored(row, TAddressField::Fax, &TStoredAddress::Fax, Str(docRow, col("fax")));
        SetStored(row, TAddressField::Phone, &TStoredAddress::Phone, Str(docRow, col("tel")));
        SetStored(row, TAddressField::Mail, &TStoredAddress::Mail, Str(source, QStringLiteral("email")));
    }
    SetStored(row, TAddressField::CountryName, &TStoredAddress::CountryName, Str(source, col("land")));
    // The VAT id is also read from the document row, for the same reason as the alternative
    // statement's own arvat column.
    const QString vat = Str(docRow, col("vat"));
    SetStored(row, TAddressField::VatId, &TStoredAddress::VatId, vat);
    const QString salutation = Str(source, col("anrede"));
    SetStored(row, TAddressField::Salutation, &TStoredAddress::Salutation, salutation);
    // The person kind is "C" with a company. Otherwise the salutation decides: "frau" gives "F",
    // "herr" or "herrn" gives "M", anything else gives "U", compared after trimming and
    // lowercasing.
    QString ptype;
    if (!company.isEmpty())
        ptype = QStringLiteral("C");
    else {
        const QString s = salutation.trimmed().toLower();
        ptype = s == QLatin1String("frau")                                   ? QStringLiteral("F")
                : (s == QLatin1String("herr") || s == QLatin1String("herrn")) ? QStringLiteral("M")
                                                                               : QStringLiteral("U");
    }
    SetStored(row, TAddressField::PersonKind, &TStoredAddress::PersonKind, ptype);

    // A company shorter than 5 characters gets the names appended. Example: "XY" with last name L
    // and first name F gives "XY L F". Without a company the display name is "L F"; a longer
    // company stands alone.
    if (!company.isEmpty() && company.size() < 5)
        content.Firma = (company + QLatin1Char(' ') + lastName + QLatin1Char(' ') + firstName).trimmed();
    else if (company.isEmpty())
        content.Firma = (lastName + QLatin1Char(' ') + firstName).trimmed();
    else
        content.Firma = company;

    // In the OnlineAccounting edition an address without postcode takes the delivery columns from
    // the source row. Street and city are filled only when the city is empty, the city check being
    // made before the postcode is set. content.PLZ keeps the value read before.
    if (Edition().OnlineAccounting && row.PostCode.isEmpty()) {
        if (row.City.isEmpty())
            SetStored(row, TAddressField::Street, &TStoredAddress::Street, Str(source, QStringLiteral("alstr")));
        SetStored(row, TAddressField::PostCode, &TStoredAddress::PostCode, Str(source, QStringLiteral("alplz")));
        if (row.City.isEmpty())
            SetStored(row, TAddressField::City, &TStoredAddress::City, Str(source, QStringLiteral("alort")));
    }
    // The address's VAT id for DecideDocumentVatId.
    content.UstID = vat;
    m_doc.Stored.Addresses.append(std::move(row));
}

// Either the document row carries an account or IBAN, and fills bank 1 alone, or the customer's
// newest two bank rows fill banks 1 and 2. A missing customer key empties bank 2 and leaves bank 1
// unset.
void TCOMJTLSales::ReadBankData(TSQLCont& docRow, TSQLCont& aux, const QString& customerKey)
{
    TStoredHead& order = m_doc.Stored.Head;
    auto fill = [&](int n, TSQLCont* q) {
        // Without a row every value is an empty string, so fill(n, nullptr) writes empty texts
        // rather than leaving the fields null.
        auto value = [&](const char* name) { return q ? q->FieldAsString(QLatin1String(name)) : QString(); };
        if (n == 1) {
            SetStored(order, THeadField::Bank1Account, &TStoredHead::Bank1Account,
                      value("cKontoNr").remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank1Name, &TStoredHead::Bank1Name, value("cBankName"));
            SetStored(order, THeadField::Bank1Code, &TStoredHead::Bank1Code, value("cBLZ").remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank1IBAN, &TStoredHead::Bank1IBAN, value("cIBAN"));
            SetStored(order, THeadField::Bank1BIC, &TStoredHead::Bank1BIC, value("cBIC"));
        } else {
            SetStored(order, THeadField::Bank2Account, &TStoredHead::Bank2Account,
                      value("cKontoNr").remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank2Name, &TStoredHead::Bank2Name, value("cBankName"));
            SetStored(order, THeadField::Bank2Code, &TStoredHead::Bank2Code, value("cBLZ").remove(QLatin1Char(' ')));
            SetStored(order, THeadField::Bank2IBAN, &TStoredHead::Bank2IBAN, value("cIBAN"));
            SetStored(order, THeadField::Bank2BIC, &TStoredHead::Bank2BIC, value("cBIC"));
        }
    };
    // HasColumn makes sure the document statement has the bank columns before they are read; a
    // statement without them goes on to the customer's rows.
    if (HasColumn(docRow, QStringLiteral("cIBAN"))
        && (!docRow.FieldAsString(QStringLiteral("cKontoNr")).isEmpty()
            || !docRow.FieldAsString(QStringLiteral("cIBAN")).isEmpty())) {
        fill(1, &docRow);
        return;
    }
    // Only the digits of the key count. The number is written into the statement as digits, and a
    // key with no positive value skips the query.
    const qint64 key = KeepDigits(customerKey.trimmed(), false).toLongLong();
    if (customerKey.trimmed().isEmpty() || key <= 0) {
        fill(2, nullptr);
        return;
    }
    aux.ClearSQL();
    aux.AddSQL(QStringLiteral("select k.cBankName, k.cBLZ, k.cKontoNr, k.cInhaber, k.cIBAN, k.cBIC from ")
               + ERPTableAlias(TERPTable::Kontodaten, QStringLiteral("k")));
    aux.AddSQL(QStringLiteral("where (k.kKunde = ") + QString::number(key) + QLatin1Char(')'));
    // Newest bank row first, so bank 1 is the most recent and bank 2 the one before.
    aux.AddSQL(QStringLiteral("order by k.kKontoDaten desc"));
    // A failed statement empties both banks.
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

// A short-lived container for each call, on the look-up connection during a read. The attribute
// name is a bound parameter; the order key is a number written in.
bool TCOMJTLSales::CheckOrderAttrib(qint64 orderKey, const QString& attributeName)
{
    TSQLCont cont(ConnectionParams(), QStringLiteral("checkOrderAttrib"), true);
    cont.SetMessageWindow(Tell);
    UseLookupConnection(cont);
    cont.AddSQL(QStringLiteral("select count(*) as anzahl from ")
                + ERPTableAlias(TERPTable::BestellungAttribute, QString()));
    cont.AddSQL(QStringLiteral("where (kBestellung = ") + QString::number(orderKey) + QLatin1Char(')'));
    cont.AddSQL(QStringLiteral("and (cName = :attrname)"));
    cont.AddSQL(QStringLiteral("and (cValue = '1')"));
    cont.SetParamString(QStringLiteral("attrname"), attributeName);
    bool result = false;
    if (cont.Open()) {
        // True only when the statement opened, returned a row and counted at least one attribute
        // with value '1'; any failure gives false.
        result = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) > 0;
        cont.Close();
    }
    cont.Disconnect();
    return result;
}

// Before kERPVersionNewTables an invoice is its own order key. For every other case a statement
// finds the order, and 0 means none was found.
qint64 TCOMJTLSales::DocumentOrderKey(const TSalesDocumentHead& head)
{
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    // Before 1.6 an invoice's key is the key of its order.
    if (!v16 && head.Kind == TDocumentKind::Invoice)
        return head.PosID;
    // From 1.6 on documents have keys of their own: the order is the one of the
    // invoice's positions (for a credit note: of the invoice it credits).
    TSQLCont cont(ConnectionParams(), QStringLiteral("checkOrderAttrib"), true);
    cont.SetMessageWindow(Tell);
    UseLookupConnection(cont);
    const QString key = QString::number(head.PosID);
    // From kERPVersionNewTables on, a credit note joins the credit table to its invoice's
    // positions, and any other kind, cancellations included, is looked up as an invoice by its
    // key. Before that, every kind other than an invoice goes through the credit-note join.
    if (v16) {
        cont.AddSQL(QStringLiteral("select TOP 1 invpos.kAuftrag as kOrder from ")
                    + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("invpos")));
        if (head.Kind == TDocumentKind::CreditNote)
            cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::Gutschrift, QStringLiteral("gu"))
                        + QStringLiteral(" on (gu.kRechnung = invpos.kRechnung) and (gu.kGutschrift = ") + key + QStringLiteral(")"));
        else
            cont.AddSQL(QStringLiteral("where (invpos.kRechnung = ") + key + QLatin1Char(')'));
    } else {
        cont.AddSQL(QStringLiteral("select TOP 1 inv.tBestellung_kBestellung as kOrder from ")
                    + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("inv")));
        cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::Gutschrift, QStringLiteral("gu"))
                    + QStringLiteral(" on (gu.kRechnung = inv.kRechnung) and (gu.kGutschrift = ") + key + QStringLiteral(")"));
    }
    // Stays 0 when the statement fails, returns no row or a NULL order; DecideDocumentVatId treats
    // values not above 0 as no order.
    qint64 orderKey = 0;
    if (cont.Open()) {
        if (!cont.Eof() && !cont.FieldIsNull(QStringLiteral("kOrder")))
            orderKey = cont.FieldAsLargeInt(QStringLiteral("kOrder"));
        cont.Close();
    }
    cont.Disconnect();
    return orderKey;
}

// Builds the statement for marketplace orders' addresses. The column aliases carry the "al"
// (delivery), "ar" (invoice) and "cu" (customer) prefixes that WriteAddresses reads.
QStringList TCOMJTLSales::AlternativeAddressSQL(int batch) const
{
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    QStringList sql;
    sql << QStringLiteral("select")
        << QStringLiteral("al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as "
                          "alvorname, al.cName as alname")
        << QStringLiteral(",al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel "
                          "as altel, al.cFax as alfax")
        << QStringLiteral(",al.cZusatz as alzh, al.cISO as aliso");
    // The delivery VAT id depends on the ERP version: the order's customer VAT id, the delivery
    // address row's id, or an empty text.
    if (v16)
        sql << (VersionAtLeast(kERPVersionOrderCustomerVatId) ? QStringLiteral(",au.cKundeUstId  as alvat")
                                                              : QStringLiteral(",'' as alvat"));
    else if (VersionAtLeast(kERPVersionAddressVatIds))
        sql << QStringLiteral(",(select liadr.cUSTID from ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("liadr"))
                   + QStringLiteral(" where (liadr.kAdresse = au.tAdresse_kAdresse)) as alvat");
    else
        sql << QStringLiteral(",'' as alvat");
    // The debtor number, read later by ReadDebtorAccount from whichever row is the source.
    sql << QStringLiteral(",k.nDebitorennr as debino");
    // Before 1.4 the customer's address is part of the customer row.
    const bool customerAddress = v16 || VersionAtLeast(kERPVersionCustomerAddresses);
    // With separate customer addresses the standard address of type 1 is joined as "ka"; before
    // that the customer row itself carries the address.
    if (customerAddress)
        sql << QStringLiteral(",ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as "
                              "cuvorname, ka.cName as cuname")
            << QStringLiteral(",ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel "
                              "as cutel, ka.cFax as cufax")
            << QStringLiteral(",'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat");
    else
        sql << QStringLiteral(",k.cFirma as cufirma, k.cAnrede as cuanrede, k.cTitel as cutitel, k.cVorname as "
                              "cuvorname, k.cName as cuname")
            << QStringLiteral(",k.cStrasse as custr, k.cPLZ as cuplz, k.cOrt as cuort, k.cLand as culand, "
                              "k.cTel as cutel, k.cFax as cufax")
            << QStringLiteral(",k.cZHaenden as cuzh, k.cISO as cuiso, k.cEMail as email, k.cUSTID as cuvat");
    // custnok is always the customer's own number; custno is the invoice address's number before
    // kERPVersionNewTables.
    sql << QStringLiteral(",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay")
        << (v16 ? QStringLiteral(",k.cKundenNr as custno") : QStringLiteral(",ar.cKundenNr as custno"))
        << QStringLiteral(",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as "
                          "arvorname, ar.cName as arname")
        << QStringLiteral(",ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel "
                          "as artel, ar.cFax as arfax")
        << (v16 ? QStringLiteral(",'' as arzh") : QStringLiteral(",ar.cZHaenden as arzh"))
        << QStringLiteral(",ar.cISO as ariso");
    // The VAT ids of the addresses are taken from the document row in any case.
    sql << (customerAddress ? QStringLiteral(", ka.cUSTID as arvat") : QStringLiteral(", k.cUSTID as arvat"));
    // The column that holds the marketplace order number in either table layout.
    const QString numberColumn = v16 ? QStringLiteral("au.cExterneAuftragsnummer") : QStringLiteral("au.cInetBestellNr");
    // Only batch statements return the number as BatchOrderNo, which ReadAlternativeAddressBatch
    // uses to assign rows to orders.
    if (batch > 0)
        sql << QLatin1Char(',') + numberColumn + QStringLiteral(" as BatchOrderNo");
    // From kERPVersionNewTables on, the order's address table holds both addresses, told apart by
    // nTyp 0 (delivery) and 1 (invoice).
    if (v16) {
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::Auftrag, QStringLiteral("au"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::AuftragAdresse, QStringLiteral("al"))
                   + QStringLiteral(" on (al.kAuftrag = au.kAuftrag) and (al.nTyp = 0)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::AuftragAdresse, QStringLiteral("ar"))
                   + QStringLiteral(" on (ar.kAuftrag = au.kAuftrag) and (ar.nTyp = 1)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
                   + QStringLiteral(" on k.kKunde = au.kKunde+0");
    } else {
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::Bestellung, QStringLiteral("au"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Lieferadresse, QStringLiteral("al"))
                   + QStringLiteral(" on (al.kLieferAdresse = au.kLieferAdresse)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnungsadresse, QStringLiteral("ar"))
                   + QStringLiteral(" on (ar.kRechnungsAdresse = au.kRechnungsAdresse)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
                   + QStringLiteral(" on (k.kKunde = au.tKunde_kKunde)");
    }
    if (customerAddress)
        sql << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("ka"))
                   + QStringLiteral(" on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)");
    // One order number, or a batch of them with the rows by number.
    const QString match = batch > 0 ? QStringLiteral(" in ") + BatchKeyList(QStringLiteral("orderno"), batch)
                                    : QStringLiteral(" = :orderno");
    // In a batch the rows are sorted by number first, so the rows of one order are adjacent and
    // the newest comes first.
    const QString byNumber = batch > 0 ? numberColumn + QStringLiteral(", ") : QString();
    // The filters keep only real orders (nType >= 0, or cType 'B').
    if (v16)
        sql << QStringLiteral("where (au.cExterneAuftragsnummer") + match + QStringLiteral(") and (au.nType >= 0)")
            << QStringLiteral("order by ") + byNumber + QStringLiteral("al.kAuftrag desc");
    else
        sql << QStringLiteral("where (au.cInetBestellNr") + match + QStringLiteral(") and (au.cType = 'B')")
            << QStringLiteral("order by ") + byNumber + QStringLiteral("au.kBestellung desc");
    return sql;
}

// ---------------------------------------------------------------------------
// The header row

qint64 TCOMJTLSales::GetShadowOrder(TSQLCont& doc, TSQLCont& aux, double& elapsed, const TEUCheck& euCheck)
{
    // Timed over all steps, positions included, and added to elapsed even when the document is
    // dropped.
    QElapsedTimer timer;
    timer.start();
    // The rows ahead of this one give the batches of positions and addresses
    // (only while this document is read: the statement is the caller's).
    struct TAheadScope {
        // Clears m_aheadCont on every way out, exceptions included, so no later look-up reads
        // ahead from a statement that may already be gone.
        TSQLCont*& Ahead;
        ~TAheadScope() { Ahead = nullptr; }
    } aheadScope{m_aheadCont};
    m_aheadCont = &doc;
    TSalesDocumentHead head;
    // The order of the steps matters. The kind sets Prefix and Sign, which ReadHeadValues uses for
    // the OID and the amount. ReadHeadValues starts the document, so issues raised before it would
    // be lost. The addresses feed the VAT id and the company name, the numbers feed the document
    // fields, and the ship countries feed the tax target.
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
    // PositionHead may fill the delivery country from the invoice's, which changes head before
    // FinishDocument.
    ProcessDocumentPositions(aux, PositionHead(doc, head), euCheck, positions);
    const bool post = FinishDocument(head, positions);

    // elapsed is counted in days: nanoseconds divided by 86400e9. Example: half a second adds 5e8
    // / 8.64e13, about 5.8e-6.
    elapsed += double(timer.nsecsElapsed()) / 86400e9;
    if (!post)
        return 0;
    qint64 result = positions.Total;
    // Outside EUR, and with a factor other than 0 or 1, the total is divided by the currency
    // factor and rounded to even. Example: 11000 fixed-point units in USD at factor 1.1 give
    // 10000.
    if (head.CurrencyFactor != 1.0 && head.CurrencyFactor != 0.0 && head.Currency != QLatin1String("EUR"))
        result = RoundEven(double(result) / head.CurrencyFactor);
    return result;
}

// BelegTyp "170" is a credit note with prefix G, "171" a cancellation with prefix S. Any other
// value leaves the kind and prefix the head started with.
void TCOMJTLSales::ReadDocumentKind(TSQLCont& doc, TSalesDocumentHead& head)
{
    const QString belegTyp = Str(doc, QStringLiteral("BelegTyp")).trimmed();
    if (belegTyp == QLatin1String("170")) {
        head.Kind = TDocumentKind::CreditNote;
        head.Prefix = QStringLiteral("G");
    } else if (belegTyp == QLatin1String("171")) {
        head.Kind = TDocumentKind::Cancellation;
        head.Prefix = QStringLiteral("S");
    }
    // Every kind other than an invoice gets type "V" and sign -1, and has no payment term.
    if (head.Kind != TDocumentKind::Invoice) {
        head.Type = QStringLiteral("V");
        head.Sign = -1;
    }
    head.PaymentTerm = head.Kind == TDocumentKind::Invoice ? doc.FieldAsInteger(QStringLiteral("Zahlungsziel")) : 0;
}

void TCOMJTLSales::ReadHeadValues(TSQLCont& doc, TSalesDocumentHead& head)
{
    const TGloJTL& jtl = JTL();
    head.OrderLedger = jtl.OrderLedgerFromOrder ? Str(doc, QStringLiteral("OrderLedger")).trimmed() : QString();
    // The prefix keeps a credit note's or cancellation's OID apart from an invoice with the same
    // BillID.
    head.OID = head.Prefix + Str(doc, QStringLiteral("BillID"));
    // The document starts here; AddIssue and SetStored before this line would write into the
    // previous document.
    BeginDocument(head.OID);
    head.PosID = doc.FieldAsLargeInt(QStringLiteral("PosID"));
    SetStored(m_doc.Stored.Head, THeadField::ErpKey, &TStoredHead::ErpKey, head.PosID);

    // CustNoOrg 1 takes the customer's own number. Otherwise the document's number is used,
    // falling back to the customer's when empty; either is then cut by the customer-number rules.
    if (jtl.CustNoOrg == 1)
        head.CustomerNo = Str(doc, QStringLiteral("custnok"));
    else {
        head.CustomerNo = Str(doc, QStringLiteral("custno"));
        if (head.CustomerNo.isEmpty())
            head.CustomerNo = Str(doc, QStringLiteral("custnok"));
    }
    head.CustomerNo = CutCustomerNumber(head.CustomerNo);
    head.Email = Str(doc, QStringLiteral("email"));

    head.Currency = Str(doc, QStringLiteral("Cur"));
    // The symbols $, € and £ map to their codes, and an empty currency is taken as EUR; any other
    // text is kept as read.
    if (head.Currency == QLatin1String("$"))
        head.Currency = QStringLiteral("USD");
    else if (head.Currency == QStringLiteral("€"))
        head.Currency = QStringLiteral("EUR");
    else if (head.Currency == QStringLiteral("£"))
        head.Currency = QStringLiteral("GBP");
    else if (head.Currency.isEmpty())
        head.Currency = QStringLiteral("EUR");

    const QDateTime billDate = doc.FieldAsDateTime(QStringLiteral("BillDate"));
    // The document date is set to midnight, so documents of one day compare equal.
    head.InvoiceDate = billDate.isValid() ? QDateTime(billDate.date(), QTime(0, 0)) : QDateTime();
    if (!billDate.isValid())
        AddIssue(doc.FieldIsNull(QStringLiteral("BillDate"))
                     ? QStringLiteral("Belegdatum fehlt (BillDate ist NULL)")
                     : QStringLiteral("Belegdatum ist kein Datum (BillDate: \"%1\")").arg(Str(doc, QStringLiteral("BillDate"))),
                 TIssueLevel::Error);
    // Without a valid date the month index is 0, and the error issue above marks the document.
    head.MonthIndex = head.InvoiceDate.isValid() ? MonthIndex(head.InvoiceDate) : 0;
    head.PaymentName = Str(doc, QStringLiteral("Payment"));
    if (head.PaymentName.isEmpty())
        head.PaymentName = Str(doc, QStringLiteral("Payment2"));
    head.CurrencyFactor = doc.FieldAsFloat(QStringLiteral("fFaktor"));
    // Fixed-point amount: sign times the ERP value times the factor, rounded to even. Example: a
    // credit note of 12.345 with factor 10000 gives -123450.
    head.ERPAmount = RoundEven(double(head.Sign) * Number(doc, QStringLiteral("gValue"), QStringLiteral("Belegbetrag"), false)
                               * double(m_factor));
    head.PlatformKey = doc.FieldAsInteger(QStringLiteral("nPlatform"));
    head.PlatformId = Str(doc, QStringLiteral("Platform"));
    head.InetOrderNo = Str(doc, QStringLiteral("cInetBestellNr"));
    SetStored(m_doc.Stored.Head, THeadField::InternetOrderNo, &TStoredHead::InternetOrderNo,
              CutDocumentNumber(head.InetOrderNo, true));
}

// The three address kinds are written in this order (Kunde, Rechnung, Lieferung) and appended to
// the document's addresses in that order.
void TCOMJTLSales::WriteDocumentAddresses(TSQLCont& doc, TSalesDocumentHead& head)
{
    const QString& version = WawiInfo().VersionKey;
    TSQLCont* source = &doc;
    // Marketplace orders may carry better addresses on the ERP's order than on the invoice.
    if (IsMarketplaceOrder(head.PlatformId, head.InetOrderNo)
        && (head.Kind == TDocumentKind::Invoice || head.Kind == TDocumentKind::CreditNote)
        && (head.CustomerNo.isEmpty() || TCOMJTL::VersionAtLeast(version, kERPVersionNewTables))) {
        // Set even when no alternative row is found; DecideDocumentVatId then does not fall back
        // to the customer's VAT id under setting 1.
        head.AlternativeTried = true;
        if (TSQLCont* order = AlternativeAddressRow(head.InetOrderNo)) {
            // With an alternative row, the addresses and the customer number come from the order,
            // while fax, phone and VAT ids still come from the document row (see WriteAddresses).
            source = order;
            head.CustomerNo = CutCustomerNumber(Str(*source, QStringLiteral("custnok")));
        }
    }
    WriteAddresses(*source, doc, head.CustomerNo, head.OID, QStringLiteral("Kunde"), head.Customer);
    WriteAddresses(*source, doc, head.CustomerNo, head.OID, QStringLiteral("Rechnung"), head.Invoice);
    WriteAddresses(*source, doc, head.CustomerNo, head.OID, QStringLiteral("Lieferung"), head.Delivery);
}

bool TCOMJTLSales::IsMarketplaceOrder(const QString& platform, const QString& orderNo)
{
    // The platform must begin with "Amazon." (case-sensitive) and the order number must be
    // non-empty.
    return platform.startsWith(QLatin1String("Amazon.")) && !orderNo.isEmpty();
}

namespace {

// An order number as a server compares it by default: without regard to case and trailing blanks.
QString FoldedOrderNo(const QString& number)
{
    // Only trailing blanks are dropped; tabs and leading blanks stay. Example: "Ab-12  " folds to
    // "ab-12".
    qsizetype end = number.size();
    while (end > 0 && number.at(end - 1) == QLatin1Char(' '))
        --end;
    return number.left(end).toCaseFolded();
}

} // namespace

TSQLCont* TCOMJTLSales::AlternativeAddressRow(const QString& orderNo)
{
    // A new batch is read when no batch container exists yet or this number was not part of the
    // last batch; numbers of the last batch that found no row are not read again.
    if (!m_addressCont || !m_addressAsked.contains(orderNo))
        ReadAlternativeAddressBatch(orderNo);
    // The number as the ERP holds it, else as a server compares it by default.
    int row = m_addressRows.value(orderNo, -1);
    // Falls back to the folded form when the ERP stored the number in another case or with
    // trailing blanks.
    if (row < 0)
        row = m_addressRowsFolded.value(FoldedOrderNo(orderNo), -1);
    if (row < 0 || !m_addressSource)
        return nullptr;
    // Positions the container on the kept row, so Str reads this order's columns.
    m_addressSource->ShowKeptRows(row, 1);
    return m_addressSource;
}

QStringList TCOMJTLSales::AddressNumbersAhead(const QString& orderNo)
{
    // This document's number always comes first; on any early exit the list holds it alone.
    QStringList numbers{orderNo};
    if (!m_aheadCont || m_aheadCont->Eof() || m_batchSize <= 1)
        return numbers;
    try {
        const QVector<QVariant> platforms = m_aheadCont->ValuesAhead(QStringLiteral("Platform"), m_batchSize);
        const QVector<QVariant> orders = m_aheadCont->ValuesAhead(QStringLiteral("cInetBestellNr"), m_batchSize);
        QSet<QString> seen{orderNo};
        // Adds distinct marketplace numbers from the rows ahead until the batch is full.
        // NextAddressNumbers must produce the same list for a batch read ahead to be taken.
        for (qsizetype i = 0; i < platforms.size() && i < orders.size() && numbers.size() < m_batchSize; ++i) {
            const QString number = TSQLCont::TextOfValue(orders.at(i));
            if (IsMarketplaceOrder(TSQLCont::TextOfValue(platforms.at(i)), number) && !seen.contains(number)) {
                seen.insert(number);
                numbers << number;
            }
        }
    } catch (const ESQLContError&) {
        // A document statement without these columns: the document's order alone.
    }
    return numbers;
}

// Finds the numbers of the batch after the current one, for reading ahead; an empty list starts
// nothing.
QStringList TCOMJTLSales::NextAddressNumbers()
{
    if (!m_aheadCont || m_aheadCont->Eof() || m_batchSize <= 1)
        return {};
    QVector<QVariant> platforms;
    QVector<QVariant> orders;
    const auto rowsAhead = [&](int count) {
        platforms = m_aheadCont->ValuesAhead(QStringLiteral("Platform"), count);
        orders = m_aheadCont->ValuesAhead(QStringLiteral("cInetBestellNr"), count);
        return qMin(platforms.size(), orders.size());
    };
    const auto marketplace = [&](qsizetype i, QString& number) {
        number = TSQLCont::TextOfValue(orders.at(i));
        return IsMarketplaceOrder(TSQLCont::TextOfValue(platforms.at(i)), number);
    };
    // Marketplace orders may be few: the next one not yet read is looked for
    // within a few batches' rows.
    const int window = 4 * m_batchSize;
    QString number;
    qsizetype first = -1;
    qsizetype rows = 0;
    try {
        rows = rowsAhead(window);
        // Starts at 1 and looks for the first marketplace number not yet asked for within four
        // batches' rows.
        for (qsizetype i = 1; i < rows && first < 0; ++i)
            if (marketplace(i, number) && !m_addressAsked.contains(number))
                first = i;
        if (first < 0)
            return {};
        // Its batch takes the rows from there on, as AddressNumbersAhead will see them.
        if (first + m_batchSize > rows && rows == window)
            rows = rowsAhead(int(first) + m_batchSize);
    } catch (const ESQLContError&) {
        return {};
    }
    QStringList numbers{number};
    QSet<QString> seen{number};
    // Collects from the first row on, within one batch's rows, the same way AddressNumbersAhead
    // will when that document is reached, so the keys match.
    for (qsizetype i = first; i < rows && i < first + m_batchSize && numbers.size() < m_batchSize; ++i) {
        QString other;
        if (marketplace(i, other) && !seen.contains(other)) {
            seen.insert(other);
            numbers << other;
        }
    }
    return numbers;
}

// Binds exactly size parameters, orderno0 to orderno(size-1), padding with the last number.
// Example: [A, B] with size 4 binds A, B, B, B. numbers must hold at least one entry.
void TCOMJTLSales::FillAddressBatch(TSQLCont& cont, const QStringList& sql, const QStringList& numbers, int size)
{
    cont.ClearSQL();
    for (const QString& line : sql)
        cont.AddSQL(line);
    // Always as many numbers as a batch holds (the last one repeated): one text, prepared once.
    for (int i = 0; i < size; ++i)
        cont.SetParamString(QStringLiteral("orderno") + QString::number(i), numbers.at(qMin<qsizetype>(i, numbers.size() - 1)));
}

// The key joins the statement text and the numbers after a unit separator. Example: ["ab", "c"]
// gives "2:ab1:c", which cannot equal the key of ["a", "bc"] ("1:a2:bc").
QString TCOMJTLSales::AddressBatchKey(const QStringList& sql, const QStringList& numbers)
{
    QString key = sql.join(QLatin1Char('\n'));
    key += QLatin1Char('\x1f');
    // Each number with its length: no number can run into the next.
    for (const QString& number : numbers)
        key += QString::number(number.size()) + QLatin1Char(':') + number;
    return key;
}

void TCOMJTLSales::ReadAlternativeAddressBatch(const QString& orderNo)
{
    // The previous batch is forgotten first, so a failed read leaves no rows and
    // AlternativeAddressRow returns null; with nothing marked asked, the next document tries
    // again.
    m_addressAsked.clear();
    m_addressRows.clear();
    m_addressRowsFolded.clear();
    m_addressSource = nullptr;
    MakeBatchReaders(m_addressCont, m_addressAhead, QStringLiteral("GetShadowOrder"));
    // The marketplace orders of the documents ahead, this one first.
    const QStringList numbers = AddressNumbersAhead(orderNo);
    const QStringList sql = AlternativeAddressSQL(m_batchSize);
    // The batch read ahead when it is this one; otherwise the statement runs here.
    TSQLCont* rows = m_addressAhead ? m_addressAhead->Take(AddressBatchKey(sql, numbers)) : nullptr;
    if (!rows) {
        rows = m_addressCont.get();
        FillAddressBatch(*rows, sql, numbers, m_batchSize);
        // A failed statement was told (and ends a running read); the documents keep their own addresses.
        if (!rows->Open() || !rows->KeepAllRows()) {
            rows->Close();
            return;
        }
    }
    // The first row of each number is its order's.
    const QString numberColumn = QStringLiteral("BatchOrderNo");
    // Only the first row of each number is mapped, which by the statement's order is the newest
    // order with that number; the folded map likewise keeps the first.
    for (int row = 0; row < rows->KeptRowCount(); ++row) {
        const QString number = TSQLCont::TextOfValue(rows->KeptValue(row, numberColumn));
        if (!m_addressRows.contains(number))
            m_addressRows.insert(number, row);
        const QString folded = FoldedOrderNo(number);
        if (!m_addressRowsFolded.contains(folded))
            m_addressRowsFolded.insert(folded, row);
    }
    // Every number of the batch counts as asked, also those without a row, so they are not read
    // again while this batch stands.
    for (const QString& number : numbers)
        m_addressAsked.insert(number);
    m_addressSource = rows;
    // The next batch is read while this one's documents are worked through.
    if (m_addressAhead) {
        const QStringList next = NextAddressNumbers();
        if (!next.isEmpty())
            m_addressAhead->Start(AddressBatchKey(sql, next), [sql, next, size = m_batchSize](TSQLCont& cont) {
                FillAddressBatch(cont, sql, next, size);
            });
    }
}

// The delivery address's id comes first. With SourceVATID 0 nothing else is tried. Otherwise the
// invoice's id follows, then the customer's, under setting 2 or under setting 1 when no
// alternative row was tried on an ERP older than kERPVersionCustomerAddresses.
void TCOMJTLSales::DecideDocumentVatId(TSalesDocumentHead& head)
{
    const TGloJTL& jtl = JTL();
    QString vatId = head.Delivery.UstID;
    if (jtl.Order.SourceVATID != 0) {
        if (vatId.isEmpty())
            vatId = head.Invoice.UstID;
        if (vatId.isEmpty()
            && (jtl.Order.SourceVATID == 2
                || (jtl.Order.SourceVATID == 1 && !head.AlternativeTried
                    && !VersionAtLeast(kERPVersionCustomerAddresses))))
            vatId = head.Customer.UstID;
        // When an attribute name is configured, an order carrying that attribute with value '1'
        // has its VAT id dropped. This costs up to two statements per document that has a VAT id.
        if (!vatId.isEmpty() && !jtl.OrderAttribNoVatID.trimmed().isEmpty()) {
            const qint64 orderKey = DocumentOrderKey(head);
            if (orderKey > 0 && CheckOrderAttrib(orderKey, jtl.OrderAttribNoVatID.trimmed()))
                vatId.clear();
        }
    }
    head.VatId = vatId;
    // HasVatId may still be cleared later by DecideTaxTarget and FinishDocument.
    head.HasVatId = !vatId.isEmpty();
}

void TCOMJTLSales::ReadDebtorAccount(TSQLCont& doc, TSalesDocumentHead& head)
{
    // The invoice's display name wins, then the customer's, then "unbekannt"; GetDebtorAccount and
    // the stored company use it.
    head.Company = !head.Invoice.Firma.isEmpty()    ? head.Invoice.Firma
                   : !head.Customer.Firma.isEmpty() ? head.Customer.Firma
                                                    : QStringLiteral("unbekannt");
    head.PaymentId = Str(doc, QStringLiteral("iPayment"));
    // Both empty and "0" count as no payment; the three payment columns are tried in order.
    auto noPayment = [](const QString& s) { return s.isEmpty() || s == QLatin1String("0"); };
    if (noPayment(head.PaymentId))
        head.PaymentId = Str(doc, QStringLiteral("iPayment2"));
    // Only the credit-note statements deliver the third payment column.
    if (noPayment(head.PaymentId) && VersionAtLeast(kERPVersionNewTables) && HasColumn(doc, QStringLiteral("iPayment3")))
        head.PaymentId = Str(doc, QStringLiteral("iPayment3"));
    // A NULL debtor number is passed as 0.
    const qint64 debtorNo =
        doc.FieldIsNull(QStringLiteral("debino")) ? 0 : doc.FieldAsLargeInt(QStringLiteral("debino"));
    head.DebtorAccount = GetDebtorAccount(debtorNo, head.PaymentId, head.MonthIndex, head.CustomerNo, head.Email,
                                          head.Currency, head.Company, head.AccountTransfer, head.DebtorIssue,
                                          head.DebtorLevel);
}

void TCOMJTLSales::WriteNumbersAndDates(TSQLCont& doc, TSalesDocumentHead& head)
{
    TStoredHead& order = m_doc.Stored.Head;
    // The original numbers are stored uncut; the cut ones go into InvoiceNo, VoucherId and the
    // order-number fields.
    const QString billNo = Str(doc, QStringLiteral("cBillNo"));
    const QString voucherNo = Str(doc, QStringLiteral("cVoucherNo"));
    head.RechNo = CutDocumentNumber(billNo, false);
    head.VoucherId = CutDocumentNumber(voucherNo, false);
    head.OrderNo = CutDocumentNumber(Str(doc, QStringLiteral("cOrderNo")), true);
    SetStored(order, THeadField::OriginalInvoiceNo, &TStoredHead::OriginalInvoiceNo, billNo);
    SetStored(order, THeadField::OriginalVoucherNo, &TStoredHead::OriginalVoucherNo, voucherNo);
    SetStored(order, THeadField::InvoiceNo, &TStoredHead::InvoiceNo, head.RechNo);
    SetStored(order, THeadField::VoucherId, &TStoredHead::VoucherId, head.VoucherId);
    // WriteDocumentFields overwrites OrderNo with document field 1, or the invoice number;
    // SalesOrderNo keeps the cut order number.
    SetStored(order, THeadField::OrderNo, &TStoredHead::OrderNo, head.OrderNo);
    SetStored(order, THeadField::SalesOrderNo, &TStoredHead::SalesOrderNo, head.OrderNo);
    const bool invoice = head.Kind == TDocumentKind::Invoice;
    // Only invoices carry a payment date; other kinds store an invalid date.
    SetStoredDate(order, m_doc.HeadTimes, THeadField::PaidAt, &TStoredHead::PaidAt,
                  invoice ? doc.FieldAsDateTime(QStringLiteral("PaidAt")) : QDateTime());
    // A deposit document is recognised by the text "1".
    head.Deposit = Str(doc, QStringLiteral("deposit")) == QLatin1String("1");
    SetStored(order, THeadField::Deposit, &TStoredHead::Deposit, head.Deposit);
    SetStoredDate(order, m_doc.HeadTimes, THeadField::OrderDate, &TStoredHead::OrderDate,
                  doc.FieldAsDateTime(QStringLiteral("OrderDate")));
    const QDateTime bill2Date = doc.FieldAsDateTime(QStringLiteral("Bill2Date"));
    SetStoredDate(order, m_doc.HeadTimes, THeadField::OriginalInvoiceDate, &TStoredHead::OriginalInvoiceDate, bill2Date);
    // Invoices ship on their first shipping date; a credit note on the date of its invoice.
    if (invoice) {
        // dVersandt2 is looked at before dVersandt, and the first valid one wins; without either
        // the delivery date is used.
        for (const char* column : {"dVersandt2", "dVersandt"}) {
            const QDateTime d = doc.FieldAsDateTime(QLatin1String(column));
            if (d.isValid() && !head.ShipDate.isValid())
                head.ShipDate = d;
        }
        if (!head.ShipDate.isValid())
            head.ShipDate = doc.FieldAsDateTime(QStringLiteral("dLieferdatum"));
    } else if (head.Kind == TDocumentKind::CreditNote) {
        // A credit note takes the original invoice's date. A cancellation gets no ship date here,
        // so an invalid date is stored.
        head.ShipDate = bill2Date;
    }
    SetStoredDate(order, m_doc.HeadTimes, THeadField::ShipDate, &TStoredHead::ShipDate, head.ShipDate);
    SetStored(order, THeadField::ShippingCurrency, &TStoredHead::ShippingCurrency,
              Str(doc, QStringLiteral("ShippingCur")));
    SetStored(order, THeadField::ShippingCurrencyFactor, &TStoredHead::ShippingCurrencyFactor,
              doc.FieldAsFloat(QStringLiteral("ShippingCurFactor")));
}

namespace {

// A Swiss VAT number is written with the mark of the VAT register in one of the
// languages after the UID ("CHE-123.456.789 MWST"); the number is the UID alone,
// which is what the store's column holds.
QString WithoutSwissRegisterMark(const QString& vatId)
{
    // Only ids beginning with "CHE", in any case, are changed. The first mark found at the end is
    // removed and the rest is trimmed. Example: "che-111.222.333 tva" becomes "che-111.222.333".
    if (!vatId.startsWith(QLatin1String("CHE"), Qt::CaseInsensitive))
        return vatId;
    for (const char* mark : {"MWST", "TVA", "IVA"}) {
        const QLatin1String m(mark);
        if (vatId.endsWith(m, Qt::CaseInsensitive))
            return vatId.chopped(m.size()).trimmed();
    }
    return vatId;
}

} // namespace

void TCOMJTLSales::WriteDocumentFields(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head)
{
    TStoredHead& order = m_doc.Stored.Head;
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
    // BuildBelegfelder makes the two document fields, the due date, the discount and the terms
    // from the document's sources.
    const TDocumentFields fields = BuildBelegfelder(sources);
    head.Discount = fields.Discount;
    head.Terms = fields.Terms;
    const QDateTime& dueDate = fields.DueDate;
    const QString& belegfeld1 = fields.Field1;
    const QString& belegfeld2 = fields.Field2;
    // A due date is stored only when one came back; otherwise the field stays as EmptyStored left
    // it.
    if (dueDate.isValid())
        SetStoredDate(order, m_doc.HeadTimes, THeadField::DueDate, &TStoredHead::DueDate, dueDate);
    SetStored(order, THeadField::DocumentField1, &TStoredHead::DocumentField1, belegfeld1);
    SetStored(order, THeadField::DocumentField2, &TStoredHead::DocumentField2, belegfeld2);
    SetStored(order, THeadField::Type, &TStoredHead::Type, head.Type);
    // A first value; DecideTaxTarget writes the tax target again later.
    SetStored(order, THeadField::TaxTarget, &TStoredHead::TaxTarget, QStringLiteral("DE"));
    SetStored(order, THeadField::AccountTransferMarked, &TStoredHead::AccountTransferMarked, true);
    // Document field 1 becomes the stored order number, or the cut invoice number when field 1 is
    // empty.
    SetStored(order, THeadField::OrderNo, &TStoredHead::OrderNo, belegfeld1.isEmpty() ? head.RechNo : belegfeld1);
    SetStored(order, THeadField::Transaction, &TStoredHead::Transaction, belegfeld2);
    SetStored(order, THeadField::CustomerNo, &TStoredHead::CustomerNo, head.CustomerNo);
    SetStored(order, THeadField::DebtorAccount, &TStoredHead::DebtorAccount, head.DebtorAccount);
    SetStored(order, THeadField::AccountTransfer, &TStoredHead::AccountTransfer, head.AccountTransfer);
    // The debtor's issue joins those the document already has; it never
    // replaces their text nor lowers their level.
    AddIssue(head.DebtorIssue, head.DebtorLevel);
    // Also raises the level when AddIssue returned early, because the debtor's text was empty or
    // already in the issue text.
    if (int(IssueLevelOf(order)) < int(head.DebtorLevel))
        SetIssueLevel(order, head.DebtorLevel);

    // A currency of fewer than three characters is a warning, not an error.
    if (head.Currency.size() < 3)
        AddIssue(QStringLiteral("Die Währung ist nicht korrekt!"), TIssueLevel::Warning);
    QString& vatId = head.VatId;
    // Only ids with a digit in the first or second place go through CheckVatId, which may prefix a
    // country; any id then loses a Swiss register mark.
    if (vatId.size() >= 2 && (IsDigit(vatId.at(0)) || IsDigit(vatId.at(1))))
        vatId = CheckVatId(vatId, head.Invoice.ISO, head.Delivery.ISO);
    vatId = WithoutSwissRegisterMark(vatId);

    SetStoredDate(order, m_doc.HeadTimes, THeadField::Date, &TStoredHead::Date, head.InvoiceDate);
    SetStored(order, THeadField::Currency, &TStoredHead::Currency, head.Currency);
    // The rate is 1.0 for the ERP's default currency and the document's factor otherwise.
    SetStored(order, THeadField::CurrencyRate, &TStoredHead::CurrencyRate,
              head.Currency != WawiInfo().DefaultCurrency ? head.CurrencyFactor : 1.0);
    SetStored(order, THeadField::ShippingMethod, &TStoredHead::ShippingMethod, Str(doc, QStringLiteral("VersandArt")));
    SetStored(order, THeadField::Remark, &TStoredHead::Remark, QString());
    SetStored(order, THeadField::OrderStatus, &TStoredHead::OrderStatus, QString());
    SetStored(order, THeadField::Status, &TStoredHead::Status, QString());
    SetStored(order, THeadField::PaymentName, &TStoredHead::PaymentName, head.PaymentName);
    // toLongLong gives 0 for a payment id that is not a number.
    SetStored(order, THeadField::PaymentKey, &TStoredHead::PaymentKey, head.PaymentId.toLongLong());
    SetStored(order, THeadField::CustomerGroup, &TStoredHead::CustomerGroup,
              doc.FieldAsInteger(QStringLiteral("KundenGruppe")));
    SetStored(order, THeadField::VatId, &TStoredHead::VatId, vatId);
    SetStored(order, THeadField::PlatformKey, &TStoredHead::PlatformKey, head.PlatformKey);
    SetStored(order, THeadField::Platform, &TStoredHead::Platform, head.PlatformId);
    // Bank accounts are read only for invoices and only when the debtor's bank-data setting exists
    // and is on; kkey is the customer key.
    if (head.Kind == TDocumentKind::Invoice && GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->Debtor
        && GlobalLocal->DATEV->Debtor->bankdata)
        ReadBankData(doc, aux, Str(doc, QStringLiteral("kkey")));
    SetStored(order, THeadField::Company, &TStoredHead::Company, head.Company);
}

void TCOMJTLSales::DecideShipCountries(TSQLCont& doc, TSalesDocumentHead& head)
{
    const QString& version = WawiInfo().VersionKey;
    const TEditionSwitches edition = Edition();
    const RAdrContent& delivery = head.Delivery;
    const RAdrContent& invoice = head.Invoice;
    // The delivery country wins unless it is empty or the text "null" in any case; then the
    // invoice country. Without both and without a customer country the target is "DE"; otherwise
    // the auliso column, or empty when the statement has none.
    if (!delivery.ISO.isEmpty() && delivery.ISO.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
        head.ShipTo = delivery.ISO;
    else if (!invoice.ISO.isEmpty())
        head.ShipTo = invoice.ISO;
    else if (head.Customer.ISO.isEmpty())
        head.ShipTo = QStringLiteral("DE");
    else {
        try {
            head.ShipTo = Str(doc, QStringLiteral("auliso"));
        } catch (const ESQLContError&) {
            head.ShipTo.clear();
        }
    }

    // The ship-from country is known to the ERP from this version on; it matters
    // only to the editions that classify by it.
    if (!TCOMJTL::VersionAtLeast(version, kERPVersionShipFromCountry) || !(edition.VATService || edition.Warehouse))
        return;
    head.ShipFrom = Str(doc, QStringLiteral("cVersandlandISO"));
    if (TCOMJTL::VersionAtLeast(version, kERPVersionSellerVatId))
        CorrectShipFromBySellerVatId(doc, head);
    SetStored(m_doc.Stored.Head, THeadField::VatSource, &TStoredHead::VatSource, head.ShipFrom);
    SetStored(m_doc.Stored.Head, THeadField::SellerVatId, &TStoredHead::SellerVatId,
              Str(doc, QStringLiteral("sVATID")));
}

void TCOMJTLSales::CorrectShipFromBySellerVatId(TSQLCont& doc, TSalesDocumentHead& head)
{
    // The seller's VAT id printed on the invoice tells from which country a
    // warehouse abroad shipped when the ERP's ship-from country says otherwise.
    const QString sellerVat = Str(doc, QStringLiteral("CountryVatID")).trimmed();
    if (sellerVat.isEmpty())
        return;
    // The seller id's first two letters, upper-cased, name the candidate country.
    const QString code = sellerVat.left(2).toUpper();
    static const QStringList listed = {QStringLiteral("UK"), QStringLiteral("FR"), QStringLiteral("ES"),
                                       QStringLiteral("IT"), QStringLiteral("PL"), QStringLiteral("CZ")};
    // Ignored when the candidate matches ship-from or ship-to, does not begin with A to Z, is not
    // one of the listed countries, or the id is the company's own. Example: ship-from DE, ship-to
    // AT and "FR…" give FR; with correction on, ship-from becomes FR.
    if (code == head.ShipFrom || code == head.ShipTo || code.isEmpty() || code.at(0) < QLatin1Char('A')
        || code.at(0) > QLatin1Char('Z') || !listed.contains(code) || sellerVat == WawiInfo().CompanyVATID)
        return;
    if (JTL().Order.CorrectionOfShipCountry) {
        AddIssue(QStringLiteral("Das Versandland wurde auf Grund der UstID:%1 von %2 auf %3 geändert.")
                     .arg(sellerVat, head.ShipFrom, code),
                 TIssueLevel::Warning);
        head.ShipFrom = code;
    } else {
        AddIssue(QStringLiteral("Hinterlegte UstID:%1 und Versandland: %2 weichen ab!").arg(sellerVat, head.ShipFrom),
                 TIssueLevel::Warning);
    }
}

void TCOMJTLSales::DecideTaxTarget(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head, const TEUCheck& euCheck)
{
    TStoredHead& order = m_doc.Stored.Head;
    const TGloJTL& jtl = JTL();
    const TEditionSwitches edition = Edition();
    const RAdrContent& delivery = head.Delivery;
    const QString& shipFrom = head.ShipFrom;
    const QString& shipTo = head.ShipTo;
    const QString& vatId = head.VatId;

    // The own VAT id of the sale.
    head.CompanyKey = Str(doc, QStringLiteral("kFirma"));
    const TEUCountrys* countries = Countries();
    const QString homeISO = HomeISO();
    // Ship-from counts as EU only when given and a member on the invoice date.
    const bool shipFromEU = !shipFrom.isEmpty() && euCheck.IsEUMember(shipFrom, head.InvoiceDate);
    // Shipments to GB take the company's GB id. Otherwise a foreign ship-from takes its own id
    // when it differs from ship-to, or, when the two are equal, when it is an EU country on the
    // date.
    if (shipTo == QLatin1String("GB"))
        SetStored(order, THeadField::SourceVatId, &TStoredHead::SourceVatId,
                  CachedVATIDfromISO(QStringLiteral("GB"), head.CompanyKey));
    else if (!shipFrom.isEmpty() && shipFrom != homeISO
             && (shipFrom != shipTo || (countries && countries->IsEUCountryOnDate(shipFrom, head.InvoiceDate, false))))
        SetStored(order, THeadField::SourceVatId, &TStoredHead::SourceVatId,
                  CachedVATIDfromISO(shipFrom, head.CompanyKey));

    // The target country; Helgoland is a third country for VAT when the client says so.
    QString& ustTarget = head.UstTarget;
    const bool helgoland = GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->HelgolandAsThirdCountry;
    // Helgoland applies only to a DE delivery with postcode 27498, shipped from the EU or the home
    // country, and with the setting on. Otherwise the delivery country, or else the invoice
    // country, is the target.
    if (helgoland && delivery.ISO == QLatin1String("DE") && (shipFromEU || shipFrom == homeISO)
        && delivery.PLZ == QLatin1String("27498"))
        ustTarget = QStringLiteral("HLG");
    else
        ustTarget = !delivery.ISO.isEmpty() ? delivery.ISO : head.Invoice.ISO;
    if (vatId.size() > 2) {
        const QString vatPrefix = vatId.left(2).toUpper();
        const QString target = ustTarget.toUpper();
        // The VAT id's prefix must match the target; EL is accepted for GR. A mismatch is a
        // warning only.
        if (vatPrefix != target && !(target == QLatin1String("GR") && vatPrefix == QLatin1String("EL")))
            AddIssue(QStringLiteral("Zielland %1 passt nicht zur UStID:%2").arg(ustTarget, vatId),
                     TIssueLevel::Warning);
    }
    SetStored(order, THeadField::VatTarget, &TStoredHead::VatTarget, ustTarget);
    SetStored(order, THeadField::InvoiceCountry, &TStoredHead::InvoiceCountry, head.Invoice.ISO);

    // A VAT id does not make a sale tax-free that was charged with VAT.
    if ((head.Kind == TDocumentKind::Invoice || head.Kind == TDocumentKind::CreditNote) && !shipFrom.isEmpty()
        && shipFrom != ustTarget) {
        // A document that was charged with tax (rounded to cents, that is at least half a cent)
        // loses its VAT id, with a warning.
        if (head.HasVatId && RoundEven(doc.FieldAsFloat(QStringLiteral("gTaxValue")) * 100.0) != 0) {
            AddIssue(QStringLiteral("UStID wird ignoriert, da der Beleg mit Umsatzsteuer berechnet wurde!"),
                     TIssueLevel::Warning);
            head.HasVatId = false;
        }
        static const QStringList sameCountry = {QStringLiteral("IT"), QStringLiteral("ES"), QStringLiteral("FR")};
        // When ship-from equals ship-to in IT, ES or FR and positions carry tax, the VAT id is
        // dropped without an issue.
        if (head.HasVatId && shipFrom == shipTo && sameCountry.contains(shipFrom)
            && CountTaxedPositions(head.Prefix, head.PosID))
            head.HasVatId = false;
    }
    SetStored(order, THeadField::HasVatId, &TStoredHead::HasVatId, head.HasVatId);

    QString& taxTarget = head.TaxTarget;
    // Without country tables the ship-to country is the tax target.
    if (countries)
        countries->GetTaxTarget(taxTarget, head.HasVatId, edition.VATService, shipTo, shipFrom,
                                shipFromEU || shipFrom == homeISO, delivery.PLZ, head.InvoiceDate, false);
    else
        taxTarget = shipTo;
    // With UseTaxableIn, an order ledger and client ledger rules, the rules' tax country replaces
    // the one above.
    if (GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->Sales.UseTaxableIn && jtl.OrderLedger != 0
        && TaxLedgerMapping) {
        QString found;
        TaxLedgerMapping->FindTaxCountry(found, euCheck, shipFrom, shipTo, head.Currency, head.InvoiceDate,
                                         head.HasVatId, delivery.PLZ, taxTarget);
        taxTarget = found;
    }

    head.TaxZone = CachedSteuerzone(aux, shipFrom, shipTo, head.CompanyKey);
    // Country holds the ship-to country, while VatTarget, written above, holds the VAT target,
    // which may be "HLG".
    SetStored(order, THeadField::Country, &TStoredHead::Country, shipTo);
    SetStored(order, THeadField::TaxZone, &TStoredHead::TaxZone, head.TaxZone);
    SetStored(order, THeadField::CompanyKey, &TStoredHead::CompanyKey, head.CompanyKey);
    SetStored(order, THeadField::TaxTarget, &TStoredHead::TaxTarget, taxTarget);
    // The Sage edition books with "DE"; the others book with the tax target.
    SetStored(order, THeadField::BookingTaxTarget, &TStoredHead::BookingTaxTarget,
              edition.Sage ? QStringLiteral("DE") : taxTarget);
    SetStored(order, THeadField::Discount, &TStoredHead::Discount, head.Discount);
    SetStored(order, THeadField::PaymentTerms, &TStoredHead::PaymentTerms, head.Terms);
}

TOrderHeadData TCOMJTLSales::PositionHead(TSQLCont& doc, TSalesDocumentHead& head)
{
    // An empty delivery country takes the invoice's. This changes head for the steps that follow;
    // DecideTaxTarget has already run with the empty value.
    if (head.Delivery.ISO.isEmpty())
        head.Delivery.ISO = head.Invoice.ISO;
    TOrderHeadData data;
    data.TaxTarget = head.TaxTarget;
    data.HasVATID = head.HasVatId;
    data.DeliveryCountry = head.Delivery.ISO;
    data.ShipFromCountry = head.ShipFrom;
    data.TaxZone = head.TaxZone;
    data.DepositDocument = head.Deposit;
    data.DebtorAccount = QString::number(head.DebtorAccount);
    data.Prefix = head.Prefix;
    data.OID = head.OID;
    data.PosID = head.PosID;
    data.CompanyKey = head.CompanyKey;
    data.Sign = head.Sign;
    // The voucher amount is passed only when vouchers are not ignored and the column is not NULL.
    if (!JTL().Order.IgnoreVoucher && !doc.FieldIsNull(QStringLiteral("Gutschein")))
        data.VoucherAmount = doc.FieldAsFloat(QStringLiteral("Gutschein"));
    data.OrderLedger = head.OrderLedger;
    data.PlatformKey = head.PlatformKey;
    data.PlatformId = head.PlatformId;
    data.CustomerGroup = doc.FieldAsInteger(QStringLiteral("KundenGruppe"));
    data.Currency = head.Currency;
    data.InvoiceDate = head.InvoiceDate;
    data.ShipDate = head.ShipDate;
    return data;
}

bool TCOMJTLSales::FinishDocument(TSalesDocumentHead& head, const TPositionResult& positions)
{
    TStoredHead& order = m_doc.Stored.Head;
    const TGloJTL& jtl = JTL();
    const TEditionSwitches edition = Edition();
    // Sage and BMD skip this. With separate booking stacks by date, a note from
    // CheckVatCutServiceDate is stored; with a forced performance date, the month follows the ship
    // date.
    if (!edition.Sage && !edition.BMD) {
        const int sep = GlobalLocal && GlobalLocal->DATEV ? GlobalLocal->DATEV->SepBookingStacks : 0;
        if (sep == SeparatelyWithDate) {
            QString note;
            int rateKind = positions.VatCutClass;
            CheckVatCutServiceDate(head.TaxTarget, head.UstTarget, rateKind, note, head.MonthIndex);
            SetStored(order, THeadField::VatNote, &TStoredHead::VatNote, note);
        } else if (sep == ForcePerformanceDate && head.ShipDate.isValid()) {
            head.MonthIndex = MonthIndex(head.ShipDate);
        }
    }
    // The positions may set the VAT id aside; only the stored flag is cleared, not head.HasVatId.
    if (positions.VatIdAside)
        SetStored(order, THeadField::HasVatId, &TStoredHead::HasVatId, false);

    // The positions' total and the ERP's amount are compared in cents.
    qint64 totalCents = positions.Total;
    qint64 erpCents = head.ERPAmount;
    // Both amounts are brought to cents by half-away-from-zero division. Example at precision 4: a
    // total of 123456 gives 1235 and an ERP amount of 123449 gives 1234, a 1-cent rounding
    // warning. At precision 2 nothing is divided.
    if (m_precision >= 3) {
        const qint64 divisor = PowerOfTen(m_precision - 2);
        totalCents = RoundDiv(totalCents, divisor);
        erpCents = RoundDiv(erpCents, divisor);
    }
    CheckAmount(totalCents, erpCents);
    if (!positions.PendingIssue.isEmpty())
        AddIssue(positions.PendingIssue, TIssueLevel::Warning);
    // Mixed documents, with a position at 0% beside positions with VAT, get a warning only when
    // the setting asks for it.
    if (jtl.ErrorMixedUST && positions.PricedVat0 && positions.WithVat)
        AddIssue(QStringLiteral("Beleg mit Position USt=0"), TIssueLevel::Warning);

    if (edition.OnlineAccounting) {
        if (head.Invoice.PLZ.isEmpty())
            head.Invoice.PLZ = head.Customer.PLZ;
        if (head.Invoice.PLZ.isEmpty())
            AddIssue(QStringLiteral("Achtung Rechnung ohne PLZ werden nicht ins Unternehmen Online übernommen."),
                     TIssueLevel::Warning);
    }

    // The stored amount is the positions' total in cents divided by 100.
    SetStored(order, THeadField::Amount, &TStoredHead::Amount, double(totalCents) / 100.0);
    // Runs after all other issues are in, so its errors count in the level read below.
    CheckDocumentValues();
    // Every document read is counted with its issues, also one that is dropped
    // next: the counts show that more was read than kept.
    if (head.Kind == TDocumentKind::Invoice)
        ++m_result.Invoices;
    else
        ++m_result.CreditNotes;
    const TIssueLevel level = IssueLevelOf(order);
    if (level == TIssueLevel::Error)
        ++m_result.Errors;
    else if (level == TIssueLevel::Warning)
        ++m_result.Warnings;
    // A document whose positions could not be read is kept with its error, never dropped as one without positions.
    const bool post = !(jtl.IgnoreDocsWithoutPos && positions.Count == 0 && !positions.ReadFailed);
    if (post) {
        // The months of the read grow only with documents that are stored.
        m_result.AddMonth(head.MonthIndex);
        // The month index is stored only for documents that are posted; a ship-date override above
        // is the value that lands here.
        SetStored(order, THeadField::MonthIndex, &TStoredHead::MonthIndex, head.MonthIndex);
    } else {
        ++m_result.Dropped;
        const QString number = head.RechNo.isEmpty() ? head.VoucherId : head.RechNo;
        WriteLog(QStringLiteral("Beleg %1 (%2) ohne Positionen wird nicht übernommen").arg(number, head.OID));
    }
    // Posts or drops the document; the result tells GetShadowOrder whether to return the total.
    EndDocument(post);
    return post;
}
