#include "taxora/TaxoraExport.h"

#include "taxora/AmazonVCS.h"
#include "taxora/TaxoraFileExport.h"
#include "taxrules/TaxFunctions.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoreReading.h"
#include "base/AppEnv.h"
#include "erp/store/StoredDocumentReader.h"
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
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// ---- the rows of a document ---------------------------------------------------------

namespace {

// The texts of a document its rows and the comparison with the read take.
enum TRowText : int {
    kCompany, kStreet, kPostCode, kCity, kBillingCountry, kVatId, kDocumentNo, kVatSource, kDeliveryCountry,
    kCurrency, kInternetOrderNo, kPlatform, kKey,
    kRowTextCount
};

// A position as the rows count it (deposit rows are left out before).
struct TRowLine
{
    qint32 RateTenths = 0;
    TEUClass EUClass = TEUClass::None;
    double Amount = 0;  // gross unit price times quantity
};

}  // namespace

struct TTaxoraExport::TRowSource
{
    std::array<QStringView, kRowTextCount> Texts;
    QDate Date;
    bool Invoice = false;
    const TRowLine* Lines = nullptr;
    size_t LineCount = 0;

    // The texts of the document, pointing into it, and its positions appended
    // to lines (Lines and LineCount are left to the caller).
    static TRowSource Of(const TStoredDocument& doc, std::vector<TRowLine>& lines);
};

TTaxoraExport::TRowSource TTaxoraExport::TRowSource::Of(const TStoredDocument& doc, std::vector<TRowLine>& lines)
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
    // Deposit rows repeat amounts the positions of the document already carry.
    for (const TStoredPosition& p : doc.Positions)
        if (!p.IsDepositBooking())
            lines.push_back({RateTenths(p.VatRate), EUClassFromFlags(p.IsEU, p.IsIntraEUDelivery),
                             p.GrossPrice * p.Quantity});

    const TStoredHead& head = doc.Head;
    const QStringView billingCountry = billing ? QStringView(billing->Country) : QStringView();
    TRowSource source;
    source.Texts[kCompany] = head.Company;
    if (billing) {
        source.Texts[kStreet] = billing->Street;
        source.Texts[kPostCode] = billing->PostCode;
        source.Texts[kCity] = billing->City;
    }
    source.Texts[kBillingCountry] = billingCountry;
    source.Texts[kVatId] = head.VatId;
    source.Texts[kDocumentNo] = head.OrderNo;
    source.Texts[kVatSource] = head.VatSource;
    source.Texts[kDeliveryCountry] =
        delivery && !delivery->Country.isEmpty() ? QStringView(delivery->Country) : billingCountry;
    source.Texts[kCurrency] = head.Currency;
    source.Texts[kInternetOrderNo] = head.InternetOrderNo;
    source.Texts[kPlatform] = head.Platform;
    source.Texts[kKey] = head.OID;
    source.Date = head.Date;
    source.Invoice = head.Type == QLatin1String("O");
    return source;
}

