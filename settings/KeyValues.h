#pragma once
#include <QDate>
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
    // Removes the key (nothing happens when it is missing).
    void Remove(const QString& key);

private:
    TXMLConfig& m_config;
    QString m_base;
};

// One list of a section's keys serves both directions. The section names each
// key once, in the order of the file, with the member that holds it and the
// default that a missing or damaged value gives, in a function template over
// the direction:
//
//     template <class TKeys, class TSection>
//     void SectionKeys(TKeys& k, TSection& s)
//     {
//         k.Bool(QStringLiteral("CurOutOfERP"), s.CurOutOfERP, false);
//         ...
//     }
//
// Load calls it with a TKeyLoad, Save with a TKeySave over the const section.
// What only one direction does (a key that is only read, the repair of a value
// an older version stored) stays beside the call in Load or Save.
class TKeyLoad
{
public:
    TKeyLoad(const TXMLConfig& config, const QString& base) : m_reader(config, base) {}

    const TKeyReader& Reader() const { return m_reader; }

    void Text(const QString& key, QString& field, const QString& defaultValue = QString()) const
    {
        field = m_reader.Text(key, defaultValue);
    }
    void Bool(const QString& key, bool& field, bool defaultValue) const { field = m_reader.Bool(key, defaultValue); }
    void Int(const QString& key, qint16& field, qint16 defaultValue) const { field = m_reader.Int16(key, defaultValue); }
    void Int(const QString& key, qint32& field, qint32 defaultValue) const { field = m_reader.Int(key, defaultValue); }
    void Int(const QString& key, qint64& field, qint64 defaultValue) const { field = m_reader.Int64(key, defaultValue); }
    // Kept scrambled; an empty stored text and one that cannot be unscrambled
    // give the empty text, or the fallback's value where one is named.
    void Scrambled(const QString& key, QString& field, QString (*fallback)() = nullptr) const
    {
        field = fallback ? m_reader.Scrambled(key, fallback(), fallback()) : m_reader.Scrambled(key, QString(), QString());
    }
    // A date kept as a day number (days since 30.12.1899); a missing key is today,
    // and so is a number outside the years 1 to 9999, with a line in the log.
    void DayNumber(const QString& key, QDate& field) const;
    // A value kept as a code: fromText turns the stored text (defaultText when the
    // key is missing) into the value, toText the value into the text to store.
    template <class T, class FromText, class ToText>
    void Coded(const QString& key, T& field, const QString& defaultText, FromText fromText, ToText) const
    {
        field = fromText(m_reader.Text(key, defaultText));
    }
    // The same for a code kept as a number.
    template <class T, class FromNumber, class ToNumber>
    void Numbered(const QString& key, T& field, qint32 defaultNumber, FromNumber fromNumber, ToNumber) const
    {
        field = fromNumber(m_reader.Int(key, defaultNumber));
    }

private:
    TKeyReader m_reader;
};

// The writing direction of a section's list of keys (see TKeyLoad).
class TKeySave
{
public:
    TKeySave(TXMLConfig& config, const QString& base) : m_writer(config, base) {}

    TKeyWriter& Writer() { return m_writer; }

    void Text(const QString& key, const QString& value, const QString& = QString()) { m_writer.Text(key, value); }
    void Bool(const QString& key, bool value, bool) { m_writer.Bool(key, value); }
    void Int(const QString& key, qint64 value, qint64) { m_writer.Int(key, value); }
    void Scrambled(const QString& key, const QString& plain, QString (*)() = nullptr) { m_writer.Scrambled(key, plain); }
    // An invalid date is stored as today.
    void DayNumber(const QString& key, const QDate& value);
    template <class T, class FromText, class ToText>
    void Coded(const QString& key, const T& value, const QString&, FromText, ToText toText)
    {
        m_writer.Text(key, toText(value));
    }
    template <class T, class FromNumber, class ToNumber>
    void Numbered(const QString& key, const T& value, qint32, FromNumber, ToNumber toNumber)
    {
        m_writer.Int(key, toNumber(value));
    }

private:
    TKeyWriter m_writer;
};

// Logs that the value at path could not be used and the default is in force.
void LogBadSettingsValue(const QString& path, const QString& storedText, const QString& defaultText);
