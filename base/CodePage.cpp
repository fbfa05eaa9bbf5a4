#include "base/CodePage.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Unicode of the bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

constexpr char kSubstitute = 0x1A;

// One code point as text (QString::fromUcs4 would swallow a U+FEFF as byte-order mark).
QString CodePointText(char32_t cp)
{
    if (QChar::requiresSurrogates(cp)) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
        return QString(pair, 2);
    }
    return QString(QChar(char16_t(cp)));
}

// Byte of a character the code page holds, -1 otherwise.
int ByteOf(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == cp)
            return 0x80 + i;
    return -1;
}

// Letters with a stroke or without a dot have no canonical decomposition, but
// their base letter is plain to every reader.
char32_t StrokeLetterBase(char32_t cp)
{
    switch (cp) {
    case 0x0141: return U'L';  // Ł
    case 0x0142: return U'l';  // ł
    case 0x0110: return U'D';  // Đ
    case 0x0111: return U'd';  // đ
    case 0x0126: return U'H';  // Ħ
    case 0x0127: return U'h';  // ħ
    case 0x0131: return U'i';  // ı
    case 0x0166: return U'T';  // Ŧ
    case 0x0167: return U't';  // ŧ
    case 0x013F: return U'L';  // Ŀ
    case 0x0140: return U'l';  // ŀ
    case 0x0180: return U'b';  // ƀ
    case 0x0197: return U'I';  // Ɨ
    case 0x019A: return U'l';  // ƚ
    case 0x01E4: return U'G';  // Ǥ
    case 0x01E5: return U'g';  // ǥ
    default: return 0;
    }
}

// Base letters of a character outside the code page, or "?".
QString Replacement(char32_t cp)
{
    const QString decomposed = CodePointText(cp).normalized(QString::NormalizationForm_D);
    QString base;
    bool accentRemoved = false;
    bool baseFits = true;
    for (char32_t c : decomposed.toUcs4()) {
        if (QChar::isMark(c))
            accentRemoved = true;
        else if (c == char32_t(kSubstitute) || !IsWindows1252Char(c))
            baseFits = false;
        else
            base.append(CodePointText(c));
    }
    if (accentRemoved && baseFits && !base.isEmpty())
        return base;
    if (const char32_t letter = StrokeLetterBase(cp))
        return QString(QChar(char16_t(letter)));
    return QStringLiteral("?");
}

QByteArray EncodeByTable(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4()) {
        const int b = ByteOf(cp);
        out.append(b < 0 || b == kSubstitute ? '?' : char(b));
    }
    return out;
}

}  // namespace

bool IsWindows1252Char(char32_t codePoint)
{
    return ByteOf(codePoint) >= 0;
}

QByteArray ToWindows1252(const QString& text)
{
    // Plain ASCII, by far the most common field, needs no conversion.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80 || c.unicode() == kSubstitute) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();

    // Joined accents first, so that "e" + U+0301 is written as "é".
    QString clean;
    clean.reserve(text.size());
    for (char32_t cp : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        if (cp == char32_t(kSubstitute))
            clean.append(QLatin1Char('?'));
        else if (IsWindows1252Char(cp))
            clean.append(CodePointText(cp));
        else if (QChar::isMark(cp))
            continue;
        else
            clean.append(Replacement(cp));
    }
    // Only characters of the code page are left; the system's converter writes
    // them, our own table when the converter is missing or disagrees.
    // Opening the converter is costly: keep one per thread.
    static thread_local QStringEncoder encoder("windows-1252");
    if (encoder.isValid()) {
        encoder.resetState();
        const QByteArray bytes = encoder(clean);
        if (!encoder.hasError() && bytes.size() == clean.size() && !bytes.contains(kSubstitute))
            return bytes;
    }
    return EncodeByTable(clean);
}

QString FromWindows1252(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1252");
    if (decoder.isValid()) {
        QString text = decoder(bytes);
        if (!decoder.hasError() && text.size() == bytes.size())
            return text;
    }
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0)
            text.append(QChar(kHighControls[b - 0x80]));
        else
            text.append(QChar(char16_t(b)));
    }
    return text;
}
