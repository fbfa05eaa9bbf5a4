#include "erp/reader/PositionClassifier.h"
#include "erp/reader/SalesChecks.h"
#include "erp/reader/SalesStatements.h"
#include "erp/reader/COMJTLSalesCommon.h"

#include "base/AppEnv.h"
#include "base/FileSetWriter.h"
#include "erp/sql/SQLCont.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloInventoryBooking.h"
#include "settings/GloJTL.h"
#include "base/COMObj.h"
#include "settings/ConstTables.h"
#include "base/Log.h"
#include "taxrules/BGKonten.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxFunctions.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QFile>
#include <QVarLengthArray>

#include <cmath>

namespace {

using namespace SalesCommon;

// The goods groups of one document with their amounts in cents.
class TGoodsGroups
{
public:
    void Add(qint32 group, qint64 cents)
    {
        for (auto& entry : m_entries)
            if (entry.first == group) {
                entry.second += cents;
                return;
            }
        if (m_entries.size() < 999)
            m_entries.emplace_back(group, cents);
    }
    // The group with the highest amount above 0 (the first on a tie); 0 when none.
    qint32 Top() const
    {
        qint32 top = 0;
        qint64 best = 0;
        for (const auto& entry : m_entries)
            if (entry.second > best) {
                best = entry.second;
                top = entry.first;
            }
        return top;
    }

private:
    // A document has few goods groups: they lie in the run itself, without a
    // list allocated for every document.
    QVarLengthArray<std::pair<qint32, qint64>, 8> m_entries;
};

// The tax case of a position of the document.
T_TaxData NewTaxCase(const TOrderHeadData& head, qint32 vat, qint32 taxClass, bool creditBillDate)
{
    T_TaxData taxCase;
    taxCase.TaxTarget = head.TaxTarget;
    taxCase.HasVatId = head.HasVATID;
    taxCase.ShipTo = head.DeliveryCountry;
    taxCase.ShipFrom = head.ShipFromCountry;
    taxCase.Vat = vat;
    taxCase.TaxClass = taxClass;
    taxCase.Currency = head.Currency;
    taxCase.Company = head.CompanyKey;
    taxCase.DocType = head.Sign == 1 ? 1 : 2;
    taxCase.Date = (taxCase.DocType == 2 && creditBillDate) ? head.ShipDate : head.InvoiceDate;
    return taxCase;
}

// Whether a document row's kind ("BelegTyp") reads its positions as a credit
// note does ("170"). A whole number is compared as a number, which is what its
// text would say; any other value by its text as the container gives it.
bool IsCreditNoteKind(const QVariant& kind)
{
    if (kind.isNull() || !kind.isValid())
        return false;
    // The drivers give a whole number as a qlonglong (or an int), or the number
    // as text: read in place, without the general conversion (asked for every
    // document ahead of a batch).
    const QMetaType type = kind.metaType();
    if (type == QMetaType::fromType<qlonglong>())
        return *static_cast<const qlonglong*>(kind.constData()) == 170;
    if (type == QMetaType::fromType<int>())
        return *static_cast<const int*>(kind.constData()) == 170;
    if (type == QMetaType::fromType<QString>()) {
        // Trimming only shortens a text: one of at most three characters is
        // "170" after it exactly when it is "170" as it stands.
        const QString& text = *static_cast<const QString*>(kind.constData());
        if (text.size() <= 3)
            return text == QLatin1String("170");
    }
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return kind.toLongLong() == 170;
    case QMetaType::ULongLong:
        return kind.toULongLong() == 170;
    default:
        return TSQLCont::TextOfValue(kind).trimmed() == QLatin1String("170");
    }
}

} // namespace

namespace {

// The columns of the position rows read for every position.
enum TPosColumn { kArtID, kArtNr, kName, kPartList, kQuantity, kVatRate, kNetPrice, kGrossPrice, kDiscount, kPurchase,
                  kPurchaseStock, kLedger, kWeight, kVolume, kTaric, kGroupName, kPurchaseArticle, kType, kTaxClass,
                  kGoodsGroupKey, kWarehouseKey };

QStringList PosColumnNames()
{
    return {QStringLiteral("ArtID"),      QStringLiteral("cArtNr"),   QStringLiteral("cString"),
            QStringLiteral("kBestellStueckliste"), QStringLiteral("nAnzahl"), QStringLiteral("fMwSt"),
            QStringLiteral("fVKNetto"),   QStringLiteral("fVKPreis"), QStringLiteral("fRabatt"),
            QStringLiteral("bEKNetto"),   QStringLiteral("sEKNetto"), QStringLiteral("cErloeskonto"),
            QStringLiteral("artgewicht"), QStringLiteral("artvolume"), QStringLiteral("cTaric"),
            QStringLiteral("WarenGruppe"), QStringLiteral("aEKNetto"),  QStringLiteral("nType"),
            QStringLiteral("kSteuerklasse"), QStringLiteral("kWarenGruppe"), QStringLiteral("kWarenLager")};
}

} // namespace

