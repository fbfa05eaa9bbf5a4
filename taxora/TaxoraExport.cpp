#include "taxora/TaxoraExport.h"

#include "taxora/AmazonVCS.h"
#include "taxora/TaxoraFileExport.h"
#include "taxrules/TaxFunctions.h"
#include "erp/OrderTables.h"
#include "erp/StoreReading.h"
#include "base/AppEnv.h"
#include "erp/StoredDocumentReader.h"
#include "base/AppEnv.h"
#include "base/CodePage.h"
#include "base/FileSetWriter.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "base/Progress.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// A field may hold no character that ends the field or the line.
constexpr bool BreaksField(QChar c)
{
    switch (c.unicode()) {
    case '"':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x0085:  // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
        return true;
    default:
        return false;
    }
}

// The field without the characters that would end the field or the line.
QString CleanField(const QString& value)
{
    for (QChar c : value) {
        if (BreaksField(c)) {
            QString kept;
            kept.reserve(value.size());
            for (QChar k : value)
                if (!BreaksField(k))
                    kept += k;
            return kept;
        }
    }
    return value;
}

bool IsPlainAscii(const QString& value)
{
    for (QChar c : value)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Fields in double quotes, separated by ",", in Windows-1252. Fields with
// letters beyond ASCII go through the code-page helper together, joined by
// line feeds (which no cleaned field holds and the helper keeps as they are).
QByteArray QuotedFields(const QString* values, int count)
{
    QByteArray encoded[24];
    Q_ASSERT(count <= 24);
    QString joined;
    int wide[24];
    int wideCount = 0;
    for (int i = 0; i < count; ++i) {
        const QString field = CleanField(values[i]);
        if (IsPlainAscii(field)) {
            encoded[i] = ToWindows1252(field);
        } else {
            if (wideCount > 0)
                joined += QLatin1Char('\n');
            joined += field;
            wide[wideCount++] = i;
        }
    }
    if (wideCount > 0) {
        const QList<QByteArray> parts = ToWindows1252(joined).split('\n');
        for (int k = 0; k < wideCount; ++k)
            encoded[wide[k]] = parts.value(k);
    }
    QByteArray line;
    line.reserve(256);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ',';
        line += '"';
        line += encoded[i];
        line += '"';
    }
    return line;
}

// The ASCII characters a field keeps as they are: all but those that would end
// the field or the line, and the substitute character the code page does not write.
constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> plain{};
    for (int c = 0; c < 128; ++c)
        plain[size_t(c)] = !BreaksField(QChar(c)) && c != 0x1A;
    return plain;
}();

// The most bytes WritePlainFields writes for the fields.
qsizetype PlainFieldsBound(const QStringView* values, int count)
{
    qsizetype bound = 0;
    for (int i = 0; i < count; ++i)
        bound += values[i].size() + 3;
    return bound;
}

// Writes the fields as QuotedFields does, at out, where every character the
// fields keep is one byte of Windows-1252 as it stands: ASCII, and the Latin-1
// letters from U+00A0 on, where the code page and Unicode agree and no accent
// can join a letter. Returns the end of what it wrote, or null when a field
// needs the code-page helper.
char* WritePlainFields(char* out, const QStringView* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            *out++ = ',';
        *out++ = '"';
        const char16_t* c = values[i].utf16();
        const char16_t* const end = c + values[i].size();
#if defined(__SSE2__)
        // Eight characters at a time while all are printable ASCII but '"'.
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i flip = _mm_set1_epi16(short(0x8000));
        const __m128i printable = _mm_set1_epi16(short(0x8000 + 0x7F - 0x20));
        const __m128i quote = _mm_set1_epi16('"');
        while (end - c >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            // v - 0x20 below 0x5F, compared without sign.
            const __m128i inRange = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(v, space), flip), printable);
            if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi16(v, quote), inRange)) != 0xFFFF)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            c += 8;
        }
