#pragma once
#include <QString>

class TXMLConfig;

// Typed reads of the keys of one settings section: the value of key K lies at
// Base + K + "/Value". A missing key gives the default. A stored text that is
// not a value of the key's type (no number, a number outside the type's range,
// no Boolean, no hexadecimal text) also gives the default and writes a log line;
// a damaged value never stops the load.
class TKeyReader
{
public:
    TKeyReader(const TXMLConfig& config, const QString& base);

    QString Path(const QString& key) const;
    bool Has(const QString& key) const;

    QString Text(const QString& key, const QString& defaultValue = QString()) const;
    bool Bool(const QString& key, bool defaultValue) const;
    qint32 Int(const QString& key, qint32 defaultValue) const;
    qint16 Int16(const QString& key, qint16 defaultValue) const;
    qint64 Int64(const QString& key, qint64 defaultValue) const;
    // A password or token kept scrambled in hexadecimal form. Empty stored text
    // gives emptyValue; a text that cannot be unscrambled gives defaultValue
    // (the stored text is never logged).
    QString Scrambled(const QString& key, const QString& emptyValue, const QString& defaultValue) const;

private:
    qint64 Ranged(const QString& key, qint64 defaultValue, qint64 minimum, qint64 maximum) const;

    const TXMLConfig& m_config;
    QString m_base;
};

// Writes keys below Base in the form TKeyReader reads them.
class TKeyWriter
{
public:
    TKeyWriter(TXMLConfig& config, const QString& base);

    QString Path(const QString& key) const;
    void Text(const QString& key, const QString& value);
    void Bool(const QString& key, bool value);
    void Int(const QString& key, qint64 value);
    // Scrambled, hexadecimal form; an empty text is stored as empty text.
    void Scrambled(const QString& key, const QString& plain);

private:
    TXMLConfig& m_config;
    QString m_base;
};

// Logs that the value at path could not be used and the default is in force.
void LogBadSettingsValue(const QString& path, const QString& storedText, const QString& defaultText);