TPositionClassifier::TPositionClassifier(TSalesReadState& reader)
    : m_reader(reader), m_posColumns(PosColumnNames())
{
}

const TSalesReadSettings& TPositionClassifier::Settings() const
{
    return m_reader.Settings();
}

const TGloJTL& TPositionClassifier::JTL() const
{
    return m_reader.Settings().JTL;
}

const TEditionSwitches& TPositionClassifier::Edition() const
{
    return m_reader.Settings().Edition;
}

TPositionClassifier::~TPositionClassifier() = default;

void TPositionClassifier::ClearCache()
{
    m_articleCache.clear();
    m_batchStatements.clear();
}

void TPositionClassifier::ForgetBatch(bool readers)
{
    m_positionRows = nullptr;
    m_positionAsked.clear();
    m_positionRanges.clear();
    if (!readers)
        return;
    // The read ends: its statements are made anew for the next (its settings may differ).
    m_batchStatements.clear();
    // The read ahead ends first: it may lend one of its containers.
    if (m_positionAhead)
        m_batchesReadAhead += m_positionAhead->Taken();
    m_positionAhead.reset();
    m_positionCont.reset();
}

void TPositionClassifier::CloseBatch()
{
    if (m_positionCont)
        m_positionCont->Close();
}

void TPositionClassifier::ReportPositionFailure(const TSQLCont& cont, const QString& error)
{
    ++m_reader.m_result.FailedPositionReads;
    // In a read the statement that failed ends it, and the user is told once;
    // every document concerned carries the error itself.
    if (m_reader.m_gate)
        m_reader.m_gate->Record(cont.Label(), cont.DatabaseText(), error);
    else if (m_reader.m_result.FailedPositionReads == 1)
        m_reader.m_result.Notices.append({QStringLiteral("JTL-WaWi"),
                                 QStringLiteral("Die Belegpositionen konnten nicht ermittelt werden!"),
                                 TMsgDlgType::Error});
    // The statement is kept for the support, whole or not at all (a failure is logged).
    WriteWholeFile(IncludeTrailingPathDelimiter(TAppEnv::DocumentsFolder()) + QStringLiteral("Holvane_GetOrderPos.txt"),
                   cont.SQL().join(QStringLiteral("\r\n")).toUtf8());
}

bool TPositionClassifier::CountTaxedPositions(const QString& prefix, qint64 posId)
{
    TSQLCont cont(m_reader.ConnectionParams(), QStringLiteral("ProcessBelegPos"), true);
    cont.SetMessageWindow(m_reader.Tell);
    m_reader.UseLookupConnection(cont);
    m_reader.Statements().TaxedPositionCountStatement(cont, prefix, posId);
    bool result = false;
    try {
        cont.OpenWithoutMessage();
        result = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) > 0;
        cont.Close();
    } catch (const ESQLContError& e) {
        ReportPositionFailure(cont, e.Text());
        m_reader.Checks().PositionsUnreadable();
    }
    cont.Disconnect();
    return result;
}

void TPositionClassifier::ReadArticleData(TSQLCont& pos, TSQLCont& aux, TPositionData& p)
{
    // Positions without an article key find their article by its number (cached for the read).
    if (p.ArticleKey != 0) {
        p.Weight = m_posColumns.Float(pos, kWeight);
        p.Volume = m_posColumns.Float(pos, kVolume) / 1000000.0;
        p.Taric = m_posColumns.Str(pos, kTaric);
        p.GoodsGroup = m_posColumns.Integer(pos, kGoodsGroupKey);
        p.GoodsGroupName = m_posColumns.Str(pos, kGroupName);
        p.PurchaseArticle = m_posColumns.Float(pos, kPurchaseArticle);
    } else if (!p.ArtNo.isEmpty()) {
        auto cached = m_articleCache.constFind(p.ArtNo);
        QVector<QVariant> values;
        if (cached != m_articleCache.constEnd()) {
            values = cached.value();
        } else {
            aux.SetLabel(QStringLiteral("GetWarenGruppe"));
            m_reader.Statements().ArticleStatement(aux, p.ArtNo);
            values = {0.0, 0.0, QString(), 0, QString(), 0.0};
            if (aux.Open()) {
                if (!aux.Eof())
                    values = {aux.FieldAsFloat(QStringLiteral("artgewicht")),
                              aux.FieldAsFloat(QStringLiteral("artvolume")),
                              aux.FieldAsString(QStringLiteral("cTaric")),
                              aux.FieldAsInteger(QStringLiteral("kWarenGruppe")),
                              aux.FieldAsString(QStringLiteral("WarenGruppe")),
                              aux.FieldAsFloat(QStringLiteral("aEKNetto"))};
                aux.Close();
            }
            aux.ClearSQL();
            aux.SetLabel(QStringLiteral("NichtGetWarenGruppe"));
            m_articleCache.insert(p.ArtNo, values);
        }
        p.Weight = values[0].toDouble();
        p.Volume = values[1].toDouble() / 1000000.0;
        p.Taric = values[2].toString();
        p.GoodsGroup = values[3].toInt();
        p.GoodsGroupName = values[4].toString();
        p.PurchaseArticle = values[5].toDouble();
    }
}