#endif
        for (; c != end; ++c) {
            const char16_t u = *c;
            if (u < 0x80 ? kPlainAscii[u] : (u >= 0xA0 && u <= 0xFF))
                *out++ = char(u);
            else if (!BreaksField(QChar(u)))
                return nullptr;
        }
        *out++ = '"';
    }
    return out;
}

// Appends QuotedFields(values, count), written directly where it can be.
void AppendQuotedFields(QByteArray& line, const QStringView* values, int count)
{
    const qsizetype start = line.size();
    line.resize(start + PlainFieldsBound(values, count));
    if (const char* end = WritePlainFields(line.data() + start, values, count)) {
        line.resize(end - line.constData());
        return;
    }
    line.resize(start);
    QVarLengthArray<QString, 16> texts;
    for (int i = 0; i < count; ++i)
        texts.append(values[i].toString());
    line += QuotedFields(texts.constData(), count);
}

// The most bytes WriteAmountField writes.
constexpr qsizetype kAmountFieldBound = 28;

// Writes "," and the amount in its decimals, as FormatFixedDE(amount,
// decimals, decimals, false) writes it ("-1234,50"), in double quotes.
char* WriteAmountField(char* out, qint64 amount, int decimals)
{
    static constexpr char kPairs[] = "0001020304050607080910111213141516171819"
                                     "2021222324252627282930313233343536373839"
                                     "4041424344454647484950515253545556575859"
                                     "6061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // The digits of the magnitude from the end of the buffer on.
    char digits[24];
    char* const last = digits + sizeof digits;
    char* first = last;
    quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    while (magnitude >= 100) {
        first -= 2;
        std::memcpy(first, kPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, kPairs + 2 * magnitude, 2);
    } else {
        *--first = char('0' + magnitude);
    }
    while (last - first < decimals + 1)
        *--first = '0';
    const qsizetype whole = (last - first) - decimals;
    *out++ = ',';
    *out++ = '"';
    if (amount < 0)
        *out++ = '-';
    std::memcpy(out, first, size_t(whole));
    out += whole;
    if (decimals > 0) {
        *out++ = ',';
        std::memcpy(out, first + whole, size_t(decimals));
        out += decimals;
    }
    *out++ = '"';
    return out;
}

// The date as "dd.MM.yyyy". A year of four digits is written into the
// caller's buffer, and the text only points at it while the buffer lives.
QString DateText(const QDate& date, char16_t (&buffer)[10])
{
    if (!date.isValid())
        return QString();
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 0 || y > 9999)
        return QString::asprintf("%2.2d.%2.2d.%4.4d", d, m, y);
    const char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.',
                               char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'.',
                               char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    std::copy(std::begin(text), std::end(text), buffer);
    return QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 10);
}

QString DateText(const QDate& date)
{
    char16_t buffer[10];
    QString text = DateText(date, buffer);
    text.detach();  // its own copy of the buffer
    return text;
}

// "1234567" masked as "12" + "12345" + the rest from the eighth character on.
QString MaskVatId(const QString& vatId)
{
    if (vatId.size() <= 8)
        return vatId;
    QString masked = vatId;
    masked.replace(2, 5, QStringLiteral("12345"));
    return masked;
}

}  // namespace

// ---- groups ------------------------------------------------------------------------

TTaxoraGroups::TTaxoraGroups(int precision)
    : m_decimals(qBound(0, precision, 18))
{
    m_groups.reserve(8);
}

void TTaxoraGroups::AddLine(qint32 rateTenths, TEUClass euClass, double amount)
{
    // An amount within a millionth of a whole number of units is that number,
    // whatever the binary fraction of the product says.
    double whole = 0;
    const qint64 scaled = NearWhole(amount * double(PowerOfTen(m_decimals)), &whole)
                              ? qint64(whole)
                              : FloatToFixed(amount, m_decimals);
    if (scaled == 0)
        return;
    for (TTaxoraGroup& group : m_groups) {
        if (group.RateTenths == rateTenths && group.EUClass == euClass) {
            group.Amount += scaled;
            return;
        }
    }
    m_groups.push_back(TTaxoraGroup{rateTenths, euClass, scaled});
}

