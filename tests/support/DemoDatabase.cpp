/*
 * Builds the demo ERP file once per object and points ODBC parameters at it.
 */
#include "tests/support/DemoDatabase.h"

TMSSQLParam StandInParam(const QString& file, const QString& user)
{
    TMSSQLParam p;
    p.ServerType = TServerType::ODBC;
    p.Database = QStringLiteral("Driver=SQLite3;Database=") + file;
    p.User = user;
    return p;
}

// m_dir is declared first, so it exists before m_file is built from its path.
TDemoDatabase::TDemoDatabase(const TDemoERPOptions& options)
    : m_file(m_dir.filePath(QStringLiteral("eazybusiness.sqlite")))
{
    m_ok = BuildDemoERP(m_file, options, &m_error, &m_summary);
}