// What the positions of one document gather while they are read.
struct TPositionClassifier::TPositionRun {
    TGoodsGroups Groups;
    // The rate (tenths) of the first position with a quantity; -1 before it.
    int ReferenceRate = -1;
    // A later rate above 0 differs from it.
    bool Mixed = false;
    // The tax class of the last article, for the positions without one.
    qint32 LastTaxClass = -1;
    qint64 Total = 0;
    bool Blind = false;
    // Credit notes take the date of their invoice.
    bool CreditBillDate = false;
    // The amounts per rate for the deposit rows (editions with booking lines).
    TBGKonten* Lines = nullptr;
};

void TPositionClassifier::ProcessDocumentPositions(TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                                            TPositionResult& result)
{
    result = TPositionResult();
    TPositionRun run;
    run.Blind = Settings().Blind;
    run.CreditBillDate = Settings().DATEV && Settings().DATEV->Sales.CreditGetBillDate;
    TSQLCont* rows = OpenPositions(head, result);
    // The amounts per rate are gathered only for a document that books them:
    // a down-payment document shipped within the home country.
    const QString home = m_reader.HomeISO();
    const bool booksDeposits =
        head.DepositDocument && head.ShipFromCountry == home && head.DeliveryCountry == home;
    run.Lines = booksDeposits ? EmptyBookingLines() : nullptr;

    if (rows)
        m_posColumns.Follow(*rows);
    while (rows && !rows->Eof()) {
        TSQLCont& pos = *rows;
        double vatRate = 0.0;
        TPositionData p = ReadPositionValues(pos, aux, run, vatRate);
        ClassifyPosition(pos, head, p, vatRate, run, result);
        // Positions without quantity or price are left out.
        if ((p.Quantity == 0.0 || p.GrossPrice == 0.0) && !JTL().Order.BillNoFromPos) {
            pos.Next();
            continue;
        }
        BookPosition(pos, aux, head, euCheck, p, vatRate, run, result);
        pos.Next();
    }
    // Down-payment invoices at home book their amounts per rate.
    if (run.Lines) {
        AddDepositBookings(*run.Lines, head.OID, head.DebtorAccount);
        run.Lines->Clear();
    }
    AddOrderVoucher(aux, head, euCheck, run, result);
    result.Total = run.Total;
    TSalesChecks::AddPositionIssues(Settings(), head, run.Mixed, result);
    aux.SetLabel(QStringLiteral("NotProcessDocPos"));
}

TSQLCont* TPositionClassifier::OpenPositions(const TOrderHeadData& head, TPositionResult& result)
{
    const bool creditNote = head.Prefix != QLatin1String("R") && head.Prefix != QLatin1String("S");
    try {
        // A document of the batch read before takes its rows from it (none when it has none).
        if (!m_positionCont || m_positionBatchCredit != creditNote || !m_positionAsked.contains(head.PosID))
            ReadPositionBatch(head, creditNote);
        const auto range = m_positionRanges.constFind(head.PosID);
        if (range == m_positionRanges.constEnd()) {
            m_positionRows->ShowKeptRows(0, 0);
        } else {
            m_positionRows->ShowKeptRows(range->first, range->second);
            // Room for every row and the order's voucher: the stored positions are not moved while they grow.
            m_reader.m_doc.Stored.Positions.reserve(m_reader.m_doc.Stored.Positions.size() + range->second + 1);
        }
        return m_positionRows;
    } catch (const ESQLContError& e) {
        m_positionAsked.clear();
        m_positionRanges.clear();
        result.ReadFailed = true;
        WriteLog(QStringLiteral("ProcessBelegPos: ") + e.Text());
        ReportPositionFailure(*m_positionCont, e.Text());
        m_reader.Checks().PositionsUnreadable();
        return nullptr;
    }
}

const TPositionClassifier::TRowAhead& TPositionClassifier::RowAhead(const TKeptColumn& ids, const TKeptColumn& kinds,
                                                                    qsizetype i)
{
    while (m_rowsAhead.size() <= i) {
        const qsizetype row = m_rowsAhead.size();
        m_rowsAhead.append({TSQLCont::LargeIntOfValue(ids.at(row)), IsCreditNoteKind(kinds.at(row))});
    }
    return m_rowsAhead.at(i);
}

QVector<qint64> TPositionClassifier::DocumentKeysAhead(qint64 current, bool creditNote)
{
    QVector<qint64> keys{current};
    if (!m_reader.m_aheadCont || m_reader.m_aheadCont->Eof() || m_reader.m_batchSize <= 1)
        return keys;
    TKeptColumn ids;
    TKeptColumn kinds;
    try {
        ids = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("PosID"), m_reader.m_batchSize);
        kinds = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("BelegTyp"), m_reader.m_batchSize);
    } catch (const ESQLContError&) {
        // A document statement without these columns: the document alone.
        return keys;
    }
    keys.reserve(m_reader.m_batchSize);
    QSet<qint64> seen{current};
    for (qsizetype i = 0; i < ids.size() && i < kinds.size(); ++i) {
        // Credit notes ("170") read their positions from the credit note's tables.
        const TRowAhead& row = RowAhead(ids, kinds, i);
        if (row.Credit == creditNote && !seen.contains(row.Key)) {
            seen.insert(row.Key);
            keys.append(row.Key);
        }
    }
    return keys;
}