TTaxoraGroup TTaxoraGroups::Group(int n) const
{
    return n >= 0 && n < Count() ? m_groups[size_t(n)] : TTaxoraGroup();
}

qint64 TTaxoraGroups::GrossHundredths(int n) const
{
    return n >= 0 && n < Count() ? RoundHalfAwayFromZero(m_groups[size_t(n)].Amount, m_decimals, 2) : 0;
}

// ---- the export ------------------------------------------------------------------

TTaxoraExport::TTaxoraExport(const QString& folder, const QString& baseName)
    : m_folder(IncludeTrailingPathDelimiter(folder))
    , m_baseName(baseName)
{
}

QString TTaxoraExport::FileName(qint32 counter) const
{
    return m_folder + m_baseName + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".csv");
}

TStoredSelection TTaxoraExport::ReadFields()
{
    return {{THeadField::OID, THeadField::Company, THeadField::VatId, THeadField::VatSource, THeadField::Platform,
             THeadField::OrderNo, THeadField::InternetOrderNo, THeadField::Type, THeadField::Date,
             THeadField::Currency, THeadField::IssueLevel},
            {TAddressField::Kind, TAddressField::Street, TAddressField::PostCode, TAddressField::City,
             TAddressField::Country},
            {TPositionField::GrossPrice, TPositionField::Quantity, TPositionField::VatRate, TPositionField::IsEU,
             TPositionField::IsIntraEUDelivery, TPositionField::ArticleNo}};
}

QVector<QByteArray> TTaxoraExport::DocumentRows(const TStoredDocument& doc, TTaxoraGroups& groups) const
{
    QByteArray text;
    const int count = AppendRows(doc, groups, text);
    QVector<QByteArray> rows;
    rows.reserve(count);
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = text.indexOf("\r\n", at);
        rows.append(text.mid(at, end - at));
        at = end + 2;
    }
    return rows;
}

