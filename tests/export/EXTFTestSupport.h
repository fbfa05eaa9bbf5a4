#pragma once
// Reading EXTF files back in the tests: lines, fields (double quotes, doubled
// quotes inside), and the structure every file must have.
#include "tests/support/GoldenFile.h"

#include "erp/reader/COMJTL.h"
#include "export/DATEVWriterSettings.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/SalesReadSettings.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace ExtfTest {

using ::ReadAll;

// The writer's settings as the data module fills them from the settings object in use.
inline TDATEVWriterSettings CurrentWriterSettings()
{
    return TDATEVWriterSettings::From(*GlobalLocal->DATEV, *GlobalLocal->JTL, GlobalLocal->EditionSwitches,
                                      *GlobalLocal->Flags, ProcessWawiInfo().CompanyVATID);
}

// The writer's settings as the data module fills them from the settings a read had
// (the own VAT id of the process's ERP facts).
inline TDATEVWriterSettings WriterSettingsOf(const TSalesReadSettings& read)
{
    TFlags flags{QStringList()};
    flags.DebugFull = read.DebugFull;
    flags.Blind = read.Blind;
    return TDATEVWriterSettings::From(*read.DATEV, read.JTL, read.Edition, flags, ProcessWawiInfo().CompanyVATID);
}

// The lines of a file without their CR LF; the last line must end with CR LF too.
inline QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// The fields of a line, quotes taken off (a line ending in ";" ends in an empty field).
inline QList<QByteArray> Fields(const QByteArray& line)
{
    QList<QByteArray> fields;
    QByteArray current;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line.at(i + 1) == '"') {
                    current.append('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current.append(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields << current;
            current.clear();
        } else {
            current.append(c);
        }
    }
    fields << current;
    return fields;
}

inline QString Field(const QByteArray& line, int column)
{
    const QList<QByteArray> f = Fields(line);
    return column >= 1 && column <= f.size() ? QString::fromLatin1(f.at(column - 1)) : QStringLiteral("<none>");
}

// What is wrong with the structure of an EXTF file (empty when nothing is): every
// line ends CR LF, no byte lies outside Windows-1252, the header record has 31
// fields, every data line as many fields as the column line.
inline QString StructureFaults(const QByteArray& bytes)
{
    if (!bytes.endsWith("\r\n"))
        return QStringLiteral("the file does not end with CR LF");
    for (int i = 0; i < bytes.size(); ++i) {
        const unsigned char c = uchar(bytes.at(i));
        if (c == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            return QStringLiteral("LF without CR at byte %1").arg(i);
        if (c == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n'))
            return QStringLiteral("CR without LF at byte %1").arg(i);
        if ((c < 32 && c != '\r' && c != '\n') || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
            return QStringLiteral("byte %1 at %2 is no Windows-1252 text").arg(c).arg(i);
    }
    const QList<QByteArray> lines = Lines(bytes);
    if (lines.size() < 3)
        return QStringLiteral("fewer than three lines");
    if (Fields(lines[0]).size() != 31)
        return QStringLiteral("header record with %1 fields").arg(Fields(lines[0]).size());
    const int columns = int(Fields(lines[1]).size());
    for (int i = 2; i < lines.size(); ++i)
        if (Fields(lines[i]).size() != columns)
            return QStringLiteral("line %1 has %2 fields, the column line %3").arg(i + 1).arg(Fields(lines[i]).size()).arg(columns);
    return QString();
}

}  // namespace ExtfTest