QVector<qint64> TPositionClassifier::NextBatchKeys(bool creditNote)
{
    if (!m_reader.m_aheadCont || m_reader.m_aheadCont->Eof() || m_reader.m_batchSize <= 1)
        return {};
    TKeptColumn ids;
    TKeptColumn kinds;
    try {
        // The rows the next batch takes lie within twice a batch from here.
        ids = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("PosID"), 2 * m_reader.m_batchSize + 1);
        kinds = m_reader.m_aheadCont->ColumnAhead(QStringLiteral("BelegTyp"), 2 * m_reader.m_batchSize + 1);
    } catch (const ESQLContError&) {
        return {};
    }
    const qsizetype rows = qMin(ids.size(), kinds.size());
    // The first document that the batch read does not hold.
    qsizetype first = -1;
    for (qsizetype i = 1; i < rows && first < 0; ++i) {
        const TRowAhead& row = RowAhead(ids, kinds, i);
        if (row.Credit != creditNote)
            return {};
        if (!m_positionAsked.contains(row.Key))
            first = i;
    }
    if (first < 0)
        return {};
    // From there as DocumentKeysAhead takes them.
    const qint64 start = RowAhead(ids, kinds, first).Key;
    QVector<qint64> keys{start};
    keys.reserve(m_reader.m_batchSize);
    QSet<qint64> seen{start};
    for (qsizetype i = first; i < rows && i < first + m_reader.m_batchSize; ++i) {
        const TRowAhead& row = RowAhead(ids, kinds, i);
        if (row.Credit == creditNote && !seen.contains(row.Key)) {
            seen.insert(row.Key);
            keys.append(row.Key);
        }
    }
    return keys;
}

void TPositionClassifier::FillPositionBatch(TSQLCont& pos, const TBatchStatement& statement, const QVector<qint64>& keys)
{
    pos.ClearSQL();
    for (const QString& line : statement.Sql)
        pos.AddSQL(line);
    // Always as many keys as a batch holds (the last one repeated): one text, prepared once.
    for (qsizetype i = 0; i < statement.Names.size(); ++i)
        pos.SetParamLargeInt(statement.Names.at(i), keys.at(qMin<qsizetype>(i, keys.size() - 1)));
}

QString TPositionClassifier::PositionBatchKey(const QString& text, const QVector<qint64>& keys)
{
    QString key;
    key.reserve(text.size() + 1 + keys.size() * 12);
    key += text;
    key += QLatin1Char('\x1f');
    for (const qint64 k : keys) {
        TSQLValues::AppendWholeNumber(key, k);
        key += QLatin1Char(',');
    }
    return key;
}

const TBatchStatement& TPositionClassifier::PositionBatchStatement(const QString& prefix, bool creditNote)
{
    // The text is the same for every batch of a read: made once for each kind
    // (and again only when the ERP's version or the batch size is another).
    TBatchStatement& made = m_batchStatements[creditNote];
    if (made.Sql.isEmpty() || made.Size != m_reader.m_batchSize || made.Version != m_reader.WawiInfo().VersionKey) {
        made = TBatchStatement(m_reader.Statements().PositionSQL(prefix, QString(), m_reader.m_batchSize),
                               QStringLiteral("posid"), m_reader.m_batchSize, m_reader.WawiInfo().VersionKey);
    }
    return made;
}

void TPositionClassifier::ReadPositionBatch(const TOrderHeadData& head, bool creditNote)
{
    m_positionAsked.clear();
    m_positionRanges.clear();
    m_positionRows = nullptr;
    m_reader.MakeBatchReaders(m_positionCont, m_positionAhead, QStringLiteral("ProcessBelegPos"));
    m_positionBatchCredit = creditNote;
    // The rows ahead are read anew for this batch (the document statement moved on).
    m_rowsAhead.clear();
    const QVector<qint64> keys = DocumentKeysAhead(head.PosID, creditNote);
    const TBatchStatement& statement = PositionBatchStatement(head.Prefix, creditNote);
    // The batch read ahead when it is this one; otherwise the statement runs here.
    TSQLCont* rows = m_positionAhead ? m_positionAhead->Take(PositionBatchKey(statement.Text, keys)) : nullptr;
    if (!rows) {
        rows = m_positionCont.get();
        FillPositionBatch(*rows, statement, keys);
        rows->OpenWithoutMessage();
        if (!rows->KeepAllRows()) {
            const QString error = rows->LastError();
            // A result that broke off leaves the look-up connection free all the same.
            rows->Close();
            throw ESQLContError(QStringLiteral("EDatabaseError"), error);
        }
    }
    // The rows come by document: each document's rows are one range.
    // Each row's key is read by the column's position, the row shown alone
    // (the document's rows are shown when it is read).
    const int count = rows->KeptRowCount();
    const int keyColumn = count > 0 ? rows->FieldIndex(QStringLiteral("BelegKey")) : -1;
    const auto keyAt = [rows, keyColumn](int row) {
        rows->ShowKeptRows(row, 1);
        return rows->FieldAsLargeIntAt(keyColumn);
    };
    for (int row = 0; row < count;) {
        const qint64 key = keyAt(row);
        int end = row + 1;
        while (end < count && keyAt(end) == key)
            ++end;
        m_positionRanges.insert(key, {row, end - row});
        row = end;
    }
    for (const qint64 key : keys)
        m_positionAsked.insert(key);
    m_positionRows = rows;
    // The next batch is read while this one's documents are worked through.
    if (m_positionAhead) {
        const QVector<qint64> next = NextBatchKeys(creditNote);
        if (!next.isEmpty())
            m_positionAhead->Start(PositionBatchKey(statement.Text, next), [statement, next](TSQLCont& pos) {
                FillPositionBatch(pos, statement, next);
            });
    }
}

