#pragma once
#include <QByteArray>
#include <QString>

// Reversible scrambling of stored passwords and tokens, so that the settings
// files do not show them in plain text. It is no encryption.
//
// Each byte b becomes e = b XOR (bits 8..15 of the running key); the key then
// advances to (e + key) * multiplier + addend (mod 2^32). With hex the result is
// written as two upper-case hexadecimal digits per byte.
QByteArray ScrambleText(const QByteArray& text, quint32 startKey, quint32 multiplier, quint32 addend, bool hex);
// The inverse. With hex every pair of characters is one byte (a trailing odd
// character is ignored); a pair that is no hexadecimal number gives ok = false
// and an empty result.
QByteArray UnscrambleText(const QByteArray& text, quint32 startKey, quint32 multiplier, quint32 addend, bool hex,
                          bool* ok = nullptr);

// The parameters every stored password and token of the program is scrambled with.
constexpr quint32 cScrambleStartKey = 48271u;
constexpr quint32 cScrambleMultiplier = 1103515245u;
constexpr quint32 cScrambleAddend = 12345u;

// The stored form of a password: its UTF-8 bytes scrambled with the program's
// parameters, hexadecimal. Empty text stays empty.
QString ScramblePassword(const QString& plain);
// False (and plain empty) when stored is not a valid hexadecimal text.
bool UnscramblePassword(const QString& stored, QString& plain);

// Bytes of a hexadecimal text, pair by pair (upper or lower case); a trailing
// odd character is read as a one-digit number. A character that is not a
// hexadecimal digit gives ok = false and an empty result.
QByteArray HexToBytes(const QString& text, bool* ok = nullptr);

// AES key sizes: 0 = 128 bit, 1 = 192 bit, 2 = 256 bit.
enum TAESKeyKind { AESKey128 = 0, AESKey192 = 1, AESKey256 = 2 };

// Decrypts hexadecimal text with AES in ECB mode, block by block, without
// removing padding. The key is zero-filled or cut to the kind's size. Another
// kind decrypts nothing. Data whose length is not a multiple of 16 bytes, or
// text that is not hexadecimal, gives an empty result and the reason in error
// ("Invalid buffer size for decryption").
QByteArray AESDecryptHex(const QString& hexText, const QByteArray& key, int kind, QString* error = nullptr);
