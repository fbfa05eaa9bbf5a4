/*
 * Checks a sales document read from the ERP and records what it finds on the document's stored
 * head. AddIssue appends each issue to the head's issue text, separated by CR, skips text already
 * there, and raises the head's issue level when the new level is higher. The checks cover text
 * lengths against the store's columns, numbers read from statement rows, VAT ids, amounts, the
 * bill date, the currency and the target country, and whether a VAT id counts. Position issues are
 * gathered as CR LF lines in the position result and added as one warning by CheckPositions at the
 * end of the document.
 */
#include "erp/reader/SalesChecks.h"

#include "erp/reader/ColumnPositions.h"
#include "settings/SalesReadSettings.h"
#include "erp/reader/SalesReadState.h"
#include "erp/reader/COMJTLSalesCommon.h"

#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "settings/GloJTL.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

using namespace SalesCommon;

// CR separates the issues of the head's issue text (AddIssue, and CutIssueText cuts at it); CR LF
// separates the lines of a pending position issue (AddLine).
const QString kCR = QStringLiteral("\r");
const QString kCRLF = QStringLiteral("\r\n");

// A line added to a text of lines separated by CR LF, unless it is there already.
void AddLine(QString& text, const QString& line)
{
    // Whole lines are compared, so a line that only contains the new one does not stop it. On an
    // empty text split gives one empty line, so adding an empty line does nothing.
    if (text.split(kCRLF).contains(line))
        return;
    // E.g. adding "Gemischte USt" to "" gives "Gemischte USt"; adding "0% Umsatzsteuer" then gives
    // "Gemischte USt\r\n0% Umsatzsteuer".
    text = text.isEmpty() ? line : text + kCRLF + line;
}

// A text field of a record that the store keeps up to its column's length.
template <typename TRecord, typename TField>
struct TTextColumn
{
    // The column's enum value: it names the column and is asked for null.
    TField Field;
    // The column's width in characters.
    int Size;
    // A descriptive text is cut to the column; any other is an error when too long.
    bool Descriptive;
    // The record's text (every document's every text is measured: taken from the list once).
    QString TRecord::*Member;
};

// The text fields of a record whose column has a width (the issue text is cut
// on its own), with their width and kind as the list of the store's columns gives them.
template <typename TRecord, typename TField>
const QVector<TTextColumn<TRecord, TField>>& TextColumns()
{
    // Built once per record type on the first call (a function-local static) and then shared by
    // every document.
    static const QVector<TTextColumn<TRecord, TField>> columns = [] {
        QVector<TTextColumn<TRecord, TField>> made;
        for (int i = 0; i < int(TField::Count); ++i) {
            const TField field = TField(i);
            // Only the head has an issue text; it is cut by CutIssueText instead of being measured
            // here.
            if constexpr (std::is_same_v<TField, THeadField>)
                if (field == THeadField::IssueText)
                    continue;
            const auto& column = StoredColumn(field);
            // Only columns kept in a QString member of the record are measured; columns with
            // members of other types are skipped.
            if (!std::holds_alternative<QString TRecord::*>(column.Member))
                continue;
            // String columns without a positive width are not measured.
            if (column.Layout.Type == TDBFieldType::ftString && column.Layout.Width > 0)
                made.append({field, int(column.Layout.Width), column.Layout.Kind == TStoredColumnKind::Descriptive,
                             std::get<QString TRecord::*>(column.Member)});
        }
        return made;
    }();
    return columns;
}

