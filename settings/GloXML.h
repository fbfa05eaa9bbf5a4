#pragma once
#include <QString>

class TXMLConfig;

// Root of the settings classes that read and write keys through an open
// configuration held for the duration of a load or save.
class TGloXML
{
public:
    virtual ~TGloXML() = default;

    // The open configuration to use; not owned.
    TXMLConfig* GloXMLFile = nullptr;

    // Text at Path, Default when the key is missing. Without a configuration
    // the message "GloXMLFile not assigned" is shown and the result is empty.
    QString ReadString(const QString& path, const QString& defaultValue) const;
    void WriteString(const QString& path, const QString& value);
    static QString IntToText(qint64 value);

    bool operator==(const TGloXML&) const = default;
};

// Path of a section of the current client: "Client01/JTL/".
QString SectionPath(const QString& client, const QString& section);