TBGKonten* TPositionClassifier::EmptyBookingLines()
{
    if (!Edition().BookingLines)
        return nullptr;
    if (!m_bookingLines || m_bookingLines->Decimals != m_reader.m_precision)
        m_bookingLines = std::make_unique<TBGKonten>(m_reader.m_precision, true);
    m_bookingLines->Clear();
    return m_bookingLines.get();
}

TPositionData TPositionClassifier::ReadPositionValues(TSQLCont& pos, TSQLCont& aux, const TPositionRun& run,
                                               double& vatRate)
{
    TPositionData p;
    p.ArticleKey = m_posColumns.LargeInt(pos, kArtID);
    p.ArtNo = m_posColumns.Str(pos, kArtNr);
    p.Name = run.Blind ? QStringLiteral("Artikelbezeichnung") : m_posColumns.Str(pos, kName);
    ReadArticleData(pos, aux, p);
    p.PartListKey = m_posColumns.LargeInt(pos, kPartList);
    // A value the position cannot do without makes the document an error when it is missing or no number.
    TSalesChecks& checks = m_reader.Checks();
    p.Quantity = checks.Number(pos, m_posColumns, kQuantity, QStringLiteral("Menge"), true);
    vatRate = checks.Number(pos, m_posColumns, kVatRate, QStringLiteral("Steuersatz"), true);
    p.NetPrice = checks.Number(pos, m_posColumns, kNetPrice, QStringLiteral("Nettopreis"), true);
    if (m_posColumns.IsNull(pos, kGrossPrice))
        p.GrossPrice = double(RoundEven((vatRate + 100.0) * p.NetPrice)) / 100.0;
    else
        p.GrossPrice = checks.Number(pos, m_posColumns, kGrossPrice, QStringLiteral("Bruttopreis"), false);
    p.Discount = checks.Number(pos, m_posColumns, kDiscount, QStringLiteral("Rabatt"), false);
    p.Purchase = m_posColumns.Float(pos, kPurchase);
    p.WarehouseKey = m_posColumns.Integer(pos, kWarehouseKey);
    if (p.PurchaseArticle == 0.0)
        p.PurchaseArticle = m_posColumns.Float(pos, kPurchaseStock);
    return p;
}

void TPositionClassifier::ClassifyPosition(TSQLCont& pos, const TOrderHeadData& head, TPositionData& p, double vatRate,
                                    TPositionRun& run, TPositionResult& result)
{
    const bool hasQuantity = RoundEven(p.Quantity * 1000.0) != 0;
    // The VAT-cut class follows the first rate of a position with a quantity.
    if (result.VatCutClass == 0 && hasQuantity) {
        const qint64 tenths = RoundEven(vatRate * 10.0);
        if (tenths == 190 || tenths == 70)
            result.VatCutClass = 1;
        else if (tenths == 160 || tenths == 50)
            result.VatCutClass = 2;
    }
    // LS-POS returns count nothing when the client says so.
    if (JTL().LSPOSIgnoreRueckgabe && head.PlatformId.contains(QLatin1String("LS-POS"))
        && p.ArtNo == QStringLiteral("RÜCKGABE")) {
        p.Quantity = 0.0;
        p.Name = QStringLiteral("(ignoriert) ") + p.Name;
    }
    // Rates above 0 that differ from the first one make the document mixed.
    if (hasQuantity) {
        const int rate = int(RoundEven(vatRate * 10.0));
        if (run.ReferenceRate == -1) {
            run.ReferenceRate = rate;
            run.Mixed = false;
        } else if (rate > 0 && rate != run.ReferenceRate) {
            run.Mixed = true;
        }
    }
    // Articles count for the document's goods group; other positions take the leading group.
    const qint64 groupCents = RoundEven(p.Quantity * p.GrossPrice * 100.0);
    if (m_posColumns.IsNull(pos, kType)) {
        if (head.Sign == 1 || !p.ArtNo.isEmpty()) {
            p.Type = -1;
            p.KindText = QStringLiteral("Ware");
        } else {
            p.Type = 0;
            PositionTypeCode(0, p.ArtNo, p.KindText);
        }
        run.Groups.Add(p.GoodsGroup, groupCents);
    } else {
        p.Type = m_posColumns.Integer(pos, kType);
        PositionTypeCode(p.Type, p.ArtNo, p.KindText);
        if (p.Type == 1)
            run.Groups.Add(p.GoodsGroup, groupCents);
        else
            p.GoodsGroup = run.Groups.Top();
    }
}

