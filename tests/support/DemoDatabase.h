#pragma once
// Demo ERP databases for the tests: built once into a folder of their own and
// reached by the program through ODBC ("Driver=SQLite3").
#include "settings/MSSQLParam.h"
#include "tools/DemoERPBuilder.h"

#include <QString>
#include <QTemporaryDir>

// The connection parameters of a stand-in file: server type 0 with an ODBC
// connection string in the data-source field.
TMSSQLParam StandInParam(const QString& file, const QString& user = QString());

class TDemoDatabase
{
public:
    // Builds the demo database into a temporary folder.
    explicit TDemoDatabase(const TDemoERPOptions& options);

    bool Ok() const { return m_ok; }
    const QString& Error() const { return m_error; }
    const QString& File() const { return m_file; }
    QString Folder() const { return m_dir.path(); }
    const TDemoERPSummary& Summary() const { return m_summary; }
    TMSSQLParam Param(const QString& user = QString()) const { return StandInParam(m_file, user); }

private:
    QTemporaryDir m_dir;
    QString m_file;
    QString m_error;
    TDemoERPSummary m_summary;
    bool m_ok = false;
};
