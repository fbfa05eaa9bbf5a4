/*
 * Turns passwords and tokens into stored hexadecimal text and back with a byte-wise key stream,
 * and decrypts AES-ECB hexadecimal blocks through OpenSSL. ScrambleText and UnscrambleText share
 * NextKey, and both advance the key from the scrambled byte. That lets the reverse direction
 * rebuild the same key sequence without knowing the plain text. The password routines wrap both
 * with the program's fixed parameters, and HexToBytes feeds AESDecryptHex.
 */
#include "base/Scrambler.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {
const char cHexDigits[] = "0123456789ABCDEF";

// Gives the digit's value 0..15 in either case, or -1 for any other character, which every caller
// treats as invalid input.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// The key advances from the scrambled byte, not the plain one, so the reverse side can read it
// straight from the stored text. The arithmetic wraps modulo 2^32.
quint32 NextKey(quint32 key, quint8 stored, quint32 multiplier, quint32 addend)
{
    return (quint32(stored) + key) * multiplier + addend;
}
}

QByteArray ScrambleText(const QByteArray& text, quint32 startKey, quint32 multiplier, quint32 addend, bool hex)
{
    QByteArray result;
    result.reserve(hex ? text.size() * 2 : text.size());
    quint32 key = startKey;
    for (const char ch : text) {
        // Example with the program's start key 48271 (0xBC8F): bits 8..15 give 0xBC, and plain 'A'
        // (0x41) becomes e = 0x41 ^ 0xBC = 0xFD, written as "FD".
        const quint8 e = quint8(ch) ^ quint8((key >> 8) & 0xFF);
        if (hex) {
            result.append(cHexDigits[e >> 4]);
            result.append(cHexDigits[e & 0x0F]);
        } else {
            result.append(char(e));
        }
        key = NextKey(key, e, multiplier, addend);
    }
    return result;
}

QByteArray UnscrambleText(const QByteArray& text, quint32 startKey, quint32 multiplier, quint32 addend, bool hex,
                          bool* ok)
{
    if (ok)
        *ok = true;
    QByteArray stored;
    if (hex) {
        stored.reserve(text.size() / 2);
        // The condition i + 1 < size stops before an unpaired last character, so "FDA" decodes
        // only "FD".
        for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
            const int hi = HexValue(QChar::fromLatin1(text[i]));
            const int lo = HexValue(QChar::fromLatin1(text[i + 1]));
            if (hi < 0 || lo < 0) {
                if (ok)
                    *ok = false;
                return QByteArray();
            }
            stored.append(char(hi * 16 + lo));
        }
    } else {
        stored = text;
    }
    QByteArray result;
    result.reserve(stored.size());
    quint32 key = startKey;
    for (const char ch : stored) {
        const quint8 e = quint8(ch);
        // XOR with the same key byte undoes the scrambling. The key then advances from the stored
        // byte e, so it stays in step with ScrambleText.
        result.append(char(e ^ quint8((key >> 8) & 0xFF)));
        key = NextKey(key, e, multiplier, addend);
    }
    return result;
}

QString ScramblePassword(const QString& plain)
{
    return QString::fromLatin1(
        ScrambleText(plain.toUtf8(), cScrambleStartKey, cScrambleMultiplier, cScrambleAddend, true));
}

bool UnscramblePassword(const QString& stored, QString& plain)
{
    plain.clear();
    // Pairs only; a trailing odd character is ignored, as the reader does.
    const qsizetype even = stored.size() - stored.size() % 2;
    for (qsizetype i = 0; i < even; ++i) {
        if (HexValue(stored[i]) < 0)
            return false;
    }
    bool ok = true;
    const QByteArray bytes =
        UnscrambleText(stored.toLatin1(), cScrambleStartKey, cScrambleMultiplier, cScrambleAddend, true, &ok);
    if (!ok)
        return false;
    // The bytes are read as UTF-8, the encoding ScramblePassword wrote. Bytes that are not valid
    // UTF-8 still return true, with replacement characters in plain.
    plain = QString::fromUtf8(bytes);
    return true;
}

QByteArray HexToBytes(const QString& text, bool* ok)
{
    if (ok)
        *ok = true;
    QByteArray result;
    // (size + 1) / 2 counts a trailing odd digit as a byte of its own, so 3 digits reserve 2.
    result.reserve((text.size() + 1) / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        // For an odd last digit lo is 0, so only hi is checked. "ABC" gives 0xAB and then 0x0C.
        const int lo = i + 1 < text.size() ? HexValue(text[i + 1]) : 0;
        if (hi < 0 || lo < 0) {
            if (ok)
                *ok = false;
            return QByteArray();
        }
        // A trailing odd character is a one-digit number.
        result.append(char(i + 1 < text.size() ? hi * 16 + lo : hi));
    }
    return result;
}

QByteArray AESDecryptHex(const QString& hexText, const QByteArray& key, int kind, QString* error)
{
    if (error)
        error->clear();
    bool ok = false;
    const QByteArray data = HexToBytes(hexText, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("Invalid hexadecimal text for decryption");
        return QByteArray();
    }
    // Empty input is no error: error stays cleared and the result is empty.
    if (data.isEmpty())
        return QByteArray();
    if (data.size() % 16 != 0) {
        if (error)
            *error = QStringLiteral("Invalid buffer size for decryption");
        return QByteArray();
    }
    const EVP_CIPHER* cipher = nullptr;
    int keySize = 0;
    switch (kind) {
    case AESKey128: cipher = EVP_aes_128_ecb(); keySize = 16; break;
    case AESKey192: cipher = EVP_aes_192_ecb(); keySize = 24; break;
    case AESKey256: cipher = EVP_aes_256_ecb(); keySize = 32; break;
    // Any other kind returns empty without setting error.
    default: return QByteArray();
    }
    QByteArray fullKey(keySize, '\0');
    // Example: a 10-byte key with AESKey128 is followed by 6 zero bytes, and a 40-byte key with
    // AESKey256 keeps its first 32.
    std::copy_n(key.constData(), std::min<qsizetype>(key.size(), keySize), fullKey.data());

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The buffer leaves 16 bytes of room beyond the input for the final call and is cut to the
    // written length afterwards.
    QByteArray out(data.size() + 16, '\0');
    int written = 0;
    int last = 0;
    // The chain stops at the first OpenSSL call that does not return 1. With padding off, the last
    // block comes back as decrypted, with nothing checked or stripped.
    const bool done = ctx
        && EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(fullKey.constData()),
                              nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                             reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) == 1;
    // The key copy is wiped before either return, on success and on failure.
    OPENSSL_cleanse(fullKey.data(), size_t(fullKey.size()));
    if (!done) {
        if (error)
            *error = QStringLiteral("AES decryption failed");
        return QByteArray();
    }
    out.truncate(written + last);
    return out;
}
