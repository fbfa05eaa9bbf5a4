/*
 * Guards reads and writes on the shared configuration pointer: each goes to it only when the
 * pointer is set, and otherwise writes a log line and does nothing more. Also builds section
 * paths.
 */
#include "settings/GloXML.h"

#include "base/Log.h"
#include "base/XMLConfig.h"

namespace {
void NotAssigned()
{
    // A fault of the program, not of the user's data: for the log.
    WriteLog(QStringLiteral("GloXMLFile not assigned"));
}
}

QString TGloXML::ReadString(const QString& path, const QString& defaultValue) const
{
    if (!GloXMLFile) {
        NotAssigned();
        // Without a configuration the result is empty, not defaultValue.
        return QString();
    }
    return GloXMLFile->GetValue(path, defaultValue);
}

void TGloXML::WriteString(const QString& path, const QString& value)
{
    if (!GloXMLFile) {
        NotAssigned();
        return;
    }
    GloXMLFile->SetValue(path, value);
}

QString TGloXML::IntToText(qint64 value)
{
    return QString::number(value);
}

QString SectionPath(const QString& client, const QString& section)
{
    QString path = client;
    // Example: ("Client01", "JTL") gives "Client01/JTL/"; "Client01/" gets no second slash; an
    // empty client gives "JTL/".
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path + section + '/';
}
