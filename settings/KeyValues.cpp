/*
 * Reads and writes typed settings keys over a TXMLConfig, each value kept at base + key +
 * "/Value". The reader returns the caller's default for a missing key; for a stored text it cannot
 * use, it returns the default and logs through LogBadSettingsValue. The writer stores values in
 * the forms the reader parses. The day-number methods of TKeyLoad and TKeySave are built on Int: a
 * date becomes a day number through DateToDays and is turned back through DaysToDate.
 */
#include "settings/KeyValues.h"

#include "base/AppEnv.h"
#include "base/DayNumbers.h"
#include "base/Log.h"
#include "base/Scrambler.h"
#include "base/XMLConfig.h"

#include <limits>

void LogBadSettingsValue(const QString& path, const QString& storedText, const QString& defaultText)
{
    WriteLog(QStringLiteral("Ungültiger Wert <%1> bei <%2>, es gilt der Vorgabewert <%3>.")
                 .arg(storedText, path, defaultText));
}

TKeyReader::TKeyReader(const TXMLConfig& config, const QString& base)
    : m_config(config)
    , m_base(base)
{
}

QString TKeyReader::Path(const QString& key) const
{
    // The base is joined without a separator, so the caller's base must supply it.
    return m_base + key + QStringLiteral("/Value");
}

bool TKeyReader::Has(const QString& key) const
{
    return m_config.HasValue(Path(key));
}

QString TKeyReader::Text(const QString& key, const QString& defaultValue) const
{
    return m_config.GetValue(Path(key), defaultValue);
}

// Has is checked first, so a missing key gives the default without a log line. "true" and "TRUE"
// both parse; "1" or "yes" gives the default and a log line; an empty text gives the default
// silently.
bool TKeyReader::Bool(const QString& key, bool defaultValue) const
{
    if (!Has(key))
        return defaultValue;
    const QString text = Text(key);
    const QString upper = text.toUpper();
    if (upper == QLatin1String("TRUE"))
        return true;
    if (upper == QLatin1String("FALSE"))
        return false;
    if (!text.isEmpty())
        LogBadSettingsValue(Path(key), text, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
    return defaultValue;
}

// The text is trimmed before parsing, so " 42 " gives 42. A number outside the range also falls
// back: 70000 read as Int16 gives the default and logs the untrimmed text.
qint64 TKeyReader::Ranged(const QString& key, qint64 defaultValue, qint64 minimum, qint64 maximum) const
{
    if (!Has(key))
        return defaultValue;
    const QString text = Text(key);
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok && value >= minimum && value <= maximum)
        return value;
    if (!text.isEmpty())
        LogBadSettingsValue(Path(key), text, QString::number(defaultValue));
    return defaultValue;
}

qint32 TKeyReader::Int(const QString& key, qint32 defaultValue) const
{
    // The cast keeps the value, because Ranged has already rejected anything outside qint32.
    return static_cast<qint32>(Ranged(key, defaultValue, std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max()));
}

qint16 TKeyReader::Int16(const QString& key, qint16 defaultValue) const
{
    return static_cast<qint16>(Ranged(key, defaultValue, std::numeric_limits<qint16>::min(),
                                      std::numeric_limits<qint16>::max()));
}

qint64 TKeyReader::Int64(const QString& key, qint64 defaultValue) const
{
    return Ranged(key, defaultValue, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

// There is no Has check: a missing key reads as empty text and so gives emptyValue, the same as a
// stored empty text.
QString TKeyReader::Scrambled(const QString& key, const QString& emptyValue, const QString& defaultValue) const
{
    const QString stored = Text(key);
    if (stored.isEmpty())
        return emptyValue;
    QString plain;
    if (UnscramblePassword(stored, plain))
        return plain;
    WriteLog(QStringLiteral("Der verschlüsselte Wert bei <%1> ist beschädigt, es gilt der Vorgabewert.").arg(Path(key)));
    return defaultValue;
}

TKeyWriter::TKeyWriter(TXMLConfig& config, const QString& base)
    : m_config(config)
    , m_base(base)
{
}

QString TKeyWriter::Path(const QString& key) const
{
    return m_base + key + QStringLiteral("/Value");
}

void TKeyWriter::Text(const QString& key, const QString& value)
{
    m_config.SetValue(Path(key), value);
}

void TKeyWriter::Bool(const QString& key, bool value)
{
    m_config.SetValue(Path(key), value);
}

// Every integer width is written through SetValue64 and read back through Ranged, which checks the
// range of the width being read.
void TKeyWriter::Int(const QString& key, qint64 value)
{
    m_config.SetValue64(Path(key), value);
}

void TKeyWriter::Scrambled(const QString& key, const QString& plain)
{
    m_config.SetValue(Path(key), ScramblePassword(plain));
}

// This deletes the key's whole node, not only its "/Value" child.
void TKeyWriter::Remove(const QString& key)
{
    m_config.DeletePath(m_base + key);
}

void TKeyLoad::DayNumber(const QString& key, QDate& field) const
{
    const qint32 today = DateToDays(TAppEnv::Today());
    // A text that is not a number already falls back to today inside Int, with its own log line.
    // The check below catches numbers that parse but give an invalid date or a year outside 1 to
    // 9999.
    const qint32 days = m_reader.Int(key, today);
    field = DaysToDate(days);
    if (!field.isValid() || field.year() < 1 || field.year() > 9999) {
        LogBadSettingsValue(m_reader.Path(key), QString::number(days), QString::number(today));
        field = DaysToDate(today);
    }
}

void TKeySave::DayNumber(const QString& key, const QDate& value)
{
    // An invalid date is stored as the day number of the day of saving, so a later load gives that
    // day, not the day of loading.
    m_writer.Int(key, DateToDays(value.isValid() ? value : TAppEnv::Today()));
}