void TPositionClassifier::BookPosition(TSQLCont& pos, TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                                TPositionData& p, double vatRate, TPositionRun& run, TPositionResult& result)
{
    // A position without tax class takes the one of the article before it.
    qint32 taxClass;
    if (!m_posColumns.IsNull(pos, kTaxClass))
        taxClass = m_posColumns.Integer(pos, kTaxClass);
    else
        taxClass = (p.Type == 1 || run.Mixed) ? -1 : run.LastTaxClass;
    if (p.Type == 1)
        run.LastTaxClass = taxClass;
    p.ERPLedger = KeepDigits(m_posColumns.Str(pos, kLedger), false).trimmed();
    if (p.ERPLedger.isEmpty())
        p.ERPLedger = head.OrderLedger;
    if (!result.PricedVat0 && p.GrossPrice != 0.0)
        result.PricedVat0 = vatRate == 0.0;
    if (!result.WithVat)
        result.WithVat = vatRate > 0.0;
    T_TaxData taxCase = NewTaxCase(head, qint32(RoundEven(vatRate * 10.0)), taxClass, run.CreditBillDate);
    taxCase.GoodsGroupId = p.GoodsGroup;
    taxCase.CustomerGroupId = head.CustomerGroup;
    taxCase.PlatformId = head.PlatformKey;
    ++result.Count;
    p.Sign = double(head.Sign);
    AddPosition(&aux, head.OID, p, m_reader.m_factor, taxCase, euCheck, result.VatIdAside, run.Total, result.PendingIssue);
    if (run.Lines)
        run.Lines->AddLine({.TaxRateId = 0, .Account = QStringLiteral("1"), .ContraAccount = QStringLiteral("1"),
                            .Kost1 = QStringLiteral("0"), .Kost2 = QStringLiteral("0"), .Vat = taxCase.Vat},
                           p.GrossPrice * p.Quantity);
}

void TPositionClassifier::AddOrderVoucher(TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                                   TPositionRun& run, TPositionResult& result)
{
    // The order's voucher is a position of its own without VAT.
    if (head.VoucherAmount == 0.0)
        return;
    T_TaxData taxCase = NewTaxCase(head, 0, -1, run.CreditBillDate);
    TPositionData p;
    p.ArtNo = QStringLiteral("jtl_voucher_order");
    p.Name = QStringLiteral("Gutschein im Auftrag");
    p.Type = -1;
    p.Quantity = 1.0;
    p.GrossPrice = head.VoucherAmount;
    p.NetPrice = head.VoucherAmount;
    p.Sign = 1.0;
    p.KindText = QStringLiteral("Gutschein");
    AddPosition(&aux, head.OID, p, m_reader.m_factor, taxCase, euCheck, result.VatIdAside, run.Total, result.PendingIssue);
    ++result.Count;
}

void TPositionClassifier::AddDepositBookings(const TBGKonten& lines, const QString& oid, const QString& debtorAccount)
{
    if (!Settings().DATEV)
        return;
    const RDeposits& deposits = Settings().DATEV->Deposits;
    auto book = [&](const TBGLine& line) {
        if (line.Amount == 0)
            return;
        QString ledger = deposits.LedgerOther;
        for (const RSachKontoDeposit& row : deposits.Rows)
            if (row.Vat == line.Vat) {
                ledger = row.Ledger;
                break;
            }
        if (ledger.trimmed().isEmpty())
            return;
        AddDepositBooking(oid, ledger, debtorAccount, double(line.Amount) / 100.0, line.Vat);
    };
    TBGLine line;
    const int count = lines.GetSingleLine(line);
    if (count == 1) {
        book(line);
        return;
    }
    for (int n = 1; n <= count; ++n) {
        lines.GetLine(n, line);
        book(line);
    }
}