bool IsDigit(QChar c)
{
    // Only the ASCII digits 0 to 9 count, unlike QChar::isDigit, which also accepts digits of
    // other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TSalesChecks::TSalesChecks(TSalesDocument& document, const TSalesReadSettings& settings)
    : m_doc(document)
    , m_settings(settings)
{
}

TIssueLevel TSalesChecks::IssueLevelOf(const TStoredHead& head)
{
    return head.IssueLevel;
}

void TSalesChecks::SetIssueLevel(TStoredHead& head, TIssueLevel level)
{
    SetStored(head, THeadField::IssueLevel, &TStoredHead::IssueLevel, level);
}

void TSalesChecks::CheckDocumentValues(bool statementFailed, const QString& failedStatement)
{
    if (statementFailed)
        AddIssue(QStringLiteral("Der Beleg wurde nicht vollständig gelesen: %1").arg(failedStatement), TIssueLevel::Error);
    // The store keeps a text up to its column's length. A longer descriptive text
    // (a name, an article or booking text, an address line) is cut to the column
    // and the cut is logged; any other text (numbers, keys, codes, VAT ids) would
    // become another value when cut, so it makes the document an error naming it.
    const QString document = m_doc.Stored.Head.OID;
    // Applied to the head and to each address and position; caption names the record kind in the
    // log line and the issue.
    auto check = [this, &document](auto& record, const auto& textColumns, const QString& caption) {
        // Nearly every record fits its columns: measured first, without gathering anything.
        const auto fits = [&record](const auto& column) {
            // A null field never counts as too long, whatever its member holds.
            return (record.*column.Member).size() <= column.Size || record.IsNull(column.Field);
        };
        if (std::all_of(textColumns.begin(), textColumns.end(), fits))
            return;
        struct TTooLong {
            QString Name;
            QString* Text;
            int Size;
            bool Descriptive;
        };
        // The pointers into the record stay valid because nothing is added to or removed from the
        // record while the list is used.
        QList<TTooLong> tooLong;
        for (const auto& column : textColumns) {
            QString& text = record.*column.Member;
            if (text.size() > column.Size && !record.IsNull(column.Field))
                tooLong.append({StoredColumnName(column.Field), &text, column.Size, column.Descriptive});
        }
        // Named in the order of the column names.
        std::sort(tooLong.begin(), tooLong.end(), [](const TTooLong& a, const TTooLong& b) { return a.Name < b.Name; });
        for (const TTooLong& field : std::as_const(tooLong)) {
            // A copy is taken before the cut, so the log shows the length before and after the cut
            // and the whole original text.
            const QString text = *field.Text;
            if (field.Descriptive) {
                *field.Text = CutToColumn(text, field.Size).toString();
                WriteLog(QStringLiteral("Beleg %1: %2.%3 auf %4 Zeichen gekürzt (%5 Zeichen): \"%6\"")
                             .arg(document, caption, field.Name)
                             .arg(field.Text->size())
                             .arg(text.size())
                             .arg(text));
                continue;
            }
            // The text is left uncut; the document becomes an error, and the error names the
            // field, both lengths and the text.
            AddIssue(QStringLiteral("%1.%2 ist zu lang (%3 Zeichen, höchstens %4): \"%5\"")
                         .arg(caption, field.Name)
                         .arg(text.size())
                         .arg(field.Size)
                         .arg(text),
                     TIssueLevel::Error);
        }
    };
    check(m_doc.Stored.Head, TextColumns<TStoredHead, THeadField>(), QStringLiteral("Beleg"));
    for (TStoredAddress& address : m_doc.Stored.Addresses)
        check(address, TextColumns<TStoredAddress, TAddressField>(), QStringLiteral("Adresse"));
    for (TStoredPosition& position : m_doc.Stored.Positions)
        check(position, TextColumns<TStoredPosition, TPositionField>(), QStringLiteral("Position"));
}

double TSalesChecks::Number(TSQLCont& cont, const QString& field, const QString& caption, bool required)
{
    bool ok = false;
    const double value = cont.FieldAsNumber(field, &ok);
    // When the field is not a number, NotANumber decides whether that is an issue and gives 0.
    return ok ? value : NotANumber(cont, field, caption, required);
}

double TSalesChecks::Number(TSQLCont& cont, const TColumnPositions& columns, int column, const QString& caption,
                            bool required)
{
    bool ok = false;
    const double value = columns.Number(cont, column, &ok);
    return ok ? value : NotANumber(cont, columns.Name(column), caption, required);
}

// Source text that is not null is a value that is not a number, which is an error even when the
// field is optional. A NULL is an error only when required. Either way the caller goes on with
// 0.0.
double TSalesChecks::NotANumber(TSQLCont& cont, const QString& field, const QString& caption, bool required)
{
    const QString text = cont.FieldSourceText(field);
    if (!text.isNull())
        AddIssue(QStringLiteral("%1 ist keine Zahl (%2: \"%3\")").arg(caption, field, text), TIssueLevel::Error);
    else if (required)
        AddIssue(QStringLiteral("%1 fehlt (%2 ist NULL)").arg(caption, field), TIssueLevel::Error);
    return 0.0;
}

QString TSalesChecks::CutIssueText(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // After the last whole issue that fits.
    const qsizetype cr = text.lastIndexOf(QLatin1Char('\r'), maxLength);
    // A CR at index 0 would leave an empty text, so that case falls through to the character cut.
    if (cr > 0)
        return text.left(cr);
    // One issue longer than the column: at the last whole character.
    qsizetype n = maxLength;
    // Cutting after a high surrogate would split a character in two, so the cut moves one unit
    // back.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

void TSalesChecks::AddIssue(const QString& text, TIssueLevel level)
{
    if (text.isEmpty())
        return;
    TStoredHead& order = m_doc.Stored.Head;
    const QString current = order.IssueText;
    // Duplicates are found by substring, so a text contained in an earlier issue is dropped as
    // well.
    if (!current.isEmpty() && current.contains(text))
        return;
    SetStored(order, THeadField::IssueText, &TStoredHead::IssueText, current.isEmpty() ? text : current + kCR + text);
    // The level is only raised, never lowered, by the numeric order of the enum.
    if (int(IssueLevelOf(order)) < int(level))
        SetIssueLevel(order, level);
}

// Ids of at most two characters come back unchanged. The country is the invoice country, or else
// the delivery country. An id with digits in both of its first two characters, or a letter and
// then a digit, is completed by putting the country in front. Without a country, or when an IT or
// ES id fails its test, the id stays unchanged and the document becomes an error. An id starting
// with a digit and then a letter is returned unchanged without an issue.
QString TSalesChecks::CheckVatId(const QString& vatId, const QString& invoiceCountry, const QString& deliveryCountry)
{
    QString result = vatId;
    const QString country = invoiceCountry.isEmpty() ? deliveryCountry : invoiceCountry;
    if (vatId.size() <= 2)
        return result;
    const QString error = QStringLiteral("Die UstID %1 ist nicht korrekt").arg(vatId);
    bool complete = false;
    const bool d0 = IsDigit(vatId.at(0));
    const bool d1 = IsDigit(vatId.at(1));
    if (d0 && d1) {
        if (country.isEmpty()) {
            AddIssue(error, TIssueLevel::Error);
        } else if (country == QLatin1String("IT")) {
            // For IT an id of only digits, commas, dots and dashes counts, unless it has the form
            // of a dd.mm.yyyy date; otherwise it needs exactly 11 characters.
            static const QRegularExpression numberChars(QStringLiteral("^[0-9,.\\-]+$"));
            static const QRegularExpression date(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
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
            // For ES the untrimmed id must have exactly 9 characters.
            if (vatId.size() == 9)
                complete = true;
            else
                AddIssue(error, TIssueLevel::Error);
        } else {
            complete = true;
        }
    }
    if (complete) {
        // E.g. "12345678901" with invoice country IT becomes "IT12345678901", and a warning names
        // both forms.
        result = country + vatId.trimmed();
        AddIssue(QStringLiteral("Die UStID %1 wurde ergänzt: %2").arg(vatId, result), TIssueLevel::Warning);
    }
    return result;
}

void TSalesChecks::CheckAmount(qint64 computed, qint64 erp)
{
    // A negative computed amount against an ERP amount of 0 adds no issue.
    if (erp == 0 && computed < 0)
        return;
    const qint64 difference = computed > erp ? computed - erp : erp - computed;
    if (difference == 0)
        return;
    const QString amount = FormatFixedDE(erp, 2, 2, false);
    // A difference of 1 or 2 is taken as rounding and 3 or more as a mismatch; both are only
    // warnings.
    if (difference <= 2)
        AddIssue(QStringLiteral("Rundungsfehler (JTL:%1)").arg(amount), TIssueLevel::Warning);
    else
        AddIssue(QStringLiteral("Betrag stimmt nicht überein (JTL:%1)").arg(amount), TIssueLevel::Warning);
}

// Writes to the position result's pending issue, not to the head. CheckPositions adds it later.
void TSalesChecks::AddPositionIssues(const TSalesReadSettings& settings, const TOrderHeadData& head, bool mixed,
                                     TPositionResult& result)
{
    const TGloJTL& jtl = settings.JTL;
    if (jtl.ErrorMixedUSTGreaterNull && mixed)
        AddLine(result.PendingIssue, QStringLiteral("Gemischte USt"));
    // A 0% issue needs all of these: the check is switched on, the target is not a third country,
    // it is not an EU target with a VAT id, some position is priced at 0% VAT, and the goods
    // either stay in the ship-from country or there is no VAT id.
    if (jtl.ErrorUStNull && head.TaxTarget != QLatin1String("Drittl.")
        && !(TCOMJTL::IsEUTarget(head.TaxTarget) && head.HasVATID) && result.PricedVat0
        && (head.DeliveryCountry == head.ShipFromCountry || !head.HasVATID))
        AddLine(result.PendingIssue, QStringLiteral("0% Umsatzsteuer"));
}

QString TSalesChecks::CheckedVatId(const QString& vatId, const QString& invoiceCountry, const QString& deliveryCountry)
{
    // Ids that start with two non-digits are returned untouched; CheckVatId would leave them
    // unchanged as well.
    if (vatId.size() >= 2 && (IsDigit(vatId.at(0)) || IsDigit(vatId.at(1))))
        return CheckVatId(vatId, invoiceCountry, deliveryCountry);
    return vatId;
}

// ---------------------------------------------------------------------------
// The head

void TSalesChecks::CheckBillDate(TSQLCont& doc, const QDateTime& billDate)
{
    // A NULL and a value that is not a date give different errors; the second quotes the raw
    // field.
    if (!billDate.isValid())
        AddIssue(doc.FieldIsNull(QStringLiteral("BillDate"))
                     ? QStringLiteral("Belegdatum fehlt (BillDate ist NULL)")
                     : QStringLiteral("Belegdatum ist kein Datum (BillDate: \"%1\")").arg(doc.FieldAsString(QStringLiteral("BillDate"))),
                 TIssueLevel::Error);
}

int TSalesChecks::IssueTextLength()
{
    // The issue text's width from the store's column list, since the issue text is not among the
    // measured columns.
    return StoredColumn(THeadField::IssueText).Layout.Width;
}

QString TSalesChecks::CustomerNoFaultText(TCustomerNoFault fault, const QString& customerNo)
{
    switch (fault) {
    case TCustomerNoFault::Missing:
        return QStringLiteral("Die Kunden-Nr ist nicht vorhanden.\n"
                              "Ein DATEV Konto kann daraus nicht ermittelt werden.");
    case TCustomerNoFault::NotDigitsOnly:
        return QStringLiteral("Die Kunden-Nr <%1> enthält nicht nur Zahlen.\n"
                              "Die Konvertierung in das DATEV Konto könnte fehlerhaft sein.")
            .arg(customerNo);
    case TCustomerNoFault::None:
        break;
    }
    // None gives an empty text, which AddIssue ignores.
    return QString();
}

QString TSalesChecks::TaxCaseNoteText(TTaxCaseNote note)
{
    switch (note) {
    case TTaxCaseNote::EUWithVatIdAndVat:
        return QStringLiteral("IGL mit UstID und USt > 0");
    case TTaxCaseNote::EUWithoutVatIdAndNoVat:
        return QStringLiteral("IGL ohne UstID und USt = 0");
    case TTaxCaseNote::ThirdCountryWithVat:
        return QStringLiteral("Drittland und USt > 0");
    case TTaxCaseNote::None:
        break;
    }
    return QString();
}

void TSalesChecks::AddDebtorIssue(TCustomerNoFault fault, const QString& customerNo, TIssueLevel level)
{
    AddIssue(CustomerNoFaultText(fault, customerNo), level);
    TStoredHead& order = m_doc.Stored.Head;
    // The level is raised here even when AddIssue added nothing, because the text was a duplicate
    // or empty.
    if (int(IssueLevelOf(order)) < int(level))
        SetIssueLevel(order, level);
}

void TSalesChecks::CheckCurrency(const QString& currency)
{
    // Only the length is checked: three characters or more pass whatever they are.
    if (currency.size() < 3)
        AddIssue(QStringLiteral("Die Währung ist nicht korrekt!"), TIssueLevel::Warning);
}

void TSalesChecks::CheckSellerVatId(const QString& sellerVatId, const QString& shipFrom, const QString& code,
                                    bool corrected)
{
    // corrected: the ship-from country was changed to the code taken from the seller's VAT id;
    // otherwise the two only differ. Both are warnings.
    if (corrected)
        AddIssue(QStringLiteral("Das Versandland wurde auf Grund der UstID:%1 von %2 auf %3 geändert.")
                     .arg(sellerVatId, shipFrom, code),
                 TIssueLevel::Warning);
    else
        AddIssue(QStringLiteral("Hinterlegte UstID:%1 und Versandland: %2 weichen ab!").arg(sellerVatId, shipFrom),
                 TIssueLevel::Warning);
}

void TSalesChecks::CheckTargetCountry(const QString& target, const QString& vatId)
{
    if (vatId.size() <= 2)
        return;
    const QString vatPrefix = vatId.left(2).toUpper();
    const QString upperTarget = target.toUpper();
    // Letter case is ignored; a GR target with an EL prefix counts as a match.
    if (vatPrefix != upperTarget && !(upperTarget == QLatin1String("GR") && vatPrefix == QLatin1String("EL")))
        AddIssue(QStringLiteral("Zielland %1 passt nicht zur UStID:%2").arg(target, vatId), TIssueLevel::Warning);
}

// The two callbacks are called only when needed. taxCents is called only for an invoice or credit
// note shipped from a country other than the tax target that has a VAT id. taxedPositions is
// called only when the VAT id still counts and the goods stay within IT, ES or FR.
bool TSalesChecks::DecideHasVatId(const TSalesDocumentHead& head, const std::function<qint64()>& taxCents,
                                  const std::function<bool()>& taxedPositions)
{
    bool hasVatId = !head.VatId.isEmpty();
    // A VAT id does not make a sale tax-free that was charged with VAT.
    const QString& shipFrom = head.ShipFrom;
    if ((head.Kind == TDocumentKind::Invoice || head.Kind == TDocumentKind::CreditNote) && !shipFrom.isEmpty()
        && shipFrom != head.UstTarget) {
        if (hasVatId && taxCents() != 0) {
            AddIssue(QStringLiteral("UStID wird ignoriert, da der Beleg mit Umsatzsteuer berechnet wurde!"),
                     TIssueLevel::Warning);
            hasVatId = false;
        }
        static const QStringList sameCountry = {QStringLiteral("IT"), QStringLiteral("ES"), QStringLiteral("FR")};
        // Dropping the VAT id here adds no issue, unlike the VAT-charged case above.
        if (hasVatId && shipFrom == head.ShipTo && sameCountry.contains(shipFrom) && taxedPositions())
            hasVatId = false;
    }
    return hasVatId;
}

// ---------------------------------------------------------------------------
// The positions

void TSalesChecks::PositionsUnreadable()
{
    // A document whose positions are unknown is an error, not a warning.
    AddIssue(QStringLiteral("Die Belegpositionen konnten nicht ermittelt werden!"), TIssueLevel::Error);
}

void TSalesChecks::MissingLedgerRule(const T_TaxData& taxCase, int rate)
{
    // Without an account the position cannot be booked: the document is an error
    // that says which rule is missing.
    AddIssue(QStringLiteral("Keine Kontenregel für Lieferland %1, Steuersatz %2 %, Steuerfall %3 %4 USt-IdNr.")
                 .arg(taxCase.ShipTo.isEmpty() ? QStringLiteral("?") : taxCase.ShipTo,
                      QLocale(QLocale::German).toString(double(rate) / 10.0),
                      taxCase.TaxTarget.isEmpty() ? QStringLiteral("?") : taxCase.TaxTarget,
                      taxCase.HasVatId ? QStringLiteral("mit") : QStringLiteral("ohne")),
             TIssueLevel::Error);
}

void TSalesChecks::MissingSageCode()
{
    AddIssue(QStringLiteral("Sage Mwst-Code fehlt"), TIssueLevel::Warning);
}

// ---------------------------------------------------------------------------
// The end of the document

void TSalesChecks::CheckPositions(const TPositionResult& positions, qint64 totalCents, qint64 erpCents,
                                  const QString& invoicePostCode)
{
    // The amount is checked first, then the gathered position lines go in as a single warning, so
    // the duplicate check compares the whole block.
    CheckAmount(totalCents, erpCents);
    if (!positions.PendingIssue.isEmpty())
        AddIssue(positions.PendingIssue, TIssueLevel::Warning);
    // Mixed VAT is warned here only when some position was priced at 0% and another carried VAT.
    if (m_settings.JTL.ErrorMixedUST && positions.PricedVat0 && positions.WithVat)
        AddIssue(QStringLiteral("Beleg mit Position USt=0"), TIssueLevel::Warning);
    // Applies only when the edition does online accounting and the invoice has no post code.
    if (m_settings.Edition.OnlineAccounting && invoicePostCode.isEmpty())
        AddIssue(QStringLiteral("Achtung Rechnung ohne PLZ werden nicht ins Unternehmen Online übernommen."),
                 TIssueLevel::Warning);
}