int TTaxoraExport::AppendRows(const TStoredDocument& doc, TTaxoraGroups& groups, QByteArray& out) const
{
    // The last address of each kind counts.
    const TStoredAddress* delivery = nullptr;
    const TStoredAddress* billing = nullptr;
    for (const TStoredAddress& a : doc.Addresses) {
        if (a.Kind == QLatin1String("Lieferung"))
            delivery = &a;
        else if (a.Kind == QLatin1String("Rechnung"))
            billing = &a;
    }

    groups.Clear();
    for (const TStoredPosition& p : doc.Positions) {
        // Deposit rows repeat amounts the positions of the document already carry.
        if (p.IsDepositBooking())
            continue;
        groups.AddLine(RateTenths(p.VatRate), EUClassFromFlags(p.IsEU, p.IsIntraEUDelivery), p.GrossPrice * p.Quantity);
    }

    int rowCount = 0;
    // Fields 1 to 11 and 16 to 20 are the same in every row of the document:
    // the first row has them written, the others copy them from there.
    qsizetype leading = 0, leadingSize = 0, tail = 0, tailSize = 0;
    QString vatId, documentNo;  // blind
    char16_t dateBuffer[10];
    for (int i = 0; i < groups.Count(); ++i) {
        const qint64 gross = groups.GrossHundredths(i);
        if (gross == 0)
            continue;
        const qint32 rate = groups.Group(i).RateTenths;
        const qint64 vat = VatOfGrossHundredths(rate, gross);
        const qint64 net = gross - vat;

        if (rowCount == 0) {
            const TStoredHead& head = doc.Head;
            const QStringView billingCountry = billing ? QStringView(billing->Country) : QStringView();
            QStringView vatIdText = head.VatId;
            QStringView documentNoText = head.OrderNo;
            if (Blind) {
                documentNo = head.OrderNo;
                const TAmazonVCS vcs(documentNo);
                if (vcs.Kind != TAmazonVCS::KindNoVcs)
                    vcs.ShortenVcsNumber(documentNo);
                vatId = MaskVatId(head.VatId);
                vatIdText = vatId;
                documentNoText = documentNo;
            }
            const QString date = DateText(head.Date, dateBuffer);
            const QStringView headFields[] = {
                head.Company,
                billing ? QStringView(billing->Street) : QStringView(),
                billing ? QStringView(billing->PostCode) : QStringView(),
                billing ? QStringView(billing->City) : QStringView(),
                billingCountry,
                vatIdText,
                documentNoText,
                date,
                head.VatSource,
                delivery && !delivery->Country.isEmpty() ? QStringView(delivery->Country) : billingCountry,
                QStringView()};
            leading = out.size();
            AppendQuotedFields(out, headFields, 11);
            leadingSize = out.size() - leading;
        } else {
            const qsizetype at = out.size();
            out.resize(at + leadingSize);
            std::memcpy(out.data() + at, out.constData() + leading, size_t(leadingSize));
        }
        qsizetype at = out.size();
        out.resize(at + 4 * kAmountFieldBound + 1 + tailSize + 2);
        char* end = out.data() + at;
        end = WriteAmountField(end, rate, 1);
        end = WriteAmountField(end, gross, 2);
        end = WriteAmountField(end, net, 2);
        end = WriteAmountField(end, vat, 2);
        *end++ = ',';
        if (rowCount == 0) {
            out.resize(end - out.constData());
            const TStoredHead& head = doc.Head;
            const QStringView tailFields[] = {head.Currency, head.InternetOrderNo, head.Platform, QStringView(),
                                              head.Type == QLatin1String("O") ? u"Invoice" : u"Credit"};
            tail = out.size();
            AppendQuotedFields(out, tailFields, 5);
            tailSize = out.size() - tail;
            out += "\r\n";
        } else {
            std::memcpy(end, out.constData() + tail, size_t(tailSize));
            end += tailSize;
            *end++ = '\r';
            *end++ = '\n';
            out.resize(end - out.constData());
        }
        ++rowCount;
    }
    return rowCount;
}

TTaxoraExportResult TTaxoraExport::ExportDocumentsToCsv(const TOrderTables& store, qint16 precision,
                                                       IProgress* progress, QStringList* history)
{
    return ExportDocumentsToCsv(store.Database(), store.SortFields(), precision, progress, history);
}

struct TTaxoraExport::TRun
{
    TTaxoraExportResult Result;
    // The files of the run appear together when every one was written; a failure leaves the folder as it was.
    TFileSetWriter Files;
    TTaxoraFileExport Writer{QStringLiteral(",")};
    QStringList Written;
    // The keys (OID) of the documents that have rows in the files, each with
    // its hash: gathered in a list, which costs far less per document than a
    // hash set, and sorted by the hash where the keys are counted or looked up.
    struct THashedKey
    {
        size_t Hash = 0;
        QString Key;
    };
    std::vector<THashedKey> WrittenKeys;
    size_t SortedKeys = 0;

