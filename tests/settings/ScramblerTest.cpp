/*
 * Tests the byte scrambler that the password functions build on, the hex decoder, hex-based AES
 * decryption and the URL encoder. Scramble and Unscramble wrap ScrambleText and UnscrambleText
 * with the fixed start key, multiplier and addend, so every round trip uses the same constants.
 * The key chains over the scrambled bytes and restarts on each call, so equal input always gives
 * equal output. ServiceKey comes from the installation defaults that TSettingsEnv prepares, and is
 * empty when that file is absent.
 */
#include "settings/GloProxy.h"
#include "base/Scrambler.h"
#include "settings/InstallDefaults.h"

#include "SettingsEnvSupport.h"

#include <QRegularExpression>

namespace {
// With hex true the result is upper-case hex, two digits per byte; with hex false it is the raw
// scrambled bytes.
QByteArray Scramble(const QByteArray& text, bool hex = true)
{
    return ScrambleText(text, cScrambleStartKey, cScrambleMultiplier, cScrambleAddend, hex);
}
QByteArray Unscramble(const QByteArray& text, bool hex = true, bool* ok = nullptr)
{
    return UnscrambleText(text, cScrambleStartKey, cScrambleMultiplier, cScrambleAddend, hex, ok);
}
}

TEST(Scrambler, RoundTripsEveryByteInBothForms)
{
    QByteArray all;
    // All 256 byte values plus multi-byte UTF-8 text check that no byte value is lost in either
    // form.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray texts[] = {"a", "qm71Rz3d", "Passwort mit Blanks", all, QString("Grüße€").toUtf8()};
    for (const QByteArray& text : texts) {
        const QByteArray hex = Scramble(text);
        // Each input byte becomes exactly two hex digits, with no prefix or padding, so the size
        // doubles.
        ASSERT_EQ(hex.size(), 2 * text.size());
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]*$").match(QString::fromLatin1(hex)).hasMatch()) << hex.constData();
        bool ok = false;
        EXPECT_EQ(Unscramble(hex, true, &ok), text);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Unscramble(Scramble(text, false), false), text);
        // The key restarts with every call.
        EXPECT_EQ(Scramble(text), hex);
        EXPECT_NE(hex, text.toHex().toUpper()) << "the stored form must not be the plain hex form";
    }
}

TEST(Scrambler, EmptyTextAndOddOrBrokenHex)
{
    // Empty input gives empty output in both directions.
    EXPECT_EQ(Scramble(""), QByteArray());
    EXPECT_EQ(Unscramble(""), QByteArray());

    const QByteArray hex = Scramble("abc");
    // Decoding takes pairs, so a seventh digit after the six for abc is dropped rather than
    // reported.
    EXPECT_EQ(Unscramble(hex + "7"), QByteArray("abc")) << "a trailing odd character is ignored";
    bool ok = true;
    // A non-hex pair empties the whole result and clears ok, not just the bad byte.
    EXPECT_EQ(Unscramble("12ZZ", true, &ok), QByteArray());
    EXPECT_FALSE(ok);

    QString plain = "x";
    // The password functions work on QString. On failure the out parameter is emptied, as the G1
    // case shows, so earlier text does not survive.
    EXPECT_TRUE(UnscramblePassword(ScramblePassword(QString("Grüße")), plain));
    EXPECT_EQ(plain, "Grüße");
    EXPECT_FALSE(UnscramblePassword("G1", plain));
    EXPECT_TRUE(plain.isEmpty());
    EXPECT_EQ(ScramblePassword(QString()), QString());
}

TEST(Scrambler, ChainsTheKeyOverTheStoredBytes)
{
    // Start key 0x1234, multiplier 3, addend 1: first byte XOR 0x12; the key then
    // becomes (e + 0x1234) * 3 + 1.
    const QByteArray out = ScrambleText("AA", 0x1234, 3, 1, true);
    // Worked through: 'A' is 0x41, and XOR 0x12 gives 0x53. The next key is (0x53 + 0x1234) * 3 +
    // 1 = 0x1287 * 3 + 1 = 0x3796. Its byte 0x37 turns the second 'A' into 0x76, so the output is
    // 5376.
    const quint8 e1 = 'A' ^ 0x12;
    const quint32 k2 = (e1 + 0x1234u) * 3u + 1u;
    const quint8 e2 = quint8('A' ^ ((k2 >> 8) & 0xFF));
    EXPECT_EQ(out, QByteArray::number(e1, 16).rightJustified(2, '0').toUpper()
                       + QByteArray::number(e2, 16).rightJustified(2, '0').toUpper());
    EXPECT_EQ(UnscrambleText(out, 0x1234, 3, 1, true), QByteArray("AA"));
}