bool TPositionClassifier::AddDepositBooking(const QString& oid, const QString& ledger, const QString& contraAccount,
                                     double amount, int vat)
{
    TStoredPosition row = EmptyStored<TStoredPosition>();
    SetStored(row, TPositionField::CostCentre1, &TStoredPosition::CostCentre1, QString());
    SetStored(row, TPositionField::CostCentre2, &TStoredPosition::CostCentre2, QString());
    SetStored(row, TPositionField::OID, &TStoredPosition::OID, oid);
    SetStored(row, TPositionField::ArticleNo, &TStoredPosition::ArticleNo, QStringLiteral("Anzahlung"));
    SetStored(row, TPositionField::Quantity, &TStoredPosition::Quantity, 1.0);
    SetStored(row, TPositionField::Weight, &TStoredPosition::Weight, 0.0);
    SetStored(row, TPositionField::Taric, &TStoredPosition::Taric, QString());
    SetStored(row, TPositionField::GrossPrice, &TStoredPosition::GrossPrice, amount);
    SetStored(row, TPositionField::NetPrice, &TStoredPosition::NetPrice, amount);
    SetStored(row, TPositionField::Discount, &TStoredPosition::Discount, 0.0);
    SetStored(row, TPositionField::BookingText, &TStoredPosition::BookingText, QString());
    SetStored(row, TPositionField::Name, &TStoredPosition::Name, QStringLiteral("Anzahlungsbuchung"));
    SetStored(row, TPositionField::VatRate, &TStoredPosition::VatRate, double(vat) / 10.0);
    SetStored(row, TPositionField::Ledger, &TStoredPosition::Ledger, ledger);
    SetStored(row, TPositionField::ContraAccount, &TStoredPosition::ContraAccount, contraAccount);
    m_reader.m_doc.Stored.Positions.append(std::move(row));
    return true;
}

void TPositionClassifier::FindPositionLedger(const QString& erpLedger, T_TaxData& taxCase, const TEUCheck& euCheck,
                                      QString& ledger, QString& issue, QString& issue2, TEUClass& euClass)
{
    ledger.clear();
    issue.clear();
    issue2.clear();
    if (m_reader.TaxLedgerMapping)
        m_reader.TaxLedgerMapping->FindLedger(ledger, taxCase, euCheck, issue, issue2, euClass, Settings());
    if (ledger.isEmpty()) {
        if (!m_reader.DefaultLedgerMapping && Settings().DATEV) {
            m_reader.DefaultLedgerMapping = std::make_unique<TTaxLedgerMapping>(m_reader.Countries());
            m_reader.DefaultLedgerMapping->BuildTaxCases(*Settings().DATEV);
            m_reader.DefaultLedgerMapping->BuildOSSCases(*Settings().DATEV);
            if (!m_reader.TaxLedgerMapping)
                WriteLog(QStringLiteral("Belege einlesen: der Mandant hat keine eigenen Kontenregeln, es gelten die "
                                        "Standardregeln der Buchhaltungs-Einstellungen"));
        }
        if (m_reader.DefaultLedgerMapping) {
            m_reader.DefaultLedgerMapping->FindLedger(ledger, taxCase, euCheck, issue, issue2, euClass, Settings());
            // A sale into another EU country at a rate that no rule of its case knows (home
            // VAT charged although taxable there, or shipped from a country without rules)
            // books on the EU accounts of the home country. (The day is made only
            // where it is asked: a local time's conversion for every position else.)
            const auto day = [&taxCase] {
                QDateTime d = taxCase.Date;
                if (d.isValid())
                    d.setTime(QTime(0, 0));
                return d;
            };
            const QString home = m_reader.HomeISO();
            if (ledger.isEmpty() && taxCase.ShipTo != home && euCheck.IsEUMember(taxCase.ShipTo, day())) {
                T_TaxData euCase = taxCase;
                euCase.ShipFrom = home;
                euCase.TaxTarget = QStringLiteral("EU");
                m_reader.DefaultLedgerMapping->FindLedger(ledger, euCase, euCheck, issue, issue2, euClass, Settings());
            }
        }
    }
    if (JTL().OrderLedger != 0 && !erpLedger.isEmpty())
        ledger = erpLedger;
}

double TPositionClassifier::DiscountedPrice(double price, double discount, qint64 amountFactor)
{
    if (discount == 100.0)
        return 0.0;
    if (discount != 0.0)
        return double(RoundEven((100.0 - discount) * double(amountFactor / 100) * price)) / double(amountFactor);
    return double(RoundEven(double(amountFactor) * price)) / double(amountFactor);
}

