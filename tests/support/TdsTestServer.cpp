/*
 * Runs a small TDS server on the loopback interface that answers SQL Server clients from a SQLite
 * file. Start binds a free port and starts an accept thread. Each accepted socket gets a
 * TConnection with its own thread and SQLite handle. The connection reads request messages, logs
 * them through Record and Update, translates T-SQL with TSQLDialect and streams the answer as TDS
 * tokens, in packets of the negotiated size. Column types come from the file's declared types or,
 * where there are none, from the first values. Tests read the shared log, guarded by m_mutex,
 * through Connections, Requests and StatementTexts.
 */
#include "tests/support/TdsTestServer.h"

#include "erp/sql/SQLDialect.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>

namespace {

// Packet types.
constexpr quint8 kBatch = 1;
constexpr quint8 kRpc = 3;
constexpr quint8 kReply = 4;
constexpr quint8 kAttention = 6;
constexpr quint8 kTransaction = 14;
constexpr quint8 kLogin7 = 16;
constexpr quint8 kPrelogin = 18;

// Tokens.
constexpr quint8 kReturnStatus = 0x79;
constexpr quint8 kColMetadata = 0x81;
constexpr quint8 kErrorToken = 0xAA;
constexpr quint8 kInfoToken = 0xAB;
constexpr quint8 kReturnValue = 0xAC;
constexpr quint8 kLoginAck = 0xAD;
constexpr quint8 kRow = 0xD1;
constexpr quint8 kEnvChange = 0xE3;
constexpr quint8 kDone = 0xFD;
constexpr quint8 kDoneProc = 0xFE;
constexpr quint8 kDoneInProc = 0xFF;

// DONE status bits.
constexpr quint16 kDoneFinal = 0x00;
// Set on every DONE except the last one of a reply, so the client keeps reading.
constexpr quint16 kDoneMore = 0x01;
constexpr quint16 kDoneError = 0x02;
constexpr quint16 kDoneCount = 0x10;
constexpr quint16 kDoneAttn = 0x20;

// Type codes.
constexpr quint8 kNull = 0x1F;
constexpr quint8 kInt1 = 0x30;
constexpr quint8 kBit = 0x32;
constexpr quint8 kInt2 = 0x34;
constexpr quint8 kInt4 = 0x38;
constexpr quint8 kDateTim4 = 0x3A;
constexpr quint8 kFlt4 = 0x3B;
constexpr quint8 kMoney = 0x3C;
constexpr quint8 kDateTime = 0x3D;
constexpr quint8 kFlt8 = 0x3E;
constexpr quint8 kMoney4 = 0x7A;
constexpr quint8 kInt8 = 0x7F;
constexpr quint8 kGuid = 0x24;
constexpr quint8 kIntN = 0x26;
constexpr quint8 kDateN = 0x28;
constexpr quint8 kTimeN = 0x29;
constexpr quint8 kDateTime2N = 0x2A;
constexpr quint8 kDateTimeOffsetN = 0x2B;
constexpr quint8 kDecimalN = 0x6A;
constexpr quint8 kNumericN = 0x6C;
constexpr quint8 kBitN = 0x68;
constexpr quint8 kFltN = 0x6D;
constexpr quint8 kMoneyN = 0x6E;
constexpr quint8 kDateTimN = 0x6F;
constexpr quint8 kBigVarBinary = 0xA5;
constexpr quint8 kBigVarChar = 0xA7;
constexpr quint8 kBigBinary = 0xAD;
constexpr quint8 kBigChar = 0xAF;
constexpr quint8 kNVarChar = 0xE7;
constexpr quint8 kNChar = 0xEF;
constexpr quint8 kText = 0x23;
constexpr quint8 kImage = 0x22;
constexpr quint8 kNText = 0x63;

// Latin1_General_CI_AS as SQL Server sends it.
constexpr quint8 kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};
const char* const kServerName = "BELLWYN-TDS";
const char* const kVersionText =
    "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) \n\tBellwyn TDS test server on a SQLite stand-in";

// Day 0 of a datetime value, and of the day count that ParseDateTime returns.
const QDate kDay0(1900, 1, 1);
// Day 0 of the three-byte dates read from date, datetime2 and datetimeoffset parameters.
const QDate kDay1(1, 1, 1);

// Reads the little-endian fields of a request.
struct TReader
{
    const quint8* Data = nullptr;
    size_t Size = 0;
    size_t Pos = 0;
    // Ok is sticky: once a read would pass Size, it stays false and every later read returns 0 or
    // empty, so a parser can check Ok once at its end.
    bool Ok = true;

    bool Has(size_t n)
    {
        if (Pos + n > Size)
            Ok = false;
        return Ok;
    }
    quint8 U8()
    {
        if (!Has(1))
            return 0;
        return Data[Pos++];
    }
    quint16 U16()
    {
        if (!Has(2))
            return 0;
        const quint16 v = quint16(Data[Pos] | (Data[Pos + 1] << 8));
        Pos += 2;
        return v;
    }
    quint32 U32()
    {
        if (!Has(4))
            return 0;
        quint32 v = 0;
        // Bytes are assembled from the highest down, so {0x01, 0x02, 0, 0} gives 0x0201, which is
        // 513.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | Data[Pos + size_t(i)];
        Pos += 4;
        return v;
    }
    quint64 U64()
    {
        // The low word comes first, because every field of the token stream is little-endian.
        const quint64 lo = U32();
        const quint64 hi = U32();
        return lo | (hi << 32);
    }
    QByteArray Bytes(size_t n)
    {
        if (!Has(n))
            return QByteArray();
        QByteArray b(reinterpret_cast<const char*>(Data + Pos), qsizetype(n));
        Pos += n;
        return b;
    }
    // UCS-2 text of n characters.
    QString Text(size_t chars)
    {
        if (!Has(chars * 2))
            return QString();
        // Each character is one UTF-16 unit made from two little-endian bytes; a surrogate pair
        // stays as two units.
        QString s(qsizetype(chars), Qt::Uninitialized);
        for (size_t i = 0; i < chars; ++i)
            s[qsizetype(i)] = QChar(quint16(Data[Pos + 2 * i] | (Data[Pos + 2 * i + 1] << 8)));
        Pos += chars * 2;
        return s;
    }
    // The length prefix is one byte (B_VARCHAR) or two bytes (US_VARCHAR), and it counts
    // characters, not bytes.
    QString BVarChar() { return Text(U8()); }
    QString UsVarChar() { return Text(U16()); }
    void Skip(size_t n)
    {
        if (Has(n))
            Pos += n;
    }
    bool AtEnd() const { return Pos >= Size; }
};

// A value of a row as SQLite gave it.
struct TCell
{
    // This holds SQLite's storage class; only the member that the class names carries the value.
    int Type = SQLITE_NULL;
    qint64 Int = 0;
    double Real = 0;
    QByteArray Bytes; // text (UTF-8) or blob
};

// The column is copied out because SQLite's text and blob pointers are valid only until the
// statement steps again.
TCell CellOf(sqlite3_stmt* st, int i)
{
    TCell c;
    c.Type = sqlite3_column_type(st, i);
    switch (c.Type) {
    case SQLITE_INTEGER:
        c.Int = sqlite3_column_int64(st, i);
        break;
    case SQLITE_FLOAT:
        c.Real = sqlite3_column_double(st, i);
        break;
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        c.Bytes = QByteArray(p, sqlite3_column_bytes(st, i));
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        c.Bytes = QByteArray(p, sqlite3_column_bytes(st, i));
        break;
    }
    default:
        break;
    }
    return c;
}

// Maps a value of a catalogue row onto the classes SQLite uses: whole numbers and bools become
// integer, a double becomes float, anything else becomes UTF-8 text, and a null or invalid value
// stays SQLITE_NULL.
TCell CellOfVariant(const QVariant& v)
{
    TCell c;
    if (!v.isValid() || v.isNull())
        return c;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
        c.Type = SQLITE_INTEGER;
        c.Int = v.toLongLong();
        break;
    case QMetaType::Double:
        c.Type = SQLITE_FLOAT;
        c.Real = v.toDouble();
        break;
    default:
        c.Type = SQLITE_TEXT;
        c.Bytes = v.toString().toUtf8();
        break;
    }
    return c;
}

// A column's type as the server sends it.
struct TColType
{
    // The few types the server declares for a column. Each kind maps to one TDS type in TypeInfo
    // and to one conversion in Value.
    enum TKind { Int, BigInt, Bit, Float, Decimal, Money, DateTime, NVarChar, NVarCharMax, VarBinaryMax };
    TKind Kind = Int;
    int Length = 0; // characters of an nvarchar(n)
    // Used only by Decimal: the number of digits in all and the number of digits after the point.
    int Precision = 0;
    int Scale = 0;
};

// The SQL Server spelling of the type, used only in the texts of conversion errors.
QString TypeName(const TColType& t)
{
    switch (t.Kind) {
    case TColType::Int: return QStringLiteral("int");
    case TColType::BigInt: return QStringLiteral("bigint");
    case TColType::Bit: return QStringLiteral("bit");
    case TColType::Float: return QStringLiteral("float");
    case TColType::Decimal: return QStringLiteral("decimal(%1,%2)").arg(t.Precision).arg(t.Scale);
    case TColType::Money: return QStringLiteral("money");
    case TColType::DateTime: return QStringLiteral("datetime");
    case TColType::NVarChar: return QStringLiteral("nvarchar(%1)").arg(t.Length);
    case TColType::NVarCharMax: return QStringLiteral("nvarchar(max)");
    case TColType::VarBinaryMax: return QStringLiteral("varbinary(max)");
    }
    return QString();
}

// The type of a column declared in the stand-in's schema; false when it has none.
bool DeclaredType(const char* declared, TColType* t)
{
    if (!declared || !*declared)
        return false;
    // The text is upper-cased so that matching ignores the schema's case. numbers finds the first
    // size in parentheses: 'NUMERIC(10, 2)' gives 10 and 2.
    const QString d = QString::fromUtf8(declared).toUpper();
    static const QRegularExpression numbers(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = numbers.match(d);
    // The tests run in this order because the names overlap; for example, BIGINT must be tested
    // before INT, which it contains.
    if (d.contains(QLatin1String("BIGINT"))) {
        t->Kind = TColType::BigInt;
    } else if (d.contains(QLatin1String("INT"))) {
        t->Kind = TColType::Int;
    } else if (d.startsWith(QLatin1String("BIT")) || d.startsWith(QLatin1String("BOOL"))) {
        t->Kind = TColType::Bit;
    } else if (d.contains(QLatin1String("MONEY"))) {
        t->Kind = TColType::Money;
    } else if (d.startsWith(QLatin1String("DECIMAL")) || d.startsWith(QLatin1String("NUMERIC"))) {
        t->Kind = TColType::Decimal;
        // With no size the type is decimal(18,0). The bounds keep precision in 1..38 and scale no
        // larger than precision, so DECIMAL(50,60) becomes decimal(38,38).
        t->Precision = m.hasMatch() ? m.captured(1).toInt() : 18;
        t->Scale = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
        t->Precision = qBound(1, t->Precision, 38);
        t->Scale = qBound(0, t->Scale, t->Precision);
    } else if (d.contains(QLatin1String("TIMESTAMP")) || d.contains(QLatin1String("DATE"))) {
        t->Kind = TColType::DateTime;
    } else if (d.startsWith(QLatin1String("REAL"))) {
        // The ERP's amounts and quantities.
        t->Kind = TColType::Decimal;
        t->Precision = 25;
        t->Scale = 13;
    } else if (d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB"))) {
        t->Kind = TColType::Float;
    } else if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB"))) {
        // A length from 1 to 4000 gives nvarchar(n). No length, zero or more than 4000
        // (VARCHAR(8000), or a plain TEXT) gives nvarchar(max).
        const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (n > 0 && n <= 4000) {
            t->Kind = TColType::NVarChar;
            t->Length = n;
        } else {
            t->Kind = TColType::NVarCharMax;
        }
    } else if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("BINARY"))) {
        t->Kind = TColType::VarBinaryMax;
    } else {
        // An unknown declaration leaves the column open, and the caller then decides its type from
        // the values.
        return false;
    }
    return true;
}