TEST(HexToBytes, PairsCaseAndOddTail)
{
    // Unlike Unscramble, HexToBytes keeps an odd last digit as a byte of its own: ABC gives 0xAB
    // then 0x0C. A space or a non-hex digit fails and returns empty.
    struct Case {
        QString text;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"", "", true},
        {"00ff7F", QByteArray::fromHex("00ff7f"), true},
        {"ABC", QByteArray::fromHex("ab") + char(0x0C), true},
        {"1g", "", false},
        {"12 4", "", false},
    };
    for (const Case& c : cases) {
        // ok is preset to the opposite of the expected value, which proves HexToBytes writes it on
        // both success and failure.
        bool ok = !c.ok;
        EXPECT_EQ(HexToBytes(c.text, &ok), c.bytes) << c.text.toStdString();
        EXPECT_EQ(ok, c.ok) << c.text.toStdString();
    }
}

TEST(AESDecryptHex, StandardVectorsForTheThreeKeySizes)
{
    // One key and one plaintext serve all three key sizes. error is preset to non-empty to show
    // that a success clears it.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    struct Case {
        int kind;
        const char* cipher;
    } cases[] = {
        {AESKey128, "691f40f880bf48bf793a4bd923d220f5"},
        {AESKey192, "dd27950c3f53647dd30b3af6b202a354"},
        {AESKey256, "8e5643e4b6d455e6e406498aa8c135b1"},
    };
    for (const Case& c : cases) {
        QString error = "x";
        EXPECT_EQ(AESDecryptHex(c.cipher, key, c.kind, &error), plain) << c.kind;
        EXPECT_TRUE(error.isEmpty());
        // Upper-case digits and two blocks in a row (ECB, no padding removed).
        EXPECT_EQ(AESDecryptHex(QString(c.cipher).toUpper() + c.cipher, key, c.kind), plain + plain);
    }
}

TEST(AESDecryptHex, ShortKeyIsZeroFilledAndBadInputIsReported)
{
    // A 128-bit key given for a 256-bit decryption is padded with zero bytes.
    const QByteArray key16 = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray key32 = key16 + QByteArray(16, '\0');
    const QString cipher = "8e5643e4b6d455e6e406498aa8c135b1";
    EXPECT_EQ(AESDecryptHex(cipher, key16, AESKey256), AESDecryptHex(cipher, key32, AESKey256));
    // The same short key used for a 128-bit decryption gives another result, so the zero fill only
    // matters where the kind needs more key bytes.
    EXPECT_NE(AESDecryptHex(cipher, key16, AESKey256), AESDecryptHex(cipher, key16, AESKey128));

    QString error;
    // Thirty hex digits make 15 bytes, less than one 16-byte block. This gives an empty result and
    // this exact message.
    EXPECT_TRUE(AESDecryptHex(cipher.left(30), key32, AESKey256, &error).isEmpty());
    EXPECT_EQ(error, "Invalid buffer size for decryption");
    // A bad hex pair fails with some non-empty message; its wording is not pinned here.
    EXPECT_TRUE(AESDecryptHex("zz" + cipher.mid(2), key32, AESKey256, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // An unknown kind such as 3, like empty cipher text, yields an empty result with no error, so
    // an empty result alone does not mean failure.
    EXPECT_TRUE(AESDecryptHex(cipher, key32, 3, &error).isEmpty()) << "another kind decrypts nothing";
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(AESDecryptHex("", key32, AESKey256, &error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST(AESDecryptHex, ServiceKeyComesFromTheInstallationDefaults)
{
    {
        TSettingsEnv env;
        const QByteArray key = ServiceKey();
        // ServiceKey decodes the hex value from the installation defaults into 32 bytes, enough
        // for AES-256.
        ASSERT_EQ(key.size(), 32);
        EXPECT_EQ(key, QByteArray::fromHex(TSettingsEnv::cServiceKey));
        EXPECT_EQ(AESDecryptHex("8e5643e4b6d455e6e406498aa8c135b1", key, AESKey256),
                  QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    }
    // With false the environment lacks the defaults file, and ServiceKey returns empty rather than
    // failing.
    TSettingsEnv withoutFile(false);
    EXPECT_TRUE(ServiceKey().isEmpty());
}

TEST(URLEncode, KeepsLettersAndEncodesTheAnsiCodePage)
{
    struct Case {
        QString text;
        QString encoded;
    } cases[] = {
        {"a b<1", "a%20b%3C%31"},
        {"*-.@_AZaz", "*-.@_AZaz"},
        {"5/", "%35%2f"},
        {"ü", "%fc"},
        {"Größe", "Gr%f6%dfe"},
        {"€", "%80"},
        // What the code page lacks: the base letter, else "?".
        {"ł", "l"},
        {"日", "%3f"},
        {"a&b=c", "a%26b%3dc"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLEncode(c.text), c.encoded) << c.text.toStdString();
}
