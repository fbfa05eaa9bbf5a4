#pragma once
// The roads from the program to an ERP database in the tests: the stand-in's
// own driver, and the TDS test server over FreeTDS, by host and port (server
// type 8) and by a data source (type 0). A case that runs over every road
// takes the road as its parameter. Header only: the test executables that use
// it link GoogleTest.
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/TdsTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>
#include <string>

enum class TERPRoad { StandIn, FreeTDS, FreeTDSDataSource };

inline const TERPRoad kERPRoads[] = {TERPRoad::StandIn, TERPRoad::FreeTDS, TERPRoad::FreeTDSDataSource};

// The road's name in a parameterised test's name.
inline std::string RoadName(const ::testing::TestParamInfo<TERPRoad>& info)
{
    switch (info.param) {
    case TERPRoad::StandIn: return "StandIn";
    case TERPRoad::FreeTDS: return "FreeTDS";
    case TERPRoad::FreeTDSDataSource: return "FreeTDSDataSource";
    }
    return "Road";
}

// One road to a stand-in's file: over the server, the server runs (and the data
// source is the user's) as long as the road is open.
class TTdsRoad
{
public:
    // standIn: the stand-in's own connection parameters; false with *error when the road cannot be opened.
    bool Open(TERPRoad road, const QString& file, const TMSSQLParam& standIn, QString* error)
    {
        m_param = standIn;
        if (road == TERPRoad::StandIn)
            return true;
        m_server = std::make_unique<TTdsTestServer>(file, QStringLiteral("sa"), QStringLiteral("Geheim42"));
        if (!m_server->Start(error))
            return false;
        m_param = m_server->Param();
        if (road == TERPRoad::FreeTDSDataSource) {
            m_ini = std::make_unique<TScopedODBCIniText>(
                FreeTDSDataSource(QStringLiteral("tdsroad"), m_server->Port(), m_server->Database()));
            if (!m_ini->Ok()) {
                *error = m_ini->File() + QStringLiteral(": not written");
                return false;
            }
            m_param.ServerType = TServerType::ODBC;
            m_param.Database = QStringLiteral("tdsroad");
        }
        return true;
    }

    const TMSSQLParam& Param() const { return m_param; }
    // The server of a road over FreeTDS; null on the stand-in's road.
    TTdsTestServer* Server() const { return m_server.get(); }

private:
    TMSSQLParam m_param;
    std::unique_ptr<TTdsTestServer> m_server;
    std::unique_ptr<TScopedODBCIniText> m_ini;
};