// Days since 1900-01-01 and 1/300 seconds of a stored date text; false when it is none.
bool ParseDateTime(const QByteArray& text, qint32* days, quint32* ticks)
{
    // Accepts 'yyyy-mm-dd' or 'yyyymmdd'. Optionally a space or 'T' follows, then hh:mm, with
    // optional :ss and a fraction; after that only spaces may follow.
    const QByteArray t = text.trimmed();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    double frac = 0;
    const char* p = t.constData();
    int used = 0;
    if (std::sscanf(p, "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3) {
    } else if (t.size() >= 8 && std::sscanf(p, "%4d%2d%2d%n", &y, &mo, &d, &used) == 3) {
    } else {
        return false;
    }
    p += used;
    if (*p == ' ' || *p == 'T') {
        ++p;
        int used2 = 0;
        if (std::sscanf(p, "%2d:%2d%n", &h, &mi, &used2) != 2)
            return false;
        p += used2;
        if (*p == ':') {
            ++p;
            int used3 = 0;
            if (std::sscanf(p, "%2d%n", &s, &used3) != 1)
                return false;
            p += used3;
            if (*p == '.') {
                // Digit by digit: the C library's number parsing follows the process's locale.
                ++p;
                // Each digit adds its value times its place: '.125' gives 0.1 + 0.02 + 0.005.
                double unit = 0.1;
                while (*p >= '0' && *p <= '9') {
                    frac += (*p - '0') * unit;
                    unit /= 10;
                    ++p;
                }
            }
        }
    }
    while (*p == ' ')
        ++p;
    // Anything left over, such as a time zone, means the text is not a date.
    if (*p)
        return false;
    const QDate date(y, mo, d);
    // QDate rejects days such as 2023-02-30; the hours, minutes and seconds are checked here.
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return false;
    qint64 day = kDay0.daysTo(date);
    // Ticks are 1/300 of a second: '10:30:15.5' gives 37815 × 300 + 150 = 11344650.
    qint64 tick = qint64(h * 3600 + mi * 60 + s) * 300 + std::llround(frac * 300.0);
    // Rounding can reach a full day: '23:59:59.999' gives 25919700 + 300 = 25920000 ticks, which
    // becomes tick 0 of the next day.
    if (tick >= qint64(86400) * 300) {
        tick -= qint64(86400) * 300;
        ++day;
    }
    *days = qint32(day);
    *ticks = quint32(tick);
    return true;
}

QDateTime DateTimeOfTicks(qint32 days, quint32 ticks)
{
    // Ticks are turned back into rounded milliseconds: 150 ticks give 500 ms, and 1 tick gives 3
    // ms.
    const qint64 ms = std::llround(double(ticks) * 10.0 / 3.0);
    return QDateTime(kDay0.addDays(days), QTime(0, 0)).addMSecs(ms);
}

QString StoredDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The scaled integer of a number with `scale` decimals; false when it has more than `precision` digits.
bool ScaledDecimal(const TCell& c, int precision, int scale, __int128* out)
{
    // The number becomes a string of digits without the point, then an integer. The integer 42 at
    // scale 2 gives '4200'; the real -1.5 gives '150' and the negative flag, so -150.
    QByteArray digits;
    bool negative = false;
    if (c.Type == SQLITE_INTEGER) {
        digits = QByteArray::number(c.Int < 0 ? -c.Int : c.Int) + QByteArray(scale, '0');
        negative = c.Int < 0;
    } else {
        double v = c.Real;
        if (c.Type == SQLITE_TEXT) {
            bool ok = false;
            v = c.Bytes.trimmed().toDouble(&ok);
            if (!ok)
                return false;
        }
        if (!std::isfinite(v))
            return false;
        // Rounded to the scale as the server rounds a float it stores as decimal
        // (QByteArray::number, unlike printf, does not follow the process's locale).
        digits = QByteArray::number(std::fabs(v), 'f', scale).replace('.', "");
        negative = v < 0;
    }
    // Leading zeros do not count against the precision: 0.05 at scale 2 gives '005', which is kept
    // as '5'.
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    // More digits than the type holds is an overflow: 1000 in decimal(5,2) needs '100000', which
    // is six digits.
    if (digits.size() > precision)
        return false;
    __int128 value = 0;
    for (const char ch : digits)
        value = value * 10 + (ch - '0');
    if (value == 0)
        negative = false;
    *out = negative ? -value : value;
    return true;
}

QString TextOfCell(const TCell& c)
{
    switch (c.Type) {
    case SQLITE_INTEGER: return QString::number(c.Int);
    // 17 significant digits let a double come back as the same value; a blob or a NULL gives an
    // empty text.
    case SQLITE_FLOAT: return QString::number(c.Real, 'g', 17);
    case SQLITE_TEXT: return QString::fromUtf8(c.Bytes);
    default: return QString();
    }
}

bool IntOfCell(const TCell& c, qint64* out)
{
    if (c.Type == SQLITE_INTEGER) {
        *out = c.Int;
        return true;
    }
    if (c.Type == SQLITE_FLOAT) {
        // Only a whole real within the range of qint64 is accepted: 3.0 gives 3, and 3.5 is
        // refused.
        if (c.Real != std::trunc(c.Real) || std::fabs(c.Real) > 9.2e18)
            return false;
        *out = qint64(c.Real);
        return true;
    }
    if (c.Type == SQLITE_TEXT) {
        bool ok = false;
        *out = c.Bytes.trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

bool RealOfCell(const TCell& c, double* out)
{
    if (c.Type == SQLITE_INTEGER) {
        *out = double(c.Int);
        return true;
    }
    if (c.Type == SQLITE_FLOAT) {
        *out = c.Real;
        return true;
    }
    if (c.Type == SQLITE_TEXT) {
        bool ok = false;
        *out = c.Bytes.trimmed().toDouble(&ok);
        return ok;
    }
    return false;
}

// Replaces matches of `re` outside texts in quotes, quoted names and comments.
QString ReplaceOutsideQuotes(const QString& text, const QRegularExpression& re,
                             const std::function<QString(const QRegularExpressionMatch&)>& with)
{
    // The text is walked in spans. A quoted text (with '' inside), a name in brackets or double
    // quotes, or a -- comment up to the end of the line is copied as it is. Each plain span
    // between them goes through re and with, so in SELECT @@spid, '@@spid' only the first is
    // replaced.
    QString result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    qsizetype plainStart = 0;
    auto flushPlain = [&](qsizetype end) {
        QString plain = text.mid(plainStart, end - plainStart);
        QString replaced;
        qsizetype last = 0;
        auto it = re.globalMatch(plain);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            replaced += plain.mid(last, m.capturedStart() - last) + with(m);
            last = m.capturedEnd();
        }
        replaced += plain.mid(last);
        result += replaced;
    };
    while (i < n) {
        const QChar c = text.at(i);
        qsizetype end = -1;
        if (c == QLatin1Char('\'')) {
            end = i + 1;
            while (end < n) {
                if (text.at(end) == QLatin1Char('\'')) {
                    if (end + 1 < n && text.at(end + 1) == QLatin1Char('\'')) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // A quote that is never closed runs to the end of the text.
            end = qMin(end + 1, n);
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            end = text.indexOf(close, i + 1);
            end = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            end = text.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
        }
        if (end < 0) {
            ++i;
            continue;
        }
        // The plain text before the quoted span is replaced and appended first, so the result
        // keeps the original order.
        flushPlain(i);
        result += text.mid(i, end - i);
        i = end;
        plainStart = i;
    }
    flushPlain(n);
    return result;
}

// A batch cut at the semicolons that end its statements.
QStringList SplitStatements(const QString& text)
{
    QStringList parts;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const qsizetype end = text.indexOf(close, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(';')) {
            parts << text.mid(start, i - start);
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    parts << text.mid(start);
    // Pieces are trimmed and empty ones dropped, so ';;' or a trailing semicolon adds no
    // statement.
    QStringList result;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            result << p.trimmed();
    return result;
}

// The parameter names of a declaration ("@P1 int,@P2 nvarchar(4000)"), in order.
QStringList DeclaredParams(const QString& declaration)
{
    // A name counts only when whitespace and a letter follow it, which the type name supplies.
    static const QRegularExpression name(QStringLiteral("(@[A-Za-z0-9_]+)\\s+[A-Za-z]"));
    QStringList names;
    auto it = name.globalMatch(declaration);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

QString ProcName(int id)
{
    // Index 0 is empty so that a procedure id can index the table directly.
    static const char* const names[] = {"",
                                        "sp_cursor",
                                        "sp_cursoropen",
                                        "sp_cursorprepare",
                                        "sp_cursorexecute",
                                        "sp_cursorprepexec",
                                        "sp_cursorunprepare",
                                        "sp_cursorfetch",
                                        "sp_cursoroption",
                                        "sp_cursorclose",
                                        "sp_executesql",
                                        "sp_prepare",
                                        "sp_execute",
                                        "sp_prepexec",
                                        "sp_prepexecrpc",
                                        "sp_unprepare"};
    if (id >= 1 && id <= 15)
        return QString::fromLatin1(names[id]);
    // Other ids keep their number in the text, such as proc#42, so the log still shows them.
    return QStringLiteral("proc#%1").arg(id);
}

// A value bound to a SQLite statement.
struct TBind
{
    QString Name;
    QVariant Value;
};

void BindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    // Dates are bound as text in the stored format, a QDate at midnight. SQLITE_TRANSIENT makes
    // SQLite copy the bytes before the local QByteArray goes away.
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, index, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(st, index, v.toDouble());
        break;
    case QMetaType::QDateTime: {
        const QByteArray t = StoredDateTime(v.toDateTime()).toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate: {
        const QByteArray t = StoredDateTime(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

bool RecvAll(int fd, void* buffer, size_t n)
{
    auto* p = static_cast<quint8*>(buffer);
    while (n > 0) {
        // recv returning 0 means the peer has closed. EINTR is retried, and any other error ends
        // the read.
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool SendAll(int fd, const quint8* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE signal.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR)
                continue;
            return false;
        }
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

QString TTdsRequest::Statement() const
{
    // Returns the SQL text a request ran: a batch's own text, or for an RPC the parameter named
    // @stmt, or else the parameter at the position each procedure uses for its statement. It is
    // empty for the other kinds and for other procedures.
    if (Kind == TKind::Batch)
        return Text;
    if (Kind != TKind::Rpc)
        return QString();
    const QString name = Text.toLower();
    // An explicit @stmt parameter comes before any positional rule; procedure names are compared
    // in lower case.
    for (const TTdsParam& p : Params)
        if (p.Name.compare(QLatin1String("@stmt"), Qt::CaseInsensitive) == 0)
            return p.Value.toString();
    if (name == QLatin1String("sp_executesql") && !Params.isEmpty())
        return Params[0].Value.toString();
    if ((name == QLatin1String("sp_prepexec") || name == QLatin1String("sp_prepare")
         || name == QLatin1String("sp_cursorprepare")) && Params.size() >= 3)
        return Params[2].Value.toString();
    if (name == QLatin1String("sp_cursoropen") && Params.size() >= 2)
        return Params[1].Value.toString();
    if (name == QLatin1String("sp_cursorprepexec") && Params.size() >= 4)
        return Params[3].Value.toString();
    return QString();
}

// One client connection: its thread, its handle of the SQLite file and its prepared statements.
class TTdsTestServer::TConnection
{
public:
    // The thread starts in the body, after every member has its initial value, because Run uses
    // those members at once. The session id is 50 plus the connection's id.
    TConnection(TTdsTestServer* server, int fd, int id)
        : m_server(server)
        , m_fd(fd)
        , m_id(id)
        , m_spid(quint16(50 + id))
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~TConnection()
    {
        // The socket is shut down first so that a recv blocked in Run returns and the thread can
        // be joined; only after that are the socket and the SQLite handle closed.
        Shutdown();
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
        if (m_db)
            sqlite3_close_v2(m_db);
    }

    void Shutdown() { ::shutdown(m_fd, SHUT_RDWR); }

private:
    // --- packets ---------------------------------------------------------

    bool ReadMessage(quint8* type, std::vector<quint8>* data)
    {
        // A message may span several packets. Each 8-byte header gives the packet's total length,
        // big-endian, in bytes 2 and 3; the payload is appended, and bit 0 of byte 1 marks the
        // last packet. A length of 4096 adds 4088 bytes.
        data->clear();
        for (;;) {
            quint8 header[8];
            if (!RecvAll(m_fd, header, 8))
                return false;
            const size_t length = size_t(header[2] << 8 | header[3]);
            // A length below the header's own size cannot be a packet, and it ends the connection.
            if (length < 8)
                return false;
            const size_t old = data->size();
            data->resize(old + length - 8);
            if (length > 8 && !RecvAll(m_fd, data->data() + old, length - 8))
                return false;
            *type = header[0];
            if (header[1] & 0x01)
                return true;
        }
    }

    // The next message: one that arrived while a result was sent, or from the socket.
    bool NextMessage(quint8* type, std::vector<quint8>* data)
    {
        // Messages that PollAttention read during an answer are served first, in the order they
        // arrived.
        if (!m_waiting.empty()) {
            *type = m_waiting.front().first;
            *data = std::move(m_waiting.front().second);
            m_waiting.pop_front();
            return true;
        }
        return ReadMessage(type, data);
    }

    bool SendPacket(const quint8* payload, size_t n, bool last)
    {
        // The header holds the reply type, the end-of-message status, the big-endian total length,
        // the session id and a packet number that wraps to 0 after 255.
        std::vector<quint8> packet(n + 8);
        packet[0] = kReply;
        packet[1] = last ? 0x01 : 0x00;
        packet[2] = quint8((n + 8) >> 8);
        packet[3] = quint8((n + 8) & 0xFF);
        packet[4] = quint8(m_spid >> 8);
        packet[5] = quint8(m_spid & 0xFF);
        packet[6] = m_packetId++;
        packet[7] = 0;
        std::memcpy(packet.data() + 8, payload, n);
        if (!SendAll(m_fd, packet.data(), packet.size())) {
            // A failed send marks the connection broken, so every sending loop stops and Run
            // leaves.
            m_broken = true;
            return false;
        }
        return true;
    }

    // Sends the full packets of the answer so far; the rest waits for more or the end.
    void FlushFull()
    {
        // Packets are sent only while more than one packet's payload is waiting, so the end of the
        // answer always goes out in EndReply's last packet. With 4096-byte packets and 10000 bytes
        // waiting, two packets of 4088 bytes go and 1824 bytes stay.
        const size_t payload = size_t(m_packetSize) - 8;
        size_t at = 0;
        while (!m_broken && m_out.size() - at > payload) {
            if (!SendPacket(m_out.data() + at, payload, false))
                break;
            at += payload;
            // Between packets the socket is checked for an attention, so a long result can be
            // stopped in the middle of the stream.
            PollAttention();
        }
        m_out.erase(m_out.begin(), m_out.begin() + qsizetype(at));
    }

    void EndReply()
    {
        // Works like FlushFull, except that the rest, even when empty, goes out as the packet that
        // ends the message, and no attention is polled.
        const size_t payload = size_t(m_packetSize) - 8;
        size_t at = 0;
        while (!m_broken && m_out.size() - at > payload) {
            if (!SendPacket(m_out.data() + at, payload, false))
                break;
            at += payload;
        }
        if (!m_broken)
            SendPacket(m_out.data() + at, m_out.size() - at, true);
        m_out.clear();
    }

    // A message that arrived while an answer is sent: an attention stops it.
    void PollAttention()
    {
        // poll with a timeout of 0 only asks whether a message is waiting, and each message is
        // read whole. An attention sets m_attention, which every loop that writes tokens checks;
        // any other message is queued in m_waiting for NextMessage.
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
                return;
            quint8 type = 0;
            std::vector<quint8> data;
            if (!ReadMessage(&type, &data)) {
                m_broken = true;
                return;
            }
            if (type == kAttention) {
                m_attention = true;
                Log(TTdsRequest{TTdsRequest::TKind::Attention, {}, 0, {}, {}});
            } else {
                m_waiting.emplace_back(type, std::move(data));
            }
        }
    }

    // --- tokens ----------------------------------------------------------

    void U8(quint8 v) { m_out.push_back(v); }
    void U16(quint16 v)
    {
        // Little-endian, as the token stream needs; only the packet headers are big-endian.
        m_out.push_back(quint8(v & 0xFF));
        m_out.push_back(quint8(v >> 8));
    }
    void U32(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(quint8((v >> (8 * i)) & 0xFF));
    }
    void U64(quint64 v)
    {
        U32(quint32(v & 0xFFFFFFFFu));
        U32(quint32(v >> 32));
    }
    void Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const quint8*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    void Ucs2(const QString& s)
    {
        for (const QChar c : s)
            U16(c.unicode());
    }
    void BVarChar(const QString& s)
    {
        U8(quint8(s.size()));
        Ucs2(s);
    }
    void UsVarChar(const QString& s)
    {
        U16(quint16(s.size()));
        Ucs2(s);
    }
    // A token with a 16-bit length before its body.
    template <typename F>
    void Sized(quint8 token, F body)
    {
        // Two placeholder bytes are written, the body is appended, and then the body's length is
        // patched in, little-endian: a body of 300 bytes gives 0x2C, 0x01.
        U8(token);
        const size_t at = m_out.size();
        U16(0);
        body();
        const size_t length = m_out.size() - at - 2;
        m_out[at] = quint8(length & 0xFF);
        m_out[at + 1] = quint8(length >> 8);
    }

    // A type byte, then the new value and the old value as B_VARCHAR texts.
    void EnvChange(quint8 type, const QString& now, const QString& before)
    {
        Sized(kEnvChange, [&] {
            U8(type);
            BVarChar(now);
            BVarChar(before);
        });
    }

    void EnvChangeBytes(quint8 type, const QByteArray& now, const QByteArray& before)
    {
        Sized(kEnvChange, [&] {
            U8(type);
            U8(quint8(now.size()));
            Raw(now.constData(), size_t(now.size()));
            U8(quint8(before.size()));
            Raw(before.constData(), size_t(before.size()));
        });
    }

    void Message(quint8 token, int number, int severity, const QString& text)
    {
        Sized(token, [&] {
            U32(quint32(number));
            U8(1);
            U8(quint8(severity));
            UsVarChar(text);
            BVarChar(QString::fromLatin1(kServerName));
            BVarChar(QString());
            U32(1);
        });
    }

    // Only the first error of a request is kept in m_current.Error; the log shows it, and the
    // procedure code reads it as failure.
    void Error(int number, const QString& text, int severity = 16)
    {
        Message(kErrorToken, number, severity, text);
        if (m_current.Error.isEmpty())
            m_current.Error = text;
    }

    // Writes a DONE, DONEPROC or DONEINPROC token with its status bits, its command code and a
    // 64-bit row count.
    void Done(quint8 token, quint16 status, quint64 count, quint16 command = 0)
    {
        U8(token);
        U16(status);
        U16(command);
        U64(count);
    }

    void ReturnStatus(qint32 value)
    {
        U8(kReturnStatus);
        U32(quint32(value));
    }

    // Sends the output value of the parameter at `ordinal` as a RETURNVALUE token carrying a
    // 4-byte intn.
    void ReturnInt(quint16 ordinal, const QString& name, qint32 value)
    {
        U8(kReturnValue);
        U16(ordinal);
        BVarChar(name);
        U8(0x01);
        U32(0);
        U16(0x0001);
        U8(kIntN);
        U8(4);
        U8(4);
        U32(quint32(value));
    }

    // Writes the TYPE_INFO of a column. Fixed-size types go out as their nullable forms with a
    // byte length; decimal adds its precision and scale; nvarchar adds its length in bytes and the
    // collation. A length of 0xFFFF marks a max type, whose values go out in PLP form.
    void TypeInfo(const TColType& t)
    {
        switch (t.Kind) {
        case TColType::Int:
            U8(kIntN);
            U8(4);
            break;
        case TColType::BigInt:
            U8(kIntN);
            U8(8);
            break;
        case TColType::Bit:
            U8(kBitN);
            U8(1);
            break;
        case TColType::Float:
            U8(kFltN);
            U8(8);
            break;
        case TColType::Decimal:
            U8(kDecimalN);
            U8(quint8(DecimalBytes(t.Precision)));
            U8(quint8(t.Precision));
            U8(quint8(t.Scale));
            break;
        case TColType::Money:
            U8(kMoneyN);
            U8(8);
            break;
        case TColType::DateTime:
            U8(kDateTimN);
            U8(8);
            break;
        case TColType::NVarChar:
            U8(kNVarChar);
            // The length is in bytes, not characters: nvarchar(128) announces 256.
            U16(quint16(t.Length * 2));
            Raw(kCollation, 5);
            break;
        case TColType::NVarCharMax:
            U8(kNVarChar);
            U16(0xFFFF);
            Raw(kCollation, 5);
            break;
        case TColType::VarBinaryMax:
            U8(kBigVarBinary);
            U16(0xFFFF);
            break;
        }
    }

    static int DecimalBytes(int precision)
    {
        // The storage bytes of a decimal, including its sign byte: precision 10 to 19 takes 9, and
        // the (25,13) of REAL columns takes 13.
        return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
    }

    // One entry per column. A missing name is sent empty, because names.value returns an empty
    // string past the end of the list.
    void ColMetadata(const std::vector<TColType>& types, const QStringList& names)
    {
        U8(kColMetadata);
        U16(quint16(types.size()));
        for (size_t i = 0; i < types.size(); ++i) {
            U32(0);       // user type
            U16(0x0001 | 0x0008); // nullable, updatable unknown
            TypeInfo(types[i]);
            BVarChar(names.value(qsizetype(i)));
        }
    }

    // PLP form: the total length, the bytes as one chunk, then a zero-length chunk that ends them.
    // An empty value sends only the total 0 and that terminator.
    void PlpBytes(const QByteArray& bytes)
    {
        U64(quint64(bytes.size()));
        if (!bytes.isEmpty()) {
            U32(quint32(bytes.size()));
            Raw(bytes.constData(), size_t(bytes.size()));
        }
        U32(0);
    }

    // The little-endian UTF-16 bytes of the text, the form nvarchar data takes on the wire.
    static QByteArray Utf16(const QString& s)
    {
        QByteArray b;
        b.reserve(s.size() * 2);
        for (const QChar c : s) {
            b.append(char(c.unicode() & 0xFF));
            b.append(char(c.unicode() >> 8));
        }
        return b;
    }

    // One value in the column's type; false with *error when SQL Server could not hold it.
    bool Value(const TColType& t, const TCell& c, const QString& column, QString* error)
    {
        // Writes one value in the column's type into m_out. A NULL is a zero length byte, 0xFFFF
        // for nvarchar(n), or all ones in 64 bits for the PLP types. When a value cannot be
        // converted, the function returns false with a message, and the caller drops the row.
        const bool null = c.Type == SQLITE_NULL;
        auto fail = [&](const QString& what) {
            *error = QStringLiteral("Conversion failed when converting the value '%1' of column '%2' to data type %3 (%4).")
                         .arg(TextOfCell(c), column, TypeName(t), what);
            return false;
        };
        switch (t.Kind) {
        case TColType::Int:
        case TColType::BigInt: {
            if (null) {
                U8(0);
                return true;
            }
            qint64 v = 0;
            if (!IntOfCell(c, &v))
                return fail(QStringLiteral("no whole number"));
            if (t.Kind == TColType::Int) {
                // A whole number outside 32 bits cannot go into an int column, so 3000000000 fails
                // here.
                if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                    return fail(QStringLiteral("arithmetic overflow"));
                U8(4);
                U32(quint32(qint32(v)));
            } else {
                U8(8);
                U64(quint64(v));
            }
            return true;
        }
        case TColType::Bit: {
            if (null) {
                U8(0);
                return true;
            }
            qint64 v = 0;
            if (!IntOfCell(c, &v))
                return fail(QStringLiteral("no flag"));
            U8(1);
            // Any non-zero number is sent as true.
            U8(v != 0 ? 1 : 0);
            return true;
        }
        case TColType::Float: {
            if (null) {
                U8(0);
                return true;
            }
            double v = 0;
            if (!RealOfCell(c, &v))
                return fail(QStringLiteral("no number"));
            quint64 bits = 0;
            // The double's bits go out unchanged, least significant byte first.
            std::memcpy(&bits, &v, 8);
            U8(8);
            U64(bits);
            return true;
        }
        case TColType::Decimal: {
            if (null) {
                U8(0);
                return true;
            }
            __int128 v = 0;
            if (!ScaledDecimal(c, t.Precision, t.Scale, &v))
                return fail(QStringLiteral("no number or arithmetic overflow"));
            const int bytes = DecimalBytes(t.Precision);
            U8(quint8(bytes));
            // A sign byte (1 for positive, 0 for negative), then the magnitude little-endian in
            // the remaining bytes: 1.50 in decimal(5,2) is 150, sent as 01 96 00 00 00.
            U8(v < 0 ? 0 : 1);
            unsigned __int128 magnitude = v < 0 ? (unsigned __int128)(-v) : (unsigned __int128)v;
            for (int i = 0; i < bytes - 1; ++i) {
                U8(quint8(magnitude & 0xFF));
                magnitude >>= 8;
            }
            return true;
        }
        case TColType::Money: {
            if (null) {
                U8(0);
                return true;
            }
            __int128 v = 0;
            // Money is an integer of ten-thousandths: 1.5 gives 15000. It is sent as its high 32
            // bits first, then its low 32 bits.
            if (!ScaledDecimal(c, 19, 4, &v))
                return fail(QStringLiteral("no number or arithmetic overflow"));
            const quint64 bits = quint64(qint64(v));
            U8(8);
            U32(quint32(bits >> 32));
            U32(quint32(bits & 0xFFFFFFFFu));
            return true;
        }
        case TColType::DateTime: {
            if (null) {
                U8(0);
                return true;
            }
            qint32 days = 0;
            quint32 ticks = 0;
            // A text is parsed as a stored date; an empty text stays at day 0, tick 0.
            if (c.Type == SQLITE_TEXT) {
                if (c.Bytes.trimmed().isEmpty()) {
                    // '' converts to 1900-01-01 on SQL Server.
                } else if (!ParseDateTime(c.Bytes, &days, &ticks)) {
                    return fail(QStringLiteral("no date"));
                }
            } else {
                double v = 0;
                if (!RealOfCell(c, &v))
                    return fail(QStringLiteral("no date"));
                // A number is a count of days since 1900-01-01, as SQL Server converts it.
                days = qint32(std::floor(v));
                // The fraction of a day becomes ticks: 1.25 gives day 1 and 6480000 ticks, which
                // is 06:00.
                ticks = quint32(std::llround((v - std::floor(v)) * 86400.0 * 300.0));
            }
            U8(8);
            U32(quint32(days));
            U32(ticks);
            return true;
        }
        case TColType::NVarChar: {
            if (null) {
                U16(0xFFFF);
                return true;
            }
            const QString text = TextOfCell(c);
            // Lengths are counted in UTF-16 units; a longer text is refused, not cut.
            if (text.size() > t.Length) {
                *error = QStringLiteral("String or binary data would be truncated in column '%1' (%2 characters, %3 declared).")
                             .arg(column)
                             .arg(text.size())
                             .arg(t.Length);
                return false;
            }
            const QByteArray b = Utf16(text);
            U16(quint16(b.size()));
            Raw(b.constData(), size_t(b.size()));
            return true;
        }
        case TColType::NVarCharMax:
            if (null) {
                U64(~quint64(0));
                return true;
            }
            PlpBytes(Utf16(TextOfCell(c)));
            return true;
        case TColType::VarBinaryMax:
            if (null) {
                U64(~quint64(0));
                return true;
            }
            // A number in a binary column is sent as its text in UTF-8.
            PlpBytes(c.Type == SQLITE_BLOB || c.Type == SQLITE_TEXT ? c.Bytes : TextOfCell(c).toUtf8());
            return true;
        }
        return false;
    }

    // --- the connection's life -------------------------------------------

    // A request goes into the log when it arrives and is updated when its answer is done.
    int Log(const TTdsRequest& request) { return m_server->Record(m_id, request); }
    void Update(int index, const TTdsRequest& request) { m_server->Update(m_id, index, request); }

    void Delay()
    {
        // m_delayMs is read on every request, so a changed value applies from the next request on.
        const int ms = m_server->m_delayMs.load();
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // Before login only PRELOGIN and LOGIN7 are served; any other type, or a refused login, ends
    // the connection. After login each message is handled by its type, and its answer always
    // closes with EndReply.
    void Run()
    {
        quint8 type = 0;
        std::vector<quint8> data;
        bool loggedIn = false;
        // m_stop is checked only between messages; the socket shutdown in Stop is what ends a wait
        // in recv.
        while (!m_broken && !m_server->m_stop && NextMessage(&type, &data)) {
            if (!loggedIn) {
                if (type == kPrelogin) {
                    Delay();
                    Prelogin(data);
                    EndReply();
                    continue;
                }
                if (type != kLogin7)
                    break;
                if (m_server->m_neverAnswerLogin) {
                    // The login is still recorded, so a test can see the attempt that got no
                    // answer.
                    ParseLogin(data, nullptr);
                    // Received, never answered: the client waits until it gives up.
                    while (ReadMessage(&type, &data)) {
                    }
                    break;
                }
                Delay();
                bool refused = false;
                loggedIn = Login(data, &refused);
                EndReply();
                if (!loggedIn)
                    break;
                continue;
            }
            // Reset for each message, so that an attention from an earlier answer cannot cut this
            // one short.
            m_attention = false;
            m_current = TTdsRequest();
            // An attention with no answer in progress is acknowledged with a DONE that carries the
            // attention bit.
            if (type == kAttention) {
                Log(TTdsRequest{TTdsRequest::TKind::Attention, {}, 0, {}, {}});
                Done(kDone, kDoneAttn, 0);
                EndReply();
                continue;
            }
            Delay();
            switch (type) {
            case kBatch:
                Batch(data);
                break;
            case kRpc:
                Rpc(data);
                break;
            case kTransaction:
                TransactionRequest(data);
                break;
            default:
                Error(16, QStringLiteral("Unexpected packet type %1").arg(type));
                Done(kDone, kDoneError, 0);
                break;
            }
            EndReply();
        }
    }

    // The option headers come first, each with a token, a big-endian offset and a big-endian
    // length; then 0xFF; then the data in the same order. Offsets count from the start of the
    // payload, so the first is 5 × 5 + 1 = 26.
    void Prelogin(const std::vector<quint8>&)
    {
        // VERSION, ENCRYPTION (not supported), INSTOPT, THREADID, MARS (off).
        const quint8 version[6] = {15, 0, 0x07, 0xD0, 0, 0};
        struct TOption
        {
            quint8 Token;
            std::vector<quint8> Data;
        };
        const std::vector<TOption> options = {{0, {version, version + 6}}, {1, {0x02}}, {2, {0x00}}, {3, {}}, {4, {0x00}}};
        quint16 offset = quint16(options.size() * 5 + 1);
        for (const TOption& o : options) {
            U8(o.Token);
            U8(quint8(offset >> 8));
            U8(quint8(offset & 0xFF));
            U8(quint8(o.Data.size() >> 8));
            U8(quint8(o.Data.size() & 0xFF));
            offset = quint16(offset + o.Data.size());
        }
        U8(0xFF);
        for (const TOption& o : options)
            Raw(o.Data.data(), o.Data.size());
    }

    struct TLogin
    {
        QString User;
        QString Password;
        QString App;
        QString Database;
        // 4096 unless the login states a size; Login bounds the value.
        quint32 PacketSize = 4096;
    };

    // Reads the offset and the character count stored at `at`, and returns that many characters
    // from the offset. A range that runs past the data gives an empty text.
    static QString LoginText(const std::vector<quint8>& data, size_t at, bool password = false)
    {
        TReader r{data.data(), data.size(), at};
        const quint16 offset = r.U16();
        const quint16 chars = r.U16();
        if (!r.Ok || size_t(offset) + size_t(chars) * 2 > data.size())
            return QString();
        if (!password) {
            TReader t{data.data(), data.size(), offset};
            return t.Text(chars);
        }
        // The password's bytes are each xored with 0xA5 and then have their nibbles swapped before
        // they are read as text.
        std::vector<quint8> bytes(data.begin() + offset, data.begin() + offset + chars * 2);
        for (quint8& b : bytes) {
            b ^= 0xA5;
            b = quint8(((b << 4) & 0xF0) | ((b >> 4) & 0x0F));
        }
        TReader t{bytes.data(), bytes.size(), 0};
        return t.Text(chars);
    }

    void ParseLogin(const std::vector<quint8>& data, TLogin* out)
    {
        TLogin login;
        // Only a login with its fixed part present is read. A shorter one leaves every field empty
        // and the packet size at 4096.
        if (data.size() >= 94) {
            TReader r{data.data(), data.size(), 8};
            login.PacketSize = r.U32();
            login.User = LoginText(data, 40);
            login.Password = LoginText(data, 44, true);
            login.App = LoginText(data, 48);
            login.Database = LoginText(data, 68);
        }
        // The connection is first recorded as not logged in; Login updates this once it has
        // decided.
        m_server->SetLogin(m_id, login.User, login.Database, login.App, false, false);
        if (out)
            *out = login;
    }

    bool Login(const std::vector<quint8>& data, bool* refused)
    {
        TLogin login;
        ParseLogin(data, &login);
        // User and password are compared exactly, including case.
        if (login.User != m_server->m_user || login.Password != m_server->m_password) {
            *refused = true;
            Message(kErrorToken, 18456, 14, QStringLiteral("Login failed for user '%1'.").arg(login.User));
            Done(kDone, kDoneError, 0);
            m_server->SetLogin(m_id, login.User, login.Database, login.App, false, true);
            return false;
        }
        // Every SQL Server has master besides the stand-in's database (the connection
        // frame lists the databases from there); it reads the same file.
        const bool master = login.Database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0;
        if (!login.Database.isEmpty() && !master
            && login.Database.compare(m_server->m_database, Qt::CaseInsensitive) != 0) {
            *refused = true;
            Message(kErrorToken, 4060, 11,
                    QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(login.Database));
            Done(kDone, kDoneError, 0);
            m_server->SetLogin(m_id, login.User, login.Database, login.App, false, true);
            return false;
        }
        const QByteArray file = m_server->m_file.toUtf8();
        // Each connection opens its own read-write handle on the file and does not create it.
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            *refused = true;
            Message(kErrorToken, 4060, 11, QStringLiteral("Cannot open the stand-in: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
            Done(kDone, kDoneError, 0);
            return false;
        }
        // A statement waits up to ten seconds for a lock held by another connection before it
        // fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
        // T-SQL's getdate() is given to SQLite as a function that returns the local time in the
        // stored text format.
        sqlite3_create_function(m_db, "getdate", 0, SQLITE_UTF8, nullptr,
                                [](sqlite3_context* ctx, int, sqlite3_value**) {
                                    const QByteArray now = StoredDateTime(QDateTime::currentDateTime()).toUtf8();
                                    sqlite3_result_text(ctx, now.constData(), int(now.size()), SQLITE_TRANSIENT);
                                },
                                nullptr, nullptr);
        // 0 means 4096; any other value is held in 512..32767, so a request for 65536 gets 32767,
        // which fits the 16-bit length of a packet header.
        m_packetSize = int(qBound<quint32>(512, login.PacketSize == 0 ? 4096 : login.PacketSize, 32767));
        m_dbName = master ? QStringLiteral("master") : m_server->m_database;
        const QString db = m_dbName;
        // The login answer: database, collation and language changes with their info messages,
        // then LOGINACK, the packet size and a final DONE.
        EnvChange(1, db, QStringLiteral("master"));
        Message(kInfoToken, 5701, 0, QStringLiteral("Changed database context to '%1'.").arg(db));
        EnvChangeBytes(7, QByteArray(reinterpret_cast<const char*>(kCollation), 5), QByteArray());
        EnvChange(2, QStringLiteral("us_english"), QString());
        Message(kInfoToken, 5703, 0, QStringLiteral("Changed language setting to us_english."));
        Sized(kLoginAck, [&] {
            U8(1);
            const quint8 version[4] = {0x74, 0x00, 0x00, 0x04};
            Raw(version, 4);
            BVarChar(QStringLiteral("Microsoft SQL Server"));
            const quint8 program[4] = {15, 0, 0x07, 0xD0};
            Raw(program, 4);
        });
        EnvChange(4, QString::number(m_packetSize), QString::number(m_packetSize));
        Done(kDone, kDoneFinal, 0);
        m_server->SetLogin(m_id, login.User, login.Database, login.App, true, false);
        return true;
    }

    // Skips ALL_HEADERS; the transaction descriptor the client holds is not checked.
    static void SkipHeaders(TReader& r)
    {
        // The total length includes its own four bytes. A value below 4, or one that runs past the
        // data, means there are no headers, and reading restarts at the beginning.
        const size_t start = r.Pos;
        const quint32 total = r.U32();
        if (total >= 4 && start + total <= r.Size)
            r.Pos = start + total;
        else
            r.Pos = start;
    }

    // --- batches ---------------------------------------------------------

    void Batch(const std::vector<quint8>& data)
    {
        TReader r{data.data(), data.size(), 0};
        SkipHeaders(r);
        // The rest of the payload is the batch text, two bytes per character.
        const QString text = r.Text((r.Size - r.Pos) / 2);
        m_current.Kind = TTdsRequest::TKind::Batch;
        m_current.Text = text;
        // The request is logged before it runs, so a request that hangs still shows; Update later
        // replaces the entry, together with its error.
        const int index = Log(m_current);
        RunText(text, {}, false);
        if (m_attention)
            Done(kDone, kDoneAttn, 0);
        Update(index, m_current);
    }

    // Runs a T-SQL text of one or more statements; every statement ends with a
    // DONE (in a procedure: DONEINPROC), the last of a batch without "more".
    void RunText(const QString& text, const std::vector<TBind>& binds, bool inProc)
    {
        const QStringList pieces = SplitStatements(text);
        // An empty batch still gets one final DONE. Inside a procedure the caller's DONEPROC ends
        // the reply instead.
        if (pieces.isEmpty() && !inProc)
            Done(kDone, kDoneFinal, 0);
        // An attention or a broken socket stops the remaining statements.
        for (qsizetype i = 0; i < pieces.size() && !m_attention && !m_broken; ++i) {
            const bool last = !inProc && i + 1 == pieces.size();
            RunPiece(pieces[i], binds, inProc, last);
        }
    }

    // DONE_MORE is set on every DONE except the last one of a batch.
    quint16 EndStatus(bool last, quint16 flags) const { return quint16(flags | (last ? 0 : kDoneMore)); }

    void EndStatement(bool inProc, bool last, quint16 flags, quint64 count, quint16 command = 0)
    {
        if (m_attention)
            return;
        // Inside a procedure every DONEINPROC carries DONE_MORE, because the DONEPROC follows.
        // After an attention nothing is sent, because the attention's DONE closes the reply.
        Done(inProc ? kDoneInProc : kDone, EndStatus(last && !inProc, flags), count, command);
    }

    void RunPiece(const QString& piece, const std::vector<TBind>& binds, bool inProc, bool last)
    {
        // The order of the checks matters. The FMTONLY ON…OFF wrapper is matched before the plain
        // SET, and an sp_ call is handled here only if it names a catalogue procedure; anything
        // else goes to SQLite.
        static const QRegularExpression fmtOnly(
            QStringLiteral("^SET\\s+FMTONLY\\s+ON\\b\\s*(.*?)\\s*;?\\s*SET\\s+FMTONLY\\s+OFF\\s*$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression set(QStringLiteral("^SET\\s+(\\w+)(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression begin(QStringLiteral("^BEGIN\\s+TRAN(SACTION)?\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression endTran(
            QStringLiteral("^(IF\\s+@@TRANCOUNT\\s*>\\s*0\\s+)?(COMMIT|ROLLBACK)(\\s+(TRAN|TRANSACTION|WORK)\\b.*)?$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression use(QStringLiteral("^USE\\s+\\[?([^\\]\\s;]+)\\]?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression exec(
            QStringLiteral("^(?:EXEC(?:UTE)?\\s+)?(?:\\[?(?:master|dbo)\\]?\\.)*\\[?(sp_\\w+)\\]?(.*)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

        QRegularExpressionMatch m = fmtOnly.match(piece);
        if (m.hasMatch()) {
            // The statement between the two SETs runs for its columns only.
            RunSQL(m.captured(1), binds, inProc, last, true);
            return;
        }
        m = set.match(piece);
        if (m.hasMatch()) {
            const QString option = m.captured(1).toUpper();
            const QString value = m.captured(2).trimmed().toUpper();
            // Only FMTONLY changes state; any other SET option is acknowledged and ignored.
            if (option == QLatin1String("FMTONLY"))
                m_fmtOnly = value.startsWith(QLatin1String("ON"));
            EndStatement(inProc, last, kDoneFinal, 0);
            return;
        }
        if (begin.match(piece).hasMatch()) {
            BeginTransaction();
            EndStatement(inProc, last, kDoneFinal, 0);
            return;
        }
        m = endTran.match(piece);
        if (m.hasMatch()) {
            // IF @@TRANCOUNT > 0 COMMIT does nothing when no transaction is open, while an
            // unconditional COMMIT or ROLLBACK ends any open one.
            const bool conditional = !m.captured(1).isEmpty();
            if (!conditional || m_transaction != 0)
                EndTransaction(m.captured(2).toUpper() == QLatin1String("COMMIT"));
            EndStatement(inProc, last, kDoneFinal, 0);
            return;
        }
        m = use.match(piece);
        if (m.hasMatch()) {
            const QString name = m.captured(1).compare(QLatin1String("master"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("master")
                : m_server->m_database;
            if (m.captured(1).compare(name, Qt::CaseInsensitive) != 0) {
                Error(911, QStringLiteral("Database '%1' does not exist.").arg(m.captured(1)));
                EndStatement(inProc, last, kDoneError, 0);
                return;
            }
            EnvChange(1, name, m_dbName);
            m_dbName = name;
            EndStatement(inProc, last, kDoneFinal, 0);
            return;
        }
        m = exec.match(piece);
        if (m.hasMatch()) {
            QStringList args;
            // Each argument is a quoted text (with '' turned back into ') or a bare word or
            // number, optionally after @name =. EXEC sp_datatype_info 93 gives ['93'].
            static const QRegularExpression arg(QStringLiteral("(?:@\\w+\\s*=\\s*)?('(?:[^']|'')*'|[-\\w.]+)"));
            auto it = arg.globalMatch(m.captured(2));
            while (it.hasNext()) {
                QString a = it.next().captured(1);
                if (a.startsWith(QLatin1Char('\'')))
                    a = a.mid(1, a.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
                args << a;
            }
            std::vector<QVariant> values;
            for (const QString& a : args)
                values.push_back(a);
            // A procedure that CatalogueProc does not know falls through to SQLite as plain SQL.
            if (CatalogueProc(m.captured(1), values, inProc, last))
                return;
        }
        RunSQL(piece, binds, inProc, last, m_fmtOnly);
    }

    // What only the server knows, put into the text before the dialect translates it.
    QString ServerValues(const QString& tsql) const
    {
        // Each probe becomes a literal: @@spid the session id, @@trancount 1 or 0 because
        // transactions do not nest here, and db_name() the current database, quoted. Texts inside
        // quotes are left alone.
        static const QRegularExpression probes(
            QStringLiteral("@@version\\b|@@spid\\b|@@trancount\\b|@@servername\\b|\\bdb_name\\s*\\(\\s*\\)"),
            QRegularExpression::CaseInsensitiveOption);
        return ReplaceOutsideQuotes(tsql, probes, [this](const QRegularExpressionMatch& m) {
            const QString w = m.captured(0).toLower();
            auto quoted = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\''); };
            if (w == QLatin1String("@@version"))
                return quoted(QString::fromLatin1(kVersionText));
            if (w == QLatin1String("@@spid"))
                return QString::number(m_spid);
            if (w == QLatin1String("@@trancount"))
                return QString::number(m_transaction != 0 ? 1 : 0);
            if (w == QLatin1String("@@servername"))
                return quoted(QString::fromLatin1(kServerName));
            return quoted(m_dbName);
        });
    }

    static int ErrorNumber(const QString& message)
    {
        // SQLite's message decides the number the client sees; any message not recognised gets
        // 50000.
        if (message.contains(QLatin1String("no such table")))
            return 208;
        if (message.contains(QLatin1String("no such column")))
            return 207;
        if (message.contains(QLatin1String("syntax error")))
            return 102;
        return 50000;
    }

    void RunSQL(const QString& tsql, const std::vector<TBind>& binds, bool inProc, bool last, bool fmtOnly)
    {
        // Server values are put in first and the text is translated afterwards, so the dialect
        // sees literals rather than @@ names.
        const QString translated = TSQLDialect::ToSQLite(ServerValues(tsql));
        const QByteArray utf8 = translated.toUtf8();
        const char* tail = utf8.constData();
        const char* end = tail + utf8.size();
        // Whitespace and stray semicolons after the last statement do not count as one more
        // statement.
        auto blank = [&](const char* p) {
            while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ';'))
                ++p;
            return p >= end;
        };
        bool ranAny = false;
        while (!blank(tail) && !m_attention && !m_broken) {
            sqlite3_stmt* st = nullptr;
            const char* next = nullptr;
            // The translation may hold several SQLite statements. Each prepare takes one, and next
            // points at the rest; a prepare error ends the whole text with a single error.
            if (sqlite3_prepare_v2(m_db, tail, int(end - tail), &st, &next) != SQLITE_OK) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                Error(ErrorNumber(message), message);
                EndStatement(inProc, last, kDoneError, 0);
                return;
            }
            tail = next;
            // A null statement means that only whitespace or a comment was consumed.
            if (!st)
                continue;
            ranAny = true;
            // Only the SQLite statement with nothing after it may end the batch.
            const bool lastHere = last && blank(tail);
            QString bindError;
            if (!BindAll(st, binds, &bindError)) {
                Error(8178, bindError);
                EndStatement(inProc, lastHere, kDoneError, 0);
                sqlite3_finalize(st);
                return;
            }
            // A statement with columns streams a result. In FMTONLY mode, statements without
            // columns are not run at all.
            if (sqlite3_column_count(st) > 0) {
                Result(st, inProc, lastHere, fmtOnly);
            } else if (fmtOnly) {
                EndStatement(inProc, lastHere, kDoneFinal, 0);
            } else {
                const int rc = sqlite3_step(st);
                if (rc == SQLITE_DONE) {
                    // The DONE carries the number of rows the statement changed.
                    EndStatement(inProc, lastHere, kDoneCount, quint64(sqlite3_changes(m_db)), 0xC3);
                } else {
                    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                    Error(ErrorNumber(message), message);
                    EndStatement(inProc, lastHere, kDoneError, 0);
                }
            }
            sqlite3_finalize(st);
        }
        // A text that produced no statement still gets its DONE.
        if (!ranAny)
            EndStatement(inProc, last, kDoneFinal, 0);
    }

    bool BindAll(sqlite3_stmt* st, const std::vector<TBind>& binds, QString* error)
    {
        // Named parameters (@x or :x in the translated SQL) are looked up by name, ignoring case,
        // with the prefix read as @. Unnamed ones (?) are matched by position. A missing value
        // fails, except while describing, when it is bound NULL.
        const int count = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= count; ++i) {
            const char* raw = sqlite3_bind_parameter_name(st, i);
            const QString name = raw ? QString::fromUtf8(raw) : QString();
            const TBind* found = nullptr;
            if (!name.isEmpty() && (name.startsWith(QLatin1Char('@')) || name.startsWith(QLatin1Char(':')))) {
                for (const TBind& b : binds)
                    if (b.Name.compare(QLatin1Char('@') + name.mid(1), Qt::CaseInsensitive) == 0) {
                        found = &b;
                        break;
                    }
            } else if (size_t(i - 1) < binds.size()) {
                found = &binds[size_t(i - 1)];
            }
            if (!found && m_describing) {
                sqlite3_bind_null(st, i);
                continue;
            }
            if (!found) {
                *error = QStringLiteral("The parameter '%1' was not supplied.").arg(name.isEmpty() ? QString::number(i) : name);
                return false;
            }
            BindValue(st, i, found->Value);
        }
        return true;
    }

    // Streams the result of a statement: the columns, then row after row.
    void Result(sqlite3_stmt* st, bool inProc, bool last, bool fmtOnly)
    {
        const int n = sqlite3_column_count(st);
        std::vector<TColType> types(static_cast<size_t>(n));
        std::vector<bool> open(size_t(n), false);
        QStringList names;
        int undecided = 0;
        for (int i = 0; i < n; ++i) {
            names << QString::fromUtf8(sqlite3_column_name(st, i));
            // A column without a usable declared type stays open and is counted in undecided.
            if (!DeclaredType(sqlite3_column_decltype(st, i), &types[size_t(i)])) {
                open[size_t(i)] = true;
                ++undecided;
            }
        }
        // Columns without a declared type take theirs from the first values.
        std::deque<std::vector<TCell>> ahead;
        bool finished = false;
        QString stepError;
        std::vector<int> seen(size_t(n), SQLITE_NULL);
        std::vector<bool> wide(size_t(n), false);
        auto step = [&](std::vector<TCell>* row) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                row->resize(size_t(n));
                for (int i = 0; i < n; ++i)
                    (*row)[size_t(i)] = CellOf(st, i);
                return true;
            }
            finished = true;
            if (rc != SQLITE_DONE)
                stepError = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        };
        // At most 64 rows are read ahead to decide the open columns. They are kept in `ahead` and
        // sent first, so no row is lost.
        while (undecided > 0 && ahead.size() < 64) {
            std::vector<TCell> row;
            if (!step(&row))
                break;
            for (int i = 0; i < n; ++i) {
                if (!open[size_t(i)])
                    continue;
                const TCell& c = row[size_t(i)];
                if (c.Type == SQLITE_NULL)
                    continue;
                int& s = seen[size_t(i)];
                // Text over real over whole numbers.
                if (s == SQLITE_NULL || c.Type == SQLITE_TEXT || c.Type == SQLITE_BLOB
                    || (c.Type == SQLITE_FLOAT && s == SQLITE_INTEGER))
                    s = c.Type;
                // A single value beyond 32 bits among the rows read ahead makes the column bigint.
                if (c.Type == SQLITE_INTEGER
                    && (c.Int < std::numeric_limits<qint32>::min() || c.Int > std::numeric_limits<qint32>::max()))
                    wide[size_t(i)] = true;
            }
            ahead.push_back(std::move(row));
        }
        for (int i = 0; i < n; ++i) {
            if (!open[size_t(i)])
                continue;
            TColType& t = types[size_t(i)];
            switch (seen[size_t(i)]) {
            case SQLITE_FLOAT: t.Kind = TColType::Float; break;
            case SQLITE_TEXT: t.Kind = TColType::NVarCharMax; break;
            case SQLITE_BLOB: t.Kind = TColType::VarBinaryMax; break;
            // A column that held only NULLs, or only whole numbers, becomes int.
            default: t.Kind = wide[size_t(i)] ? TColType::BigInt : TColType::Int; break;
            }
        }
        // A step error before any row fails the statement without column metadata; an error after
        // some rows is reported after those rows.
        if (!stepError.isEmpty() && ahead.empty()) {
            Error(ErrorNumber(stepError), stepError);
            EndStatement(inProc, last, kDoneError, 0);
            return;
        }
        ColMetadata(types, names);
        if (fmtOnly) {
            EndStatement(inProc, last, kDoneFinal, 0);
            return;
        }
        quint64 count = 0;
        QString rowError;
        auto send = [&](const std::vector<TCell>& row) {
            // The row is written after the mark and flushed only once it is complete, so a value
            // that fails cuts m_out back and no part of the row is sent.
            const size_t mark = m_out.size();
            U8(kRow);
            for (int i = 0; i < n; ++i)
                if (!Value(types[size_t(i)], row[size_t(i)], names[i], &rowError)) {
                    m_out.resize(mark);
                    return false;
                }
            ++count;
            FlushFull();
            return true;
        };
        bool ok = true;
        while (ok && !ahead.empty() && !m_attention && !m_broken) {
            ok = send(ahead.front());
            ahead.pop_front();
        }
        std::vector<TCell> row;
        while (ok && !finished && !m_attention && !m_broken && step(&row))
            ok = send(row);
        // No DONE is sent here: after an attention the caller's attention DONE ends the reply, and
        // a broken socket takes no more.
        if (m_attention || m_broken)
            return;
        if (!ok) {
            Error(8114, rowError);
            // The DONE reports the rows that were sent before the failing one.
            EndStatement(inProc, last, kDoneError | kDoneCount, count, 0xC1);
            return;
        }
        if (!stepError.isEmpty()) {
            Error(ErrorNumber(stepError), stepError);
            EndStatement(inProc, last, kDoneError | kDoneCount, count, 0xC1);
            return;
        }
        EndStatement(inProc, last, kDoneCount, count, 0xC1);
    }

    // A result the server makes itself (catalogue procedures).
    void StaticResult(const std::vector<TColType>& types, const QStringList& names,
                      const std::vector<std::vector<QVariant>>& rows, bool inProc, bool last)
    {
        ColMetadata(types, names);
        QString error;
        for (const auto& row : rows) {
            U8(kRow);
            for (size_t i = 0; i < types.size(); ++i)
                Value(types[i], CellOfVariant(row[i]), names[qsizetype(i)], &error);
            FlushFull();
        }
        EndStatement(inProc, last, kDoneCount, quint64(rows.size()), 0xC1);
    }

    // sp_datatype_info and sp_databases; false for a procedure the server does not know.
    bool CatalogueProc(const QString& name, const std::vector<QVariant>& args, bool inProc, bool last)
    {
        const QString proc = name.toLower();
        const TColType intT{TColType::Int};
        const TColType text{TColType::NVarChar, 128};
        if (proc == QLatin1String("sp_databases")) {
            StaticResult({text, intT, text}, {QStringLiteral("DATABASE_NAME"), QStringLiteral("DATABASE_SIZE"), QStringLiteral("REMARKS")},
                         {{QStringLiteral("master"), 6400, QVariant()}, {m_server->m_database, 102400, QVariant()}}, inProc, last);
            return true;
        }
        if (proc == QLatin1String("sp_datatype_info") || proc == QLatin1String("sp_datatype_info_100")) {
            // The first argument filters by DATA_TYPE: 0 or no argument gives every row, and 11
            // also gives the row of 93.
            const int wanted = args.empty() ? 0 : args[0].toInt();
            const QStringList names = {QStringLiteral("TYPE_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("PRECISION"),
                                       QStringLiteral("LITERAL_PREFIX"), QStringLiteral("LITERAL_SUFFIX"),
                                       QStringLiteral("CREATE_PARAMS"), QStringLiteral("NULLABLE"),
                                       QStringLiteral("CASE_SENSITIVE"), QStringLiteral("SEARCHABLE"),
                                       QStringLiteral("UNSIGNED_ATTRIBUTE"), QStringLiteral("MONEY"),
                                       QStringLiteral("AUTO_INCREMENT"), QStringLiteral("LOCAL_TYPE_NAME"),
                                       QStringLiteral("MINIMUM_SCALE"), QStringLiteral("MAXIMUM_SCALE"),
                                       QStringLiteral("SQL_DATA_TYPE"), QStringLiteral("SQL_DATETIME_SUB"),
                                       QStringLiteral("NUM_PREC_RADIX"), QStringLiteral("INTERVAL_PRECISION"),
                                       QStringLiteral("USERTYPE")};
            std::vector<TColType> types(size_t(names.size()), intT);
            // Columns 0, 3, 4, 5 and 12 are texts; the others are int.
            for (int i : {0, 3, 4, 5, 12})
                types[size_t(i)] = text;
            const QVariant none;
            using R = std::vector<QVariant>;
            const std::vector<R> all = {
                R{QStringLiteral("bit"), -7, 1, none, none, none, 1, 0, 2, none, 0, none, QStringLiteral("bit"), 0, 0, -7, none, none, none, 16},
                R{QStringLiteral("bigint"), -5, 19, none, none, none, 1, 0, 2, 0, 0, 0, QStringLiteral("bigint"), 0, 0, -5, none, 10, none, 0},
                R{QStringLiteral("nvarchar"), -9, 4000, QStringLiteral("N'"), QStringLiteral("'"), QStringLiteral("max length"), 1, 0, 3, none, 0, none, QStringLiteral("nvarchar"), none, none, -9, none, none, none, 0},
                R{QStringLiteral("decimal"), 3, 38, none, none, QStringLiteral("precision,scale"), 1, 0, 2, 0, 0, 0, QStringLiteral("decimal"), 0, 38, 3, none, 10, none, 24},
                R{QStringLiteral("money"), 3, 19, QStringLiteral("$"), none, none, 1, 0, 2, 0, 1, 0, QStringLiteral("money"), 4, 4, 3, none, 10, none, 11},
                R{QStringLiteral("int"), 4, 10, none, none, none, 1, 0, 2, 0, 0, 0, QStringLiteral("int"), 0, 0, 4, none, 10, none, 7},
                R{QStringLiteral("float"), 6, 15, none, none, none, 1, 0, 2, 0, 0, 0, QStringLiteral("float"), none, none, 6, none, 2, none, 8},
                R{QStringLiteral("float"), 8, 15, none, none, none, 1, 0, 2, 0, 0, 0, QStringLiteral("float"), none, none, 6, none, 2, none, 8},
                R{QStringLiteral("datetime"), 93, 23, QStringLiteral("'"), QStringLiteral("'"), none, 1, 0, 3, none, 0, none, QStringLiteral("datetime"), 3, 3, 9, 3, none, none, 12},
            };
            std::vector<R> rows;
            for (const R& r : all) {
                const int type = r[1].toInt();
                if (wanted == 0 || type == wanted || (wanted == 11 && type == 93))
                    rows.push_back(r);
            }
            StaticResult(types, names, rows, inProc, last);
            return true;
        }
        return false;
    }

    // --- RPC -------------------------------------------------------------

    // TYPE_INFO and value of an RPC parameter.
    static bool ReadParam(TReader& r, TTdsParam* p)
    {
        // Reads one parameter's TYPE_INFO and value and sets its type name, and also its Value
        // unless the value is NULL. Returns false for a type code it does not know, or when the
        // data runs out.
        const quint8 type = r.U8();
        auto fixed = [&](int size) -> QByteArray { return r.Bytes(size_t(size)); };
        auto le = [](const QByteArray& b) {
            quint64 v = 0;
            for (int i = b.size() - 1; i >= 0; --i)
                v = (v << 8) | quint8(b[i]);
            return v;
        };
        // Sign-extends a value shorter than 8 bytes: FE FF gives 65534, and (65534 ^ 0x8000) −
        // 0x8000 = −2.
        auto signedOf = [&](const QByteArray& b) -> qint64 {
            const quint64 v = le(b);
            const int bits = int(b.size()) * 8;
            if (bits >= 64)
                return qint64(v);
            const quint64 sign = quint64(1) << (bits - 1);
            return qint64((v ^ sign) - sign);
        };
        auto dateTime = [&](const QByteArray& b) {
            TReader d{reinterpret_cast<const quint8*>(b.constData()), size_t(b.size()), 0};
            const qint32 days = qint32(d.U32());
            const quint32 ticks = d.U32();
            return DateTimeOfTicks(days, ticks);
        };
        // Scales the units to 10⁻⁷ s and then to milliseconds: at scale 3, the value 45296789
        // becomes 452967890000, then 45296789 ms, which is 12:34:56.789.
        auto time2 = [&](const QByteArray& b, int scale) {
            quint64 units = le(b);
            for (int i = scale; i < 7; ++i)
                units *= 10;
            return QTime(0, 0).addMSecs(int(units / 10000));
        };
        // Three bytes holding a count of days from kDay1.
        auto date3 = [&](const QByteArray& b) { return kDay1.addDays(qint64(le(b))); };
        switch (type) {
        case kNull:
            p->Type = QStringLiteral("null");
            return r.Ok;
        case kInt1:
            p->Type = QStringLiteral("tinyint");
            p->Value = qint64(r.U8());
            return r.Ok;
        case kBit:
            p->Type = QStringLiteral("bit");
            p->Value = qint64(r.U8());
            return r.Ok;
        case kInt2:
            p->Type = QStringLiteral("smallint");
            p->Value = signedOf(fixed(2));
            return r.Ok;
        case kInt4:
            p->Type = QStringLiteral("int");
            p->Value = signedOf(fixed(4));
            return r.Ok;
        case kInt8:
            p->Type = QStringLiteral("bigint");
            p->Value = signedOf(fixed(8));
            return r.Ok;
        case kFlt8: {
            p->Type = QStringLiteral("float");
            const quint64 bits = le(fixed(8));
            double v;
            std::memcpy(&v, &bits, 8);
            p->Value = v;
            return r.Ok;
        }
        case kFlt4: {
            p->Type = QStringLiteral("real");
            const quint32 bits = quint32(le(fixed(4)));
            float v;
            std::memcpy(&v, &bits, 4);
            p->Value = double(v);
            return r.Ok;
        }
        case kDateTime:
            p->Type = QStringLiteral("datetime");
            p->Value = dateTime(fixed(8));
            return r.Ok;
        case kIntN:
        case kBitN:
        case kFltN:
        case kMoneyN:
        case kDateTimN:
        case kGuid:
        case kDecimalN:
        case kNumericN: {
            // The maximum length is not needed: the actual length follows, and 0 means NULL.
            r.U8(); // max length
            int precision = 0, scale = 0;
            if (type == kDecimalN || type == kNumericN) {
                precision = r.U8();
                scale = r.U8();
            }
            const quint8 length = r.U8();
            const QByteArray b = r.Bytes(length);
            switch (type) {
            case kIntN:
                p->Type = length == 8 ? QStringLiteral("bigint") : length == 2 ? QStringLiteral("smallint") : length == 1 ? QStringLiteral("tinyint") : QStringLiteral("int");
                if (length)
                    p->Value = length == 1 ? qint64(quint8(b[0])) : signedOf(b);
                break;
            case kBitN:
                p->Type = QStringLiteral("bit");
                if (length)
                    p->Value = qint64(b[0] != 0);
                break;
            case kFltN:
                p->Type = QStringLiteral("float");
                if (length == 8) {
                    const quint64 bits = le(b);
                    double v;
                    std::memcpy(&v, &bits, 8);
                    p->Value = v;
                } else if (length == 4) {
                    const quint32 bits = quint32(le(b));
                    float v;
                    std::memcpy(&v, &bits, 4);
                    p->Value = double(v);
                }
                break;
            case kMoneyN:
                p->Type = QStringLiteral("money");
                if (length == 8) {
                    // The eight bytes hold the high 32 bits first, then the low 32 bits, each
                    // little-endian. The result is divided by 10000 because money counts
                    // ten-thousandths.
                    const quint64 hi = le(b.left(4));
                    const quint64 lo = le(b.mid(4));
                    p->Value = double(qint64((hi << 32) | lo)) / 10000.0;
                } else if (length == 4) {
                    p->Value = double(signedOf(b)) / 10000.0;
                }
                break;
            case kDateTimN:
                p->Type = QStringLiteral("datetime");
                if (length == 8)
                    p->Value = dateTime(b);
                else if (length == 4) {
                    const quint64 v = le(b);
                    // Four bytes: the low 16 bits count days from kDay0, and the high 16 bits
                    // count minutes after midnight.
                    p->Value = QDateTime(kDay0.addDays(qint64(v & 0xFFFF)), QTime(0, 0)).addSecs(qint64(v >> 16) * 60);
                }
                break;
            case kGuid:
                p->Type = QStringLiteral("uniqueidentifier");
                if (length)
                    p->Value = b;
                break;
            default: {
                p->Type = QStringLiteral("decimal(%1,%2)").arg(precision).arg(scale);
                if (length) {
                    unsigned __int128 v = 0;
                    // Byte 0 is the sign (non-zero for positive) and the rest is the magnitude,
                    // little-endian: 01 96 00 00 00 at scale 2 is 150 / 100 = 1.5.
                    for (int i = int(b.size()) - 1; i >= 1; --i)
                        v = (v << 8) | quint8(b[i]);
                    double d = double(v);
                    for (int i = 0; i < scale; ++i)
                        d /= 10.0;
                    p->Value = b[0] ? d : -d;
                }
                break;
            }
            }
            return r.Ok;
        }
        case kDateN: {
            p->Type = QStringLiteral("date");
            const quint8 length = r.U8();
            if (length)
                p->Value = QDateTime(date3(r.Bytes(length)), QTime(0, 0));
            return r.Ok;
        }
        case kTimeN:
        case kDateTime2N:
        case kDateTimeOffsetN: {
            const int scale = r.U8();
            p->Type = (type == kTimeN ? QStringLiteral("time(%1)") : type == kDateTime2N ? QStringLiteral("datetime2(%1)") : QStringLiteral("datetimeoffset(%1)")).arg(scale);
            const quint8 length = r.U8();
            if (!length)
                return r.Ok;
            const QByteArray b = r.Bytes(length);
            // The time part takes 3, 4 or 5 bytes depending on the scale, and a date of 3 bytes
            // follows it; any bytes after the date are not read.
            const int timeBytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
            const QTime t = time2(b.left(timeBytes), scale);
            if (type == kTimeN)
                p->Value = t;
            else
                p->Value = QDateTime(date3(b.mid(timeBytes, 3)), t);
            return r.Ok;
        }
        case kBigVarChar:
        case kBigChar:
        case kNVarChar:
        case kNChar:
        case kBigVarBinary:
        case kBigBinary: {
            const quint16 max = r.U16();
            const bool isText = type != kBigVarBinary && type != kBigBinary;
            const bool wideText = type == kNVarChar || type == kNChar;
            // Text types carry a 5-byte collation, which is skipped.
            if (isText)
                r.Skip(5);
            p->Type = type == kNVarChar ? QStringLiteral("nvarchar") : type == kNChar ? QStringLiteral("nchar") : type == kBigVarChar ? QStringLiteral("varchar") : type == kBigChar ? QStringLiteral("char") : QStringLiteral("varbinary");
            QByteArray bytes;
            bool null = false;
            // A maximum length of 0xFFFF means PLP: a 64-bit total (all ones for NULL), then
            // chunks with 32-bit lengths up to a zero-length chunk.
            if (max == 0xFFFF) {
                const quint64 total = r.U64();
                if (total == ~quint64(0)) {
                    null = true;
                } else {
                    for (;;) {
                        const quint32 chunk = r.U32();
                        if (!r.Ok || chunk == 0)
                            break;
                        bytes += r.Bytes(chunk);
                    }
                }
            } else {
                const quint16 length = r.U16();
                if (length == 0xFFFF)
                    null = true;
                else
                    bytes = r.Bytes(length);
            }
            if (!null) {
                if (wideText) {
                    TReader t{reinterpret_cast<const quint8*>(bytes.constData()), size_t(bytes.size()), 0};
                    p->Value = t.Text(size_t(bytes.size()) / 2);
                } else if (isText) {
                    // Single-byte texts are read as Latin-1, whatever their collation.
                    p->Value = QString::fromLatin1(bytes);
                } else {
                    p->Value = bytes;
                }
            }
            return r.Ok;
        }
        case kText:
        case kNText:
        case kImage: {
            // The 32-bit maximum length is skipped.
            r.U32();
            if (type != kImage)
                r.Skip(5);
            p->Type = type == kNText ? QStringLiteral("ntext") : type == kText ? QStringLiteral("text") : QStringLiteral("image");
            const quint32 length = r.U32();
            if (length == 0xFFFFFFFFu)
                return r.Ok;
            const QByteArray bytes = r.Bytes(length);
            if (type == kNText) {
                TReader t{reinterpret_cast<const quint8*>(bytes.constData()), size_t(bytes.size()), 0};
                p->Value = t.Text(size_t(bytes.size()) / 2);
            } else if (type == kText) {
                p->Value = QString::fromLatin1(bytes);
            } else {
                p->Value = bytes;
            }
            return r.Ok;
        }
        default:
            // An unknown type cannot be skipped because its length is unknown, so the whole call
            // fails.
            p->Type = QStringLiteral("type 0x%1").arg(type, 2, 16, QLatin1Char('0'));
            return false;
        }
    }

    // A statement kept for sp_execute and sp_cursorexecute, with the parameter names taken from
    // its declaration.
    struct TPrepared
    {
        QString Statement;
        QStringList Names;
    };

    // A server cursor (sp_cursoropen): a static cursor holds its rows, as SQL
    // Server keeps them in a work table; `Position` is the first row of the
    // rowset fetched last (0-based; -1 before the first).
    struct TCursor
    {
        std::vector<TColType> Types;
        QStringList Names;
        std::vector<std::vector<TCell>> Rows;
        qint64 Position = -1;
        // The number of rows in the last fetch, so that a next fetch starts after them.
        qint64 Fetched = 0;
    };

    // Runs a statement for a cursor: its rows kept, or (no columns) only run.
    bool Materialize(const QString& tsql, const std::vector<TBind>& binds, TCursor* cursor, quint64* changes,
                     QString* error)
    {
        const QByteArray utf8 = TSQLDialect::ToSQLite(ServerValues(tsql)).toUtf8();
        const char* tail = utf8.constData();
        const char* end = tail + utf8.size();
        *changes = 0;
        while (tail < end) {
            sqlite3_stmt* st = nullptr;
            const char* next = nullptr;
            if (sqlite3_prepare_v2(m_db, tail, int(end - tail), &st, &next) != SQLITE_OK) {
                *error = QString::fromUtf8(sqlite3_errmsg(m_db));
                return false;
            }
            tail = next;
            if (!st)
                continue;
            if (!BindAll(st, binds, error)) {
                sqlite3_finalize(st);
                return false;
            }
            const int n = sqlite3_column_count(st);
            // Only the first statement with columns fills the cursor, and it reads every row.
            // Statements after it, or without columns, are only run, and their changes are added
            // up.
            if (n > 0 && cursor->Names.isEmpty()) {
                cursor->Types.assign(size_t(n), TColType{});
                std::vector<bool> open(size_t(n), false);
                for (int i = 0; i < n; ++i) {
                    cursor->Names << QString::fromUtf8(sqlite3_column_name(st, i));
                    open[size_t(i)] = !DeclaredType(sqlite3_column_decltype(st, i), &cursor->Types[size_t(i)]);
                }
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    std::vector<TCell> row(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i)
                        row[size_t(i)] = CellOf(st, i);
                    cursor->Rows.push_back(std::move(row));
                }
                if (rc != SQLITE_DONE) {
                    *error = QString::fromUtf8(sqlite3_errmsg(m_db));
                    sqlite3_finalize(st);
                    return false;
                }
                // Open columns are decided here from all rows, not just the first 64, with the
                // same ranking that Result uses.
                for (int i = 0; i < n; ++i) {
                    if (!open[size_t(i)])
                        continue;
                    int seen = SQLITE_NULL;
                    bool wide = false;
                    for (const auto& row : cursor->Rows) {
                        const TCell& c = row[size_t(i)];
                        if (c.Type == SQLITE_NULL)
                            continue;
                        if (seen == SQLITE_NULL || c.Type == SQLITE_TEXT || c.Type == SQLITE_BLOB
                            || (c.Type == SQLITE_FLOAT && seen == SQLITE_INTEGER))
                            seen = c.Type;
                        wide = wide || (c.Type == SQLITE_INTEGER && (c.Int < std::numeric_limits<qint32>::min()
                                                                     || c.Int > std::numeric_limits<qint32>::max()));
                    }
                    TColType& t = cursor->Types[size_t(i)];
                    t.Kind = seen == SQLITE_FLOAT ? TColType::Float
                        : seen == SQLITE_TEXT     ? TColType::NVarCharMax
                        : seen == SQLITE_BLOB     ? TColType::VarBinaryMax
                        : wide                    ? TColType::BigInt
                                                  : TColType::Int;
                }
            } else {
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                }
                if (rc != SQLITE_DONE) {
                    *error = QString::fromUtf8(sqlite3_errmsg(m_db));
                    sqlite3_finalize(st);
                    return false;
                }
                *changes += quint64(sqlite3_changes(m_db));
            }
            sqlite3_finalize(st);
        }
        return true;
    }

    // sp_cursoropen and its prepared forms: the cursor's columns, then its outputs.
    void OpenCursor(const QString& statement, const std::vector<TBind>& binds, int cursorOrdinal,
                    int firstOption, bool more, int preparedHandle)
    {
        auto cursor = std::make_unique<TCursor>();
        quint64 changes = 0;
        QString error;
        const QVector<TTdsParam>& params = m_current.Params;
        // A parameter that is absent or NULL takes the fallback.
        auto intParam = [&](int i, int fallback) { return i < params.size() && !params[i].Value.isNull() ? params[i].Value.toInt() : fallback; };
        // Only the low 12 bits of the scroll and concurrency options are sent back.
        const int scroll = intParam(firstOption, 8) & 0xFFF;
        const int concurrency = intParam(firstOption + 1, 1) & 0xFFF;
        static const QRegularExpression query(QStringLiteral("^\\s*(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
        // Only a SELECT or WITH opens a cursor. Anything else runs like a batch inside a procedure
        // and answers with handle 0 and row count −1.
        if (!query.match(statement).hasMatch()) {
            // No result: the statement runs, and no cursor opens.
            RunText(statement, binds, true);
            const bool failed = !m_current.Error.isEmpty();
            ReturnStatus(failed ? -6 : 0);
            if (preparedHandle > 0)
                ReturnInt(0, QString(), preparedHandle);
            ReturnInt(quint16(cursorOrdinal), QString(), 0);
            ReturnInt(quint16(firstOption), QString(), scroll);
            ReturnInt(quint16(firstOption + 1), QString(), concurrency);
            ReturnInt(quint16(firstOption + 2), QString(), -1);
            Done(kDoneProc, quint16((more ? kDoneMore : 0) | (failed ? kDoneError : 0)), 0);
            return;
        }
        if (!Materialize(statement, binds, cursor.get(), &changes, &error)) {
            Error(ErrorNumber(error), error);
            // On failure the reply holds the error, a DONEINPROC, return status −6 and the
            // DONEPROC.
            Done(kDoneInProc, quint16(kDoneMore | kDoneError), 0);
            ReturnStatus(-6);
            Done(kDoneProc, quint16((more ? kDoneMore : 0) | kDoneError), 0);
            return;
        }
        int handle = 0;
        qint64 rows = qint64(changes);
        if (!cursor->Names.isEmpty()) {
            ColMetadata(cursor->Types, cursor->Names);
            rows = qint64(cursor->Rows.size());
            // Handles count up from 180150001 on each connection. A statement without columns
            // opens no cursor, and it reports handle 0 together with its change count.
            handle = 180150000 + ++m_lastCursor;
            m_cursors[handle] = std::move(cursor);
        }
        // Output order: the prepared handle (ordinal 0) if there is one, the cursor handle, the
        // scroll and concurrency options, then the row count.
        Done(kDoneInProc, quint16(kDoneMore | kDoneCount), quint64(rows));
        ReturnStatus(0);
        if (preparedHandle > 0)
            ReturnInt(0, QString(), preparedHandle);
        ReturnInt(quint16(cursorOrdinal), QString(), handle);
        ReturnInt(quint16(firstOption), QString(), scroll);
        ReturnInt(quint16(firstOption + 1), QString(), concurrency);
        ReturnInt(quint16(firstOption + 2), QString(), int(rows));
        Done(kDoneProc, more ? kDoneMore : kDoneFinal, 0);
    }

    void FetchCursor(bool more)
    {
        // Parameters: the cursor handle, the fetch type (default 2, of which only the low byte
        // selects the kind), a row number and a row count of at least 1.
        const QVector<TTdsParam>& params = m_current.Params;
        auto intParam = [&](int i, int fallback) { return i < params.size() && !params[i].Value.isNull() ? params[i].Value.toInt() : fallback; };
        const int handle = intParam(0, 0);
        const auto it = m_cursors.find(handle);
        if (it == m_cursors.end()) {
            Error(16945, QStringLiteral("The cursor %1 is not open.").arg(handle));
            ReturnStatus(-6);
            Done(kDoneProc, quint16((more ? kDoneMore : 0) | kDoneError), 0);
            return;
        }
        TCursor& c = *it->second;
        const int type = intParam(1, 2);
        const qint64 rownum = intParam(2, 0);
        const qint64 nrows = qMax(1, intParam(3, 1));
        const qint64 total = qint64(c.Rows.size());
        qint64 start = 0;
        switch (type & 0xFF) {
        case 0x01: start = 0; break;                                          // first
        case 0x02: start = c.Position < 0 ? 0 : c.Position + c.Fetched; break; // next
        case 0x04: start = (c.Position < 0 ? total : c.Position) - nrows; break; // previous
        case 0x08: start = total - nrows; break;                               // last
        case 0x10: start = rownum > 0 ? rownum - 1 : total + rownum; break;    // absolute
        case 0x20: start = (c.Position < 0 ? -1 : c.Position) + rownum; break; // relative
        default: start = qMax<qint64>(0, c.Position); break;                   // refresh and others
        }
        // The start is held in 0..total, and the rowset stops at total: with 10 rows, Position 4
        // and 3 rows fetched, a next fetch of 5 rows gives rows 7 to 9.
        start = qBound<qint64>(0, start, total);
        const qint64 stop = qMin(total, start + nrows);
        // Column metadata comes before every fetch. An empty fetch past the end sends the
        // metadata, no rows and a count of 0.
        ColMetadata(c.Types, c.Names);
        QString error;
        for (qint64 r = start; r < stop; ++r) {
            U8(kRow);
            for (size_t i = 0; i < c.Types.size(); ++i)
                if (!Value(c.Types[i], c.Rows[size_t(r)][i], c.Names[qsizetype(i)], &error)) {
                    Error(8114, error);
                    break;
                }
            FlushFull();
        }
        // Position and Fetched record this rowset for the next relative or next fetch.
        c.Position = start;
        c.Fetched = stop - start;
        Done(kDoneInProc, quint16(kDoneMore | kDoneCount), quint64(stop - start), 0xC1);
        ReturnStatus(0);
        Done(kDoneProc, more ? kDoneMore : kDoneFinal, 0);
    }

    // A value sent with its own name keeps that name. An unnamed value takes the declared name at
    // its position, so values for '@P1 int,@P2 int' become @P1 and @P2.
    static std::vector<TBind> Binds(const QVector<TTdsParam>& values, const QStringList& declared)
    {
        std::vector<TBind> binds;
        for (qsizetype i = 0; i < values.size(); ++i) {
            QString name = values[i].Name;
            if (name.isEmpty())
                name = declared.value(i);
            binds.push_back({name, values[i].Value});
        }
        return binds;
    }

    void Rpc(const std::vector<quint8>& data)
    {
        // One message can hold several calls. Each call is logged, run and updated in turn, and an
        // attention stops the rest.
        TReader r{data.data(), data.size(), 0};
        SkipHeaders(r);
        while (!r.AtEnd() && r.Ok && !m_attention && !m_broken) {
            m_current = TTdsRequest();
            m_current.Kind = TTdsRequest::TKind::Rpc;
            const quint16 nameLength = r.U16();
            // A name length of 0xFFFF means a procedure id follows instead of a name.
            if (nameLength == 0xFFFF) {
                m_current.ProcId = r.U16();
                m_current.Text = ProcName(m_current.ProcId);
            } else {
                m_current.Text = r.Text(nameLength);
            }
            r.U16(); // option flags
            bool readOk = true;
            while (!r.AtEnd() && r.Ok) {
                // A byte 0x80, 0xFF or 0xFE after the parameters separates this call from the
                // next, where a parameter would begin with its name length.
                const quint8 next = r.Data[r.Pos];
                if (next == 0x80 || next == 0xFF || next == 0xFE)
                    break;
                TTdsParam p;
                p.Name = r.BVarChar();
                p.Output = (r.U8() & 0x01) != 0;
                if (!ReadParam(r, &p)) {
                    readOk = false;
                    m_current.Params.append(p);
                    break;
                }
                m_current.Params.append(p);
            }
            bool more = false;
            // The separator is consumed. Any data after it is another call, so this call's
            // DONEPROC keeps DONE_MORE.
            if (!r.AtEnd() && r.Ok && readOk) {
                r.U8();
                more = !r.AtEnd();
            }
            // A parameter that could not be read is logged with its type text, and the rest of the
            // message is dropped.
            if (!readOk || !r.Ok) {
                Error(8009, QStringLiteral("The RPC request of %1 could not be read (parameter %2: %3).")
                                .arg(m_current.Text)
                                .arg(m_current.Params.size())
                                .arg(m_current.Params.isEmpty() ? QString() : m_current.Params.last().Type));
                Done(kDoneProc, kDoneError, 0);
                Log(m_current);
                return;
            }
            const int index = Log(m_current);
            CallProc(more);
            Update(index, m_current);
            if (m_attention) {
                Done(kDone, kDoneAttn, 0);
                return;
            }
        }
    }

    void CallProc(bool more)
    {
        // Each known procedure runs its statement, then sends a return status and its output
        // values before the DONEPROC. The Error left after the run decides return status −6 and
        // DONE_ERROR.
        const QString proc = m_current.Text.toLower();
        const QVector<TTdsParam>& params = m_current.Params;
        const quint16 endFlags = more ? kDoneMore : kDoneFinal;
        auto finish = [&](bool failed) {
            // After an attention neither the return status nor the DONEPROC goes out.
            if (m_attention)
                return;
            ReturnStatus(failed ? -6 : 0);
        };
        auto doneProc = [&](bool failed) {
            if (m_attention)
                return;
            Done(kDoneProc, quint16(endFlags | (failed ? kDoneError : 0)), 0);
        };
        auto text = [&](int i) { return i < params.size() ? params[i].Value.toString() : QString(); };
        if (proc == QLatin1String("sp_executesql")) {
            const QString declaration = text(1);
            // Parameters: the statement, the declaration, then the values in declared order.
            RunText(text(0), Binds(params.mid(2), DeclaredParams(declaration)), true);
            finish(!m_current.Error.isEmpty());
            doneProc(!m_current.Error.isEmpty());
            return;
        }
        if (proc == QLatin1String("sp_prepare") || proc == QLatin1String("sp_prepexec")) {
            // Handles count up from 1 on each connection and are never reused. sp_prepare only
            // describes the columns, while sp_prepexec runs the statement at once with the values
            // from index 3.
            const int handle = ++m_lastHandle;
            TPrepared prepared{text(2), DeclaredParams(text(1))};
            m_prepared[handle] = prepared;
            if (proc == QLatin1String("sp_prepexec"))
                RunText(prepared.Statement, Binds(params.mid(3), prepared.Names), true);
            else
                Describe(prepared.Statement);
            finish(!m_current.Error.isEmpty());
            if (!m_attention)
                ReturnInt(0, params.isEmpty() ? QStringLiteral("@handle") : params[0].Name, handle);
            doneProc(!m_current.Error.isEmpty());
            return;
        }
        if (proc == QLatin1String("sp_execute")) {
            const int handle = params.isEmpty() ? 0 : params[0].Value.toInt();
            const auto it = m_prepared.find(handle);
            if (it == m_prepared.end()) {
                Error(8179, QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
                finish(true);
                doneProc(true);
                return;
            }
            // @stmt is added to the logged parameters so that Statement() finds the prepared text.
            m_current.Params.append(TTdsParam{QStringLiteral("@stmt"), QStringLiteral("prepared"), it->second.Statement, false});
            RunText(it->second.Statement, Binds(params.mid(1), it->second.Names), true);
            finish(!m_current.Error.isEmpty());
            doneProc(!m_current.Error.isEmpty());
            return;
        }
        if (proc == QLatin1String("sp_cursoropen")) {
            // @cursor OUTPUT, @stmt, @scrollopt, @ccopt, @rowcount [, @params, values...]
            OpenCursor(text(1), Binds(params.mid(6), DeclaredParams(text(5))), 0, 2, more, 0);
            return;
        }
        if (proc == QLatin1String("sp_cursorprepexec")) {
            // @prepared OUTPUT, @cursor OUTPUT, @params, @stmt, @scrollopt, @ccopt, @rowcount, values...
            const int handle = ++m_lastHandle;
            m_prepared[handle] = TPrepared{text(3), DeclaredParams(text(2))};
            OpenCursor(text(3), Binds(params.mid(7), m_prepared[handle].Names), 1, 4, more, handle);
            return;
        }
        if (proc == QLatin1String("sp_cursorprepare")) {
            // @prepared OUTPUT, @params, @stmt, @options, @scrollopt, @ccopt
            const int handle = ++m_lastHandle;
            m_prepared[handle] = TPrepared{text(2), DeclaredParams(text(1))};
            finish(false);
            ReturnInt(0, QString(), handle);
            doneProc(false);
            return;
        }
        if (proc == QLatin1String("sp_cursorexecute")) {
            // @prepared, @cursor OUTPUT, @scrollopt, @ccopt, @rowcount, values...
            const int handle = params.isEmpty() ? 0 : params[0].Value.toInt();
            const auto it = m_prepared.find(handle);
            if (it == m_prepared.end()) {
                Error(8179, QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
                finish(true);
                doneProc(true);
                return;
            }
            m_current.Params.append(TTdsParam{QStringLiteral("@stmt"), QStringLiteral("prepared"), it->second.Statement, false});
            OpenCursor(it->second.Statement, Binds(params.mid(5), it->second.Names), 1, 2, more, 0);
            return;
        }
        if (proc == QLatin1String("sp_cursorfetch")) {
            FetchCursor(more);
            return;
        }
        if (proc == QLatin1String("sp_cursorclose")) {
            // Closing an unknown handle, or handle 0, does nothing.
            m_cursors.erase(params.isEmpty() ? 0 : params[0].Value.toInt());
            finish(false);
            doneProc(false);
            return;
        }
        if (proc == QLatin1String("sp_cursoroption") || proc == QLatin1String("sp_cursor")) {
            // Accepted and ignored.
            finish(false);
            doneProc(false);
            return;
        }
        if (proc == QLatin1String("sp_cursorunprepare")) {
            m_prepared.erase(params.isEmpty() ? 0 : params[0].Value.toInt());
            finish(false);
            doneProc(false);
            return;
        }
        if (proc == QLatin1String("sp_unprepare")) {
            m_prepared.erase(params.isEmpty() ? 0 : params[0].Value.toInt());
            finish(false);
            doneProc(false);
            return;
        }
        std::vector<QVariant> args;
        for (const TTdsParam& p : params)
            args.push_back(p.Value);
        // A name with its schema and brackets, such as [master].[dbo].[sp_databases], is reduced
        // to sp_databases.
        const QString bare = proc.section(QLatin1Char('.'), -1).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        // Called as if inside a procedure and not last, so its DONEs are DONEINPROC and the
        // DONEPROC follows.
        if (CatalogueProc(bare, args, true, false)) {
            finish(false);
            doneProc(false);
            return;
        }
        Error(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(m_current.Text));
        Done(kDoneProc, quint16(endFlags | kDoneError), 0);
    }

    // The columns of a prepared statement (sp_prepare), without running it.
    void Describe(const QString& statement)
    {
        // FMTONLY and describing are set so that each statement sends only its columns and a
        // missing parameter is bound NULL; the earlier FMTONLY state is restored afterwards.
        const bool was = m_fmtOnly;
        m_fmtOnly = true;
        m_describing = true;
        RunText(statement, {}, true);
        m_describing = false;
        m_fmtOnly = was;
    }

    // --- transactions ----------------------------------------------------

    QByteArray Descriptor(quint64 value) const
    {
        // The transaction id as 8 bytes, least significant first.
        QByteArray b(8, '\0');
        for (int i = 0; i < 8; ++i)
            b[i] = char((value >> (8 * i)) & 0xFF);
        return b;
    }

    void BeginTransaction()
    {
        // A BEGIN inside a transaction is ignored, so transactions do not nest.
        if (m_transaction != 0)
            return;
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        // The connection's id in the high 32 bits and a counter in the low 32 bits keep ids apart
        // across connections: connection 2's first transaction is 0x0000000200000001.
        m_transaction = (quint64(m_id) << 32) | ++m_transactionCount;
        // The new descriptor is sent in an environment change, with an empty old value.
        EnvChangeBytes(8, Descriptor(m_transaction), QByteArray());
    }

    void EndTransaction(bool commit)
    {
        if (m_transaction == 0)
            return;
        if (commit) {
            // A failed COMMIT reports error 3902 and rolls back, so no transaction stays open.
            if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                Error(3902, QString::fromUtf8(sqlite3_errmsg(m_db)));
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        } else {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // The old descriptor is sent, and from here on the connection has no transaction.
        EnvChangeBytes(commit ? 9 : 10, QByteArray(), Descriptor(m_transaction));
        m_transaction = 0;
    }

    void TransactionRequest(const std::vector<quint8>& data)
    {
        TReader r{data.data(), data.size(), 0};
        SkipHeaders(r);
        // The request type follows ALL_HEADERS. Begin skips one byte and then reads a name; commit
        // and rollback read a name and then a flag byte, whose bit 0 begins a new transaction at
        // once.
        const quint16 request = r.U16();
        TTdsRequest log;
        switch (request) {
        case 5: { // begin
            r.U8();
            log.Kind = TTdsRequest::TKind::Begin;
            log.Text = r.BVarChar();
            BeginTransaction();
            break;
        }
        case 7:   // commit
        case 8: { // rollback
            log.Kind = request == 7 ? TTdsRequest::TKind::Commit : TTdsRequest::TKind::Rollback;
            log.Text = r.BVarChar();
            const bool again = !r.AtEnd() && (r.U8() & 0x01);
            EndTransaction(request == 7);
            if (again)
                BeginTransaction();
            break;
        }
        default:
            log.Kind = TTdsRequest::TKind::Batch;
            log.Text = QStringLiteral("transaction manager request %1").arg(request);
            Error(16, QStringLiteral("Transaction manager request %1 is not supported.").arg(request));
            Done(kDone, kDoneError, 0);
            // The error text is copied from m_current, which Error has just filled.
            log.Error = m_current.Error;
            Log(log);
            return;
        }
        Done(kDone, kDoneFinal, 0);
        Log(log);
    }

    TTdsTestServer* m_server;
    int m_fd;
    int m_id;
    quint16 m_spid;
    std::thread m_thread;
    sqlite3* m_db = nullptr;
    int m_packetSize = 4096;
    // Numbers the packets of the reply; as a quint8 it wraps around.
    quint8 m_packetId = 1;
    std::vector<quint8> m_out;
    // Messages that arrived while an answer was being sent, kept in order for NextMessage.
    std::deque<std::pair<quint8, std::vector<quint8>>> m_waiting;
    bool m_broken = false;
    // Set by an attention; every token loop checks it, and Run clears it before each new message.
    bool m_attention = false;
    bool m_fmtOnly = false;
    bool m_describing = false;
    // 0 while no transaction is open; otherwise the descriptor sent to the client.
    quint64 m_transaction = 0;
    quint32 m_transactionCount = 0;
    int m_lastHandle = 0;
    std::map<int, TPrepared> m_prepared;
    int m_lastCursor = 0;
    // The database the connection is in: the stand-in's, or master.
    QString m_dbName;
    std::map<int, std::unique_ptr<TCursor>> m_cursors;
    // The request being answered. Its Error marks failure for the procedure code and goes into the
    // log through Update.
    TTdsRequest m_current;
};

// ---------------------------------------------------------------------------

TTdsTestServer::TTdsTestServer(const QString& file, const QString& user, const QString& password,
                               const QString& database)
    : m_file(file)
    , m_user(user)
    , m_password(password)
    , m_database(database)
{
}

TTdsTestServer::~TTdsTestServer()
{
    Stop();
}

// A second call on a running server does nothing. Binding port 0 on the loopback address lets the
// system pick a free port, which getsockname then reads back into m_port.
bool TTdsTestServer::Start(QString* error)
{
    if (m_listen >= 0)
        return true;
    // Any failure closes the socket and reports the call that failed, with the text for errno.
    auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("bind");
    if (::listen(m_listen, 16) != 0)
        return fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("getsockname");
    m_port = ntohs(address.sin_port);
    m_stop = false;
    // m_stop is cleared before the accept thread starts, so the thread does not exit at once after
    // an earlier Stop.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void TTdsTestServer::Stop()
{
    if (m_listen < 0)
        return;
    // The accept thread is joined first, so no connection can be added while the list is taken.
    // The list is swapped out under the lock and destroyed outside it: a connection's thread takes
    // m_mutex to log, and its destructor joins that thread, so destroying it under the lock could
    // block forever.
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listen);
    m_listen = -1;
    std::vector<std::unique_ptr<TConnection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connections.swap(m_connections);
    }
    // Every socket is shut down before any destructor joins, so each thread leaves its recv at
    // once.
    for (auto& c : connections)
        c->Shutdown();
    connections.clear();
}

void TTdsTestServer::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // poll waits at most 50 ms, so the loop sees m_stop soon after Stop sets it.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // TCP_NODELAY sends each small reply packet at once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(m_mutex);
        TTdsConnectionLog log;
        // The log entry is added before the connection, under the same lock, so the connection's
        // first Record finds its entry at index id − 1; ids start at 1.
        log.Id = int(m_logs.size()) + 1;
        m_logs.append(log);
        m_connections.push_back(std::make_unique<TConnection>(this, fd, log.Id));
    }
}

QString TTdsTestServer::ServerText() const
{
    return QStringLiteral("127.0.0.1,%1").arg(m_port);
}

TMSSQLParam TTdsTestServer::Param() const
{
    TMSSQLParam p;
    p.ServerType = TServerType::FreeTDS;
    p.Server = ServerText();
    p.Database = m_database;
    p.User = m_user;
    p.Password = m_password;
    return p;
}

bool TTdsTestServer::HoldDateTimesAsSQLServer(const QString& file, QString* error)
{
    sqlite3* db = nullptr;
    // Rewrites the stored dates that have fractions of a second to the value a datetime holds,
    // rounded to 1/300 s. Only columns that DeclaredType makes DateTime, and only text values, are
    // touched, inside one transaction.
    auto fail = [&](const QString& text) {
        // The message is taken from the handle before the handle is closed.
        if (error)
            *error = text + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        return false;
    };
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("open"));
    // The columns that the server answers as datetime, table by table.
    QVector<QPair<QString, QStringList>> tables;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                               -1, &st, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("tables"));
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), {}});
        sqlite3_finalize(st);
    }
    for (auto& table : tables) {
        sqlite3_stmt* st = nullptr;
        const QByteArray info = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.first).toUtf8();
        if (sqlite3_prepare_v2(db, info.constData(), -1, &st, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("columns of ") + table.first);
        while (sqlite3_step(st) == SQLITE_ROW) {
            TColType type;
            if (DeclaredType(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), &type)
                && type.Kind == TColType::DateTime)
                table.second << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& table : tables) {
        for (const QString& column : table.second) {
            sqlite3_stmt* read = nullptr;
            sqlite3_stmt* write = nullptr;
            const QByteArray select = QStringLiteral("SELECT rowid, \"%2\" FROM \"%1\" WHERE typeof(\"%2\") = 'text'")
                                          .arg(table.first, column).toUtf8();
            const QByteArray update = QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?1 WHERE rowid = ?2")
                                          .arg(table.first, column).toUtf8();
            if (sqlite3_prepare_v2(db, select.constData(), -1, &read, nullptr) != SQLITE_OK
                || sqlite3_prepare_v2(db, update.constData(), -1, &write, nullptr) != SQLITE_OK) {
                sqlite3_finalize(read);
                return fail(QStringLiteral("datetimes of ") + table.first);
            }
            while (sqlite3_step(read) == SQLITE_ROW) {
                const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(read, 1)),
                                      sqlite3_column_bytes(read, 1));
                qint32 days = 0;
                quint32 ticks = 0;
                // For example, '.123' is 37 ticks, or 123 ms, and stays unchanged; '.002' is 1
                // tick, or 3 ms, and is written as '.003'; '.001' is 0 ticks and is written as
                // '.000'.
                if (text.indexOf('.') < 0 || !ParseDateTime(text, &days, &ticks))
                    continue; // no date, or no fraction of a second: nothing to round
                const QDateTime held = DateTimeOfTicks(days, ticks);
                // The character at index 10, between date and time, is kept, so a 'T' stays a 'T'.
                const QString format = QStringLiteral("yyyy-MM-dd") + QLatin1Char(text.at(10))
                    + QStringLiteral("HH:mm:ss.zzz");
                const QByteArray rounded = held.toString(format).toUtf8();
                if (rounded == text.trimmed())
                    continue;
                sqlite3_bind_text(write, 1, rounded.constData(), int(rounded.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
                const int rc = sqlite3_step(write);
                // The update statement is reset so it can be reused for the next row.
                sqlite3_reset(write);
                if (rc != SQLITE_DONE) {
                    sqlite3_finalize(read);
                    sqlite3_finalize(write);
                    return fail(QStringLiteral("datetimes of ") + table.first);
                }
            }
            sqlite3_finalize(read);
            sqlite3_finalize(write);
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("commit"));
    sqlite3_close(db);
    return true;
}

int TTdsTestServer::Record(int connection, const TTdsRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Connection ids are 1-based indexes into m_logs. A request for an unknown id is not recorded
    // and gets −1.
    if (connection < 1 || connection > m_logs.size())
        return -1;
    m_logs[connection - 1].Requests.append(request);
    return int(m_logs[connection - 1].Requests.size()) - 1;
}

void TTdsTestServer::Update(int connection, int index, const TTdsRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < 1 || connection > m_logs.size())
        return;
    QVector<TTdsRequest>& requests = m_logs[connection - 1].Requests;
    // ClearLog may have emptied the list meanwhile: then the request is not kept.
    if (index >= 0 && index < requests.size())
        requests[index] = request;
}

void TTdsTestServer::SetLogin(int connection, const QString& user, const QString& database, const QString& app, bool ok,
                              bool refused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection < 1 || connection > m_logs.size())
        return;
    TTdsConnectionLog& log = m_logs[connection - 1];
    log.User = user;
    log.Database = database;
    log.AppName = app;
    log.LoggedIn = ok;
    log.LoginRefused = refused;
}

QVector<TTdsConnectionLog> TTdsTestServer::Connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logs;
}

QVector<TTdsRequest> TTdsTestServer::Requests() const
{
    // Requests are listed connection by connection, in id order, and are not interleaved by time.
    QVector<TTdsRequest> all;
    for (const TTdsConnectionLog& c : Connections())
        all += c.Requests;
    return all;
}

QStringList TTdsTestServer::StatementTexts() const
{
    // Only requests that have a statement text are listed; transaction requests, attentions and
    // other procedures add none.
    QStringList texts;
    for (const TTdsRequest& r : Requests()) {
        const QString s = r.Statement();
        if (!s.isEmpty())
            texts << s;
    }
    return texts;
}

void TTdsTestServer::ClearLog()
{
    // Keeps the connections and their login data, and drops only their requests.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (TTdsConnectionLog& c : m_logs)
        c.Requests.clear();
}

int TTdsTestServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_logs.size());
}

QString TTdsTestServer::Describe(const TTdsRequest& request)
{
    QString text = DescribeRequest(request);
    if (!request.Error.isEmpty())
        text += QStringLiteral(" -> error: ") + request.Error;
    return text;
}

QString TTdsTestServer::DescribeRequest(const TTdsRequest& request)
{
    // Each RPC parameter is shown as 'name type=value', with NULL for a null value.
    switch (request.Kind) {
    case TTdsRequest::TKind::Batch:
        return QStringLiteral("batch: ") + request.Text;
    case TTdsRequest::TKind::Rpc: {
        QStringList params;
        for (const TTdsParam& p : request.Params)
            params << QStringLiteral("%1 %2=%3").arg(p.Name, p.Type, p.Value.isNull() ? QStringLiteral("NULL") : p.Value.toString());
        return QStringLiteral("rpc %1(%2)").arg(request.Text, params.join(QLatin1String(", ")));
    }
    case TTdsRequest::TKind::Begin:
        return QStringLiteral("tm begin");
    case TTdsRequest::TKind::Commit:
        return QStringLiteral("tm commit");
    case TTdsRequest::TKind::Rollback:
        return QStringLiteral("tm rollback");
    case TTdsRequest::TKind::Attention:
        return QStringLiteral("attention");
    }
    return QString();
}