QVector<QByteArray> TTaxoraExport::DocumentRows(const TStoredDocument& doc, TTaxoraGroups& groups) const
{
    std::vector<TRowLine> lines;
    TRowSource source = TRowSource::Of(doc, lines);
    source.Lines = lines.data();
    source.LineCount = lines.size();
    QByteArray text;
    const int count = AppendRows(source, groups, text);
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

int TTaxoraExport::AppendRows(const TRowSource& source, TTaxoraGroups& groups, QByteArray& out) const
{
    groups.Clear();
    for (size_t i = 0; i < source.LineCount; ++i)
        groups.AddLine(source.Lines[i].RateTenths, source.Lines[i].EUClass, source.Lines[i].Amount);

    int rowCount = 0;
    // Fields 1 to 11 and 16 to 20 are the same in every row of the document:
    // the first row has them written, the others copy them from there.
    qsizetype leading = 0, leadingSize = 0, tail = 0, tailSize = 0;
    QString vatId, documentNo;  // blind
    char16_t dateBuffer[10];
    const auto& texts = source.Texts;
    for (int i = 0; i < groups.Count(); ++i) {
        const qint64 gross = groups.GrossHundredths(i);
        if (gross == 0)
            continue;
        const qint32 rate = groups.Group(i).RateTenths;
        const qint64 vat = VatOfGrossHundredths(rate, gross);
        const qint64 net = gross - vat;

        if (rowCount == 0) {
            QStringView vatIdText = texts[kVatId];
            QStringView documentNoText = texts[kDocumentNo];
            if (Blind) {
                documentNo = texts[kDocumentNo].toString();
                const TAmazonVCS vcs(documentNo);
                if (vcs.Kind != TAmazonVCS::KindNoVcs)
                    vcs.ShortenVcsNumber(documentNo);
                vatId = MaskVatId(texts[kVatId].toString());
                vatIdText = vatId;
                documentNoText = documentNo;
            }
            const QString date = DateText(source.Date, dateBuffer);
            const QStringView headFields[] = {texts[kCompany],        texts[kStreet],    texts[kPostCode],
                                              texts[kCity],           texts[kBillingCountry], vatIdText,
                                              documentNoText,         date,              texts[kVatSource],
                                              texts[kDeliveryCountry], QStringView()};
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
            const QStringView tailFields[] = {texts[kCurrency], texts[kInternetOrderNo], texts[kPlatform],
                                              QStringView(), source.Invoice ? u"Invoice" : u"Credit"};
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
    // Their characters follow one another in KeyText.
    struct THashedKey
    {
        size_t Hash = 0;
        size_t At = 0;
        size_t Size = 0;
    };
    std::vector<THashedKey> WrittenKeys;
    std::u16string KeyText;
    size_t SortedKeys = 0;

    void AddKey(size_t hash, QStringView key)
    {
        WrittenKeys.push_back({hash, KeyText.size(), size_t(key.size())});
        KeyText.append(key.utf16(), size_t(key.size()));
    }
    QStringView Key(const THashedKey& k) const { return QStringView(KeyText.data() + k.At, qsizetype(k.Size)); }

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
                if (std::none_of(group, k, [&](const THashedKey& earlier) { return Key(earlier) == Key(*k); }))
                    ++count;
            group = end;
        }
        return count;
    }
    bool HasKey(const QString& key)
    {
        SortKeys();
        const size_t hash = qHash(QStringView(key), 0);
        auto k = std::lower_bound(WrittenKeys.begin(), WrittenKeys.end(), hash,
                                  [](const THashedKey& a, size_t h) { return a.Hash < h; });
        for (; k != WrittenKeys.end() && k->Hash == hash; ++k)
            if (Key(*k) == key)
                return true;
        return false;
    }
    QSet<QString> KeySet() const
    {
        QSet<QString> keys;
        for (const THashedKey& k : WrittenKeys)
            keys.insert(Key(k).toString());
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

    // A document is named by its number, or by its key where it has none.
    static QString Number(QStringView documentNo, QStringView key)
    {
        const QStringView number = documentNo.trimmed();
        return (number.isEmpty() ? key : number).toString();
    }
    // Counts a document as written (hasRows) or as one without rows; error: it has errors.
    void Count(qint64 storeKey, QStringView documentNo, QStringView key, bool hasRows, bool error)
    {
        if (hasRows) {
            ++WithRows;
            if (error)
                ErrorsWithRows.append({storeKey, Number(documentNo, key)});
        } else {
            WithoutRows.append({{storeKey, Number(documentNo, key)}, key.toString(), error});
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

// ---- batches of documents ------------------------------------------------------------

namespace {
// Documents per batch, and the batches a row thread may be ahead of the writing.
constexpr int kBatchDocuments = 256;
constexpr int kBatchesPerThread = 2;
}  // namespace

struct TTaxoraExport::TBatch
{
    // What a document of the batch is made of: its texts end at TextEnds in
    // Texts, where those of the document before end, and its positions at
    // LinesEnd in Lines.
    struct TDocument
    {
        std::array<size_t, kRowTextCount> TextEnds{};
        size_t LinesEnd = 0;
        QDate Date;
        bool Invoice = false;
        bool Error = false;  // a document with errors
        qint64 StoreKey = 0;
        // Built: its rows end at RowsEnd in Text, there are RowCount of them; the hash of its key.
        qsizetype RowsEnd = 0;
        int RowCount = 0;
        size_t KeyHash = 0;
    };
    std::array<TDocument, kBatchDocuments> Documents;
    int Count = 0;
    std::u16string Texts;
    std::vector<TRowLine> Lines;
    // The rows of the documents one after the other, each ended by CR LF.
    QByteArray Text;
    // Whether the rows are built (under the builders' lock while threads build).
    bool Built = false;

    void Clear()
    {
        Count = 0;
        Texts.clear();
        Lines.clear();
    }
    // Takes the texts and positions of the document the reader filled (they
    // are copied: the reader fills the same document again).
    void Add(const TStoredDocument& document)
    {
        TDocument& d = Documents[size_t(Count++)];
        const TRowSource source = TRowSource::Of(document, Lines);
        for (size_t t = 0; t < kRowTextCount; ++t) {
            Texts.append(source.Texts[t].utf16(), size_t(source.Texts[t].size()));
            d.TextEnds[t] = Texts.size();
        }
        d.LinesEnd = Lines.size();
        d.Date = source.Date;
        d.Invoice = source.Invoice;
        d.Error = document.Head.IssueLevel == TIssueLevel::Error;
        d.StoreKey = document.StoreKey;
    }
    // Text t of document i.
    QStringView TextOf(size_t i, size_t t) const
    {
        const size_t begin = t > 0 ? Documents[i].TextEnds[t - 1] : i > 0 ? Documents[i - 1].TextEnds.back() : 0;
        return QStringView(Texts.data() + begin, qsizetype(Documents[i].TextEnds[t] - begin));
    }
    void Build(const TTaxoraExport& exporter, TTaxoraGroups& groups)
    {
        Text.resize(0);  // keeps its capacity for the next batch
        for (size_t i = 0; i < size_t(Count); ++i) {
            TDocument& d = Documents[i];
            TRowSource source;
            for (size_t t = 0; t < kRowTextCount; ++t)
                source.Texts[t] = TextOf(i, t);
            source.Date = d.Date;
            source.Invoice = d.Invoice;
            const size_t firstLine = i > 0 ? Documents[i - 1].LinesEnd : 0;
            source.Lines = Lines.data() + firstLine;
            source.LineCount = d.LinesEnd - firstLine;
            d.RowCount = exporter.AppendRows(source, groups, Text);
            d.RowsEnd = Text.size();
            d.KeyHash = qHash(source.Texts[kKey], 0);
        }
    }
};

// The batches of a run in a ring, in the order their documents were read:
// filled by the reader, built by the row threads (each builds the next batch
// handed over, on a table of groups of its own; without row threads the batch
// is built where it was filled), written by the export's thread (Next, Release).
//
// Where the store reader reads ahead on connections of its own, a reading
// thread fills the batches, so that the export's thread only writes; otherwise
// the export's thread fills them itself in Next, as far as the ring has room.
class TTaxoraExport::TRowBuilders
{
public:
    TRowBuilders(const TTaxoraExport& exporter, TStoredDocumentReader& reader, int precision, int threads)
        : m_exporter(exporter)
        , m_reader(reader)
        , m_groups(precision)
    {
        if (threads < 0)
            threads = qBound(0, int(std::thread::hardware_concurrency()) - 2, 3);
        m_batches.resize(size_t(threads > 0 ? threads * kBatchesPerThread : 2));
        for (auto& batch : m_batches)
            batch = std::make_unique<TBatch>();
        for (int i = 0; i < threads; ++i)
            m_builders.emplace_back([this, precision] { Build(precision); });
        // The reader's own connections may be used from any thread; the store's connection may not.
        if (reader.ReadsAhead())
            m_reading = std::thread([this] { Read(); });
    }
    ~TRowBuilders()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_free.notify_all();
        m_work.notify_all();
        if (m_reading.joinable())
            m_reading.join();
        for (std::thread& thread : m_builders)
            thread.join();
    }
    TRowBuilders(const TRowBuilders&) = delete;
    TRowBuilders& operator=(const TRowBuilders&) = delete;

    // The next batch in the order read, once its rows are built; null after the
    // last one (the reader's Error() then says whether the documents ended early).
    const TBatch* Next()
    {
        if (!m_reading.joinable()) {
            // Only this thread changes what the loop looks at; the row threads read m_ended.
            while (!m_ended && m_pending < m_batches.size()) {
                if (!Fill(*m_batches[(m_oldest + m_pending) % m_batches.size()])) {
                    std::lock_guard lock(m_lock);
                    m_ended = true;
                }
            }
        }
        std::unique_lock lock(m_lock);
        if (m_pending > 0 ? !m_batches[m_oldest]->Built : !m_ended) {
            m_writerWaits = true;
            m_built.wait(lock, [this] { return ReadyToWrite(); });
            m_writerWaits = false;
        }
        return m_pending > 0 ? m_batches[m_oldest].get() : nullptr;
    }
    // The batch Next gave is written: it is free to be filled again.
    void Release()
    {
        bool wake = false;
        {
            std::lock_guard lock(m_lock);
            m_oldest = (m_oldest + 1) % m_batches.size();
            --m_pending;
            wake = m_readerWaits && m_pending <= m_batches.size() / 2;
        }
        if (wake)
            m_free.notify_one();
    }

private:
    // Whether the export's thread, once it waits, may go on: when half of the
    // ring is built (or all that is left of it), so that it does not wake for
    // each batch. Under m_lock.
    bool ReadyToWrite() const
    {
        const size_t half = m_batches.size() / 2;
        if (!m_ended && m_pending < half)
            return false;
        const size_t ready = m_ended ? m_pending : half;
        for (size_t i = 0; i < ready; ++i)
            if (!m_batches[(m_oldest + i) % m_batches.size()]->Built)
                return false;
        return true;
    }
    // Fills a free batch with the next documents and hands it over; false
    // when the documents ended.
    bool Fill(TBatch& batch)
    {
        batch.Clear();
        batch.Built = false;
        bool more = true;
        // The reader fills the same document each time: it keeps its records
        // and the memory of its texts for the next one.
        while (batch.Count < kBatchDocuments && (more = m_reader.Next(m_document)))
            batch.Add(m_document);
        if (batch.Count == 0)
            return more;
        if (m_builders.empty())
            batch.Build(m_exporter, m_groups);
        {
            std::lock_guard lock(m_lock);
            batch.Built = m_builders.empty();
            ++m_pending;
            if (!batch.Built)
                m_queue.push_back(&batch);
        }
        if (m_builders.empty())
            m_built.notify_one();  // built here: the export's thread may wait for it
        else
            m_work.notify_one();
        return more;
    }
    void Read()
    {
        for (;;) {
            TBatch* free = nullptr;
            {
                std::unique_lock lock(m_lock);
                // Once the ring is full the thread waits until half of it is
                // written: waking a thread costs more than a batch's documents.
                if (!m_stop && m_pending == m_batches.size()) {
                    m_readerWaits = true;
                    m_free.wait(lock, [this] { return m_stop || m_pending <= m_batches.size() / 2; });
                    m_readerWaits = false;
                }
                if (m_stop)
                    return;
                // Only this thread hands batches over: the batch stays free until it does.
                free = m_batches[(m_oldest + m_pending) % m_batches.size()].get();
            }
            if (!Fill(*free)) {
                {
                    std::lock_guard lock(m_lock);
                    m_ended = true;
                }
                m_built.notify_one();
                return;
            }
        }
    }
    void Build(int precision)
    {
        TTaxoraGroups groups(precision);
        std::unique_lock lock(m_lock);
        for (;;) {
            m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            TBatch* batch = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            batch->Build(m_exporter, groups);
            lock.lock();
            batch->Built = true;
            if (m_writerWaits && ReadyToWrite())
                m_built.notify_one();
        }
    }

    const TTaxoraExport& m_exporter;
    TStoredDocumentReader& m_reader;
    TStoredDocument m_document;  // the one the reader fills
    TTaxoraGroups m_groups;      // without row threads
    std::vector<std::unique_ptr<TBatch>> m_batches;
    // Under m_lock: the oldest batch handed over, the number handed over and
    // not yet written, whether the documents ended, and the batches to build.
    size_t m_oldest = 0;
    size_t m_pending = 0;
    bool m_ended = false;
    bool m_stop = false;
    bool m_writerWaits = false;  // the export's thread waits in Next
    bool m_readerWaits = false;  // the reading thread waits for free batches
    std::deque<TBatch*> m_queue;
    std::mutex m_lock;
    std::condition_variable m_free;   // a batch was written (the reading thread waits)
    std::condition_variable m_work;   // a batch was handed over, or the threads stop
    std::condition_variable m_built;  // a batch's rows are built, or the documents ended
    std::vector<std::thread> m_builders;
    std::thread m_reading;
};

bool TTaxoraExport::WriteBatch(TRun& run, const TBatch& batch, qint32& documentCount, IProgress* progress)
{
    qsizetype from = 0;
    for (size_t i = 0; i < size_t(batch.Count); ++i) {
        const TBatch::TDocument& document = batch.Documents[i];
        const qsizetype bytes = document.RowsEnd - from;
        const int rowCount = document.RowCount;
        // The rows go into the file's buffer document by document, so that
        // the file splits after the same document as without batches.
        run.Writer.Buffer().append(batch.Text.constData() + from, bytes);
        from = document.RowsEnd;
        const QStringView key = batch.TextOf(i, kKey);
        run.Count(document.StoreKey, batch.TextOf(i, kDocumentNo), key, rowCount > 0, document.Error);
        if (rowCount > 0) {
            if (!run.Writer.LinesAdded(bytes, rowCount))
                return run.FileError(run.Writer.FileName());
            run.AddKey(document.KeyHash, key);
        }
        if (!SplitAfterDocument(run))
            return false;
        ++documentCount;
        if (progress) {
            progress->SetPosition(documentCount);
            progress->SetText(QStringLiteral("Daten -> CSV ") + DateText(document.Date));
        }
    }
    return true;
}

bool TTaxoraExport::OpenFile(TRun& run)
{
    return run.Writer.Open(FileName(FileCounter)) || run.FileError(FileName(FileCounter));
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
    // The keys are sorted for their counting while the files go on to the disk.
    std::thread sorting([&run] { run.SortKeys(); });
    const bool committed = run.Files.Commit();
    sorting.join();
    if (!committed)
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

    // The rows of the documents are built in batches beside the export's
    // thread, which writes them into the files in the order read.
    qint32 documentCount = 0;
    {
        TRowBuilders builders(*this, reader, precision, RowThreads);
        while (const TBatch* batch = builders.Next()) {
            if (!WriteBatch(run, *batch, documentCount, progress))
                return run.Result;
            builders.Release();
        }
    }
    if (!reader.Error().isEmpty())
        return run.Fail(reader.Error());
    return Finish(run, db, history);
}