    void AddKey(const QString& key) { WrittenKeys.push_back({qHash(key, 0), key}); }
    void SortKeys()
    {
        if (SortedKeys == WrittenKeys.size())
            return;
        std::sort(WrittenKeys.begin(), WrittenKeys.end(),
                  [](const THashedKey& a, const THashedKey& b) { return a.Hash < b.Hash; });
        SortedKeys = WrittenKeys.size();
    }
    // The number of different keys.
    int DistinctKeys()
    {
        SortKeys();
        int count = 0;
        for (auto group = WrittenKeys.begin(); group != WrittenKeys.end();) {
            auto end = group;
            while (end != WrittenKeys.end() && end->Hash == group->Hash)
                ++end;
            // Keys of equal hash: each counts unless an earlier one is equal to it.
            for (auto k = group; k != end; ++k)
                if (std::none_of(group, k, [&k](const THashedKey& earlier) { return earlier.Key == k->Key; }))
                    ++count;
            group = end;
        }
        return count;
    }
    bool HasKey(const QString& key)
    {
        SortKeys();
        const size_t hash = qHash(key, 0);
        auto k = std::lower_bound(WrittenKeys.begin(), WrittenKeys.end(), hash,
                                  [](const THashedKey& a, size_t h) { return a.Hash < h; });
        for (; k != WrittenKeys.end() && k->Hash == hash; ++k)
            if (k->Key == key)
                return true;
        return false;
    }
    QSet<QString> KeySet() const
    {
        QSet<QString> keys;
        for (const THashedKey& k : WrittenKeys)
            keys.insert(k.Key);
        return keys;
    }

    // What the comparison with the documents of the read needs, gathered on
    // the way: each is named by its number, in the order of the store's keys.
    struct TNamed
    {
        qint64 StoreKey = 0;
        QString Number;
    };
    struct TWithoutRows
    {
        TNamed Named;
        QString Key;
        bool Error = false;
    };
    bool CoverageOnTheWay = false;
    // Documents with rows; those among them with errors.
    int WithRows = 0;
    QVector<TNamed> ErrorsWithRows;
    // Documents without rows. The key decides whether a document counts as
    // written, as in ExportCoverage: one without rows whose key another
    // document wrote counts as written.
    QVector<TWithoutRows> WithoutRows;

    TRun() { Writer.SetFileSet(&Files); }

    static QString Number(const TStoredDocument& doc)
    {
        const QString number = doc.Head.OrderNo.trimmed();
        return number.isEmpty() ? doc.Head.OID : number;
    }
    void Count(const TStoredDocument& doc, bool hasRows)
    {
        const bool error = doc.Head.IssueLevel == TIssueLevel::Error;
        if (hasRows) {
            ++WithRows;
            if (error)
                ErrorsWithRows.append({doc.StoreKey, Number(doc)});
        } else {
            WithoutRows.append({{doc.StoreKey, Number(doc)}, doc.Head.OID, error});
        }
    }
    // The comparison as ExportCoverage makes it by reading the store once more.
    TExportCoverage Coverage()
    {
        TExportCoverage coverage;
        coverage.Written = WithRows;
        QVector<TNamed> errors = ErrorsWithRows;
        QVector<TNamed> missing;
        for (const TWithoutRows& document : WithoutRows) {
            if (HasKey(document.Key)) {
                ++coverage.Written;
                if (document.Error)
                    errors.append(document.Named);
            } else {
                missing.append(document.Named);
            }
        }
        const auto names = [](QVector<TNamed>& documents) {
            std::sort(documents.begin(), documents.end(),
                      [](const TNamed& a, const TNamed& b) { return a.StoreKey < b.StoreKey; });
            QStringList numbers;
            numbers.reserve(documents.size());
            for (const TNamed& document : documents)
                numbers << document.Number;
            return numbers;
        };
        coverage.ErrorDocuments = names(errors);
        coverage.MissingDocuments = names(missing);
        return coverage;
    }

    TTaxoraExportResult Fail(const QString& error)
    {
        Writer.Abort();
        Files.Discard();
        Result.Files.clear();
        Result.DocumentCount = DistinctKeys();
        Result.Success = false;
        Result.Error = error;
        WriteLog(QStringLiteral("Taxora Export: ") + error);
        return Result;
    }
    bool FileError(const QString& fileName)
    {
        Fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(fileName, Writer.ErrorString()));
        return false;
    }
};