bool TPositionClassifier::AddPosition(TSQLCont* aux, const QString& oid, const TPositionData& pos, qint64 amountFactor,
                               T_TaxData& taxCase, const TEUCheck& euCheck, bool& vatIdAside, qint64& total,
                               QString& pendingIssue)
{
    if (aux)
        aux->SetLabel(QStringLiteral("AddProduct"));
    const TEditionSwitches edition = Edition();
    TAppendedRecord<TStoredPosition> appended(m_reader.m_doc.Stored.Positions);
    TStoredPosition& row = appended.Record();
    const QString fixCostUnit = Settings().DATEV ? Settings().DATEV->Sales.FixCostUnit : QString();
    QString kost1 = taxCase.Kost1;
    if (kost1 == QLatin1String("0") || kost1.isEmpty())
        kost1 = fixCostUnit;
    if (edition.CostUnits) {
        SetStored(row, TPositionField::CostCentre1, &TStoredPosition::CostCentre1, kost1);
        SetStored(row, TPositionField::CostCentre2, &TStoredPosition::CostCentre2, taxCase.Kost2);
    } else {
        SetStored(row, TPositionField::CostCentre1, &TStoredPosition::CostCentre1, fixCostUnit);
        SetStored(row, TPositionField::CostCentre2, &TStoredPosition::CostCentre2, QString());
    }
    SetStored(row, TPositionField::OID, &TStoredPosition::OID, oid);
    SetStored(row, TPositionField::ArticleNo, &TStoredPosition::ArticleNo, pos.ArtNo);
    SetStored(row, TPositionField::Quantity, &TStoredPosition::Quantity, pos.Quantity);
    SetStored(row, TPositionField::Weight, &TStoredPosition::Weight, pos.Weight);
    SetStored(row, TPositionField::Volume, &TStoredPosition::Volume, pos.Volume);
    SetStored(row, TPositionField::Taric, &TStoredPosition::Taric, pos.Taric);
    SetStored(row, TPositionField::Discount, &TStoredPosition::Discount, pos.Discount);
    SetStored(row, TPositionField::BookingText, &TStoredPosition::BookingText, pos.KindText);
    if (taxCase.TaxClass >= 0)
        SetStored(row, TPositionField::TaxClass, &TStoredPosition::TaxClass, taxCase.TaxClass);
    SetStored(row, TPositionField::Name, &TStoredPosition::Name, pos.Name);
    SetStored(row, TPositionField::GoodsGroupKey, &TStoredPosition::GoodsGroupKey, pos.GoodsGroup);
    SetStored(row, TPositionField::ArticleKey, &TStoredPosition::ArticleKey, pos.ArticleKey);
    SetStored(row, TPositionField::GoodsGroup, &TStoredPosition::GoodsGroup, pos.GoodsGroupName);
    SetStored(row, TPositionField::PartListKey, &TStoredPosition::PartListKey, qint32(pos.PartListKey));
    double gross = pos.GrossPrice * pos.Sign;
    const double net = pos.NetPrice * pos.Sign;
    gross = DiscountedPrice(gross, pos.Discount, amountFactor);
    const int rate = taxCase.Vat;
    TTaxCaseNote note = TTaxCaseNote::None;
    ClassifyTaxCase(note, taxCase, euCheck, vatIdAside, rate, Settings());
    pendingIssue = TSalesChecks::TaxCaseNoteText(note);
    SetStored(row, TPositionField::VatRate, &TStoredPosition::VatRate, double(rate) / 10.0);
    SetStored(row, TPositionField::GrossPrice, &TStoredPosition::GrossPrice, gross);
    SetStored(row, TPositionField::NetPrice, &TStoredPosition::NetPrice,
              DiscountedPrice(net, pos.Discount, amountFactor));
    SetStored(row, TPositionField::PurchasePrice, &TStoredPosition::PurchasePrice, pos.Purchase);
    SetStored(row, TPositionField::ArticlePurchasePrice, &TStoredPosition::ArticlePurchasePrice, pos.PurchaseArticle);
    total += RoundEven(pos.Quantity * gross * double(amountFactor));
    // Every position books on the account and with the tax keys of its ledger rule.
    TEUClass euClass = TEUClass::None;
    QString ledger, issue, issue2;
    FindPositionLedger(pos.ERPLedger, taxCase, euCheck, ledger, issue, issue2, euClass);
    if (!ledger.isEmpty())
        SetStored(row, TPositionField::Ledger, &TStoredPosition::Ledger, ledger);
    else if (m_reader.TaxLedgerMapping || m_reader.DefaultLedgerMapping)
        m_reader.Checks().MissingLedgerRule(taxCase, rate);
    if (!issue2.isEmpty())
        SetStored(row, TPositionField::SecondIssue, &TStoredPosition::SecondIssue, issue2);
    bool numericKey = false;
    const int key = issue.toInt(&numericKey);
    if (edition.Sage) {
        if (!issue.isEmpty())
            SetStored(row, TPositionField::VatCode, &TStoredPosition::VatCode, issue);
        else if (pos.ArtNo == QLatin1String("jtl_RappenRouding"))
            m_reader.Checks().MissingSageCode();
    } else if (numericKey) {
        SetStored(row, TPositionField::TaxKey, &TStoredPosition::TaxKey, key);
    }
    if (edition.Warehouse && pos.WarehouseKey >= 1 && aux) {
        QString name, iso, postCode;
        m_reader.GetStorageData(*aux, pos.WarehouseKey, name, iso, postCode);
        SetStored(row, TPositionField::WarehouseCountry, &TStoredPosition::WarehouseCountry, iso);
        SetStored(row, TPositionField::WarehousePostCode, &TStoredPosition::WarehousePostCode, postCode);
    }
    SetStored(row, TPositionField::IsEU, &TStoredPosition::IsEU, IsEU(euClass));
    SetStored(row, TPositionField::IsIntraEUDelivery, &TStoredPosition::IsIntraEUDelivery, IsIntraEUDelivery(euClass));
    SetStored(row, TPositionField::Kind, &TStoredPosition::Kind, pos.Type == 1 ? 1 : 10);
    appended.Keep();
    if (aux)
        aux->SetLabel(QStringLiteral("NotAddProduct"));
    return true;
}