bool TTaxoraExport::OpenFile(TRun& run)
{
    return run.Writer.Open(FileName(FileCounter)) || run.FileError(FileName(FileCounter));
}

bool TTaxoraExport::WriteDocument(TRun& run, const TStoredDocument& document, qint64 bytes, int rowCount)
{
    run.Count(document, rowCount > 0);
    if (rowCount == 0)
        return true;
    if (!run.Writer.LinesAdded(bytes, rowCount))
        return run.FileError(run.Writer.FileName());
    run.AddKey(document.Head.OID);
    return true;
}

bool TTaxoraExport::SplitAfterDocument(TRun& run)
{
    // Split after the document, so that its rows stay in one file.
    if (run.Writer.BytesWritten <= SplitBytes)
        return true;
    const QString closed = run.Writer.FileName();
    if (!run.Writer.Close())
        return run.FileError(closed);
    run.Written << closed;
    ++FileCounter;
    return OpenFile(run);
}

TTaxoraExportResult TTaxoraExport::Finish(TRun& run, const QSqlDatabase& db, QStringList* history)
{
    const QString last = run.Writer.FileName();
    if (!run.Writer.Close()) {
        run.FileError(last);
        return run.Result;
    }
    run.Written << last;
    if (!run.Files.Commit())
        return run.Fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                            .arg(run.Files.ErrorFileName(), run.Files.ErrorCause()));
    TTaxoraExportResult& result = run.Result;
    result.Files = run.Written;
    result.DocumentCount = run.DistinctKeys();
    result.Coverage = run.CoverageOnTheWay ? run.Coverage() : ExportCoverage(db, run.KeySet());
    if (history) {
        history->append(run.Written);
        // Success is claimed only over a file that holds every document of the read.
        if (FileCounter == 0 && result.Coverage.Complete())
            history->append(QStringLiteral("Die Exportdatei wurde erfolgreich erzeugt"));
        else if (FileCounter == 0)
            history->append(QStringLiteral("Die Exportdatei wurde erzeugt"));
        else
            history->append(QStringLiteral("Es wurden %1 Dateien erzeugt").arg(FileCounter + 1));
    }
    result.Success = true;
    return result;
}

TTaxoraExportResult TTaxoraExport::ExportDocumentsToCsv(const QSqlDatabase& db, const QString& sortFields,
                                                       qint16 precision, IProgress* progress, QStringList* history)
{
    TRun run;
    if (!OpenFile(run))
        return run.Result;
    // The documents in the order of the document list.
    TStoredDocumentReader reader(db, ReadFields(), sortFields);
    // The store is read in a thread of its own while the rows of the documents before are written.
    reader.SetReadAhead(true);
    if (!reader.Start())
        return run.Fail(reader.Error());
    // A store without documents leaves the comparison to ExportCoverage, which says why it cannot be made.
    run.CoverageOnTheWay = reader.HasDocuments();
    const int storeDocuments = reader.DocumentCount();
    // Room for every key at once: a list that grows copies itself into fresh memory each time.
    run.WrittenKeys.reserve(size_t(storeDocuments));
    if (progress)
        progress->SetMax(storeDocuments);

    TTaxoraGroups groups(precision);
    TStoredDocument doc;
    qint32 documentCount = 0;
    while (reader.Next(doc)) {
        // The rows go straight into the file's buffer.
        QByteArray& buffer = run.Writer.Buffer();
        const qsizetype before = buffer.size();
        const int rowCount = AppendRows(doc, groups, buffer);
        if (!WriteDocument(run, doc, buffer.size() - before, rowCount) || !SplitAfterDocument(run))
            return run.Result;
        ++documentCount;
        if (progress) {
            progress->SetPosition(documentCount);
            progress->SetText(QStringLiteral("Daten -> CSV ") + DateText(doc.Head.Date));
        }
    }
    if (!reader.Error().isEmpty())
        return run.Fail(reader.Error());
    return Finish(run, db, history);
}
