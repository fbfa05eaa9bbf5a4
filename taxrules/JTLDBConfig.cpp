#include "taxrules/JTLDBConfig.h"

#include "settings/Log.h"
#include "settings/Prompt.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBJTL.h"
#include "taxrules/ConfigDBPOS.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("unjtldbconfig", text);
}
}  // namespace

TJTLDBConfig::TJTLDBConfig(const QString& dataFolder, const QString& fileName, const QString& legacyName)
    : TDBConfig(dataFolder, fileName, legacyName)
{
    TaxLedgerModule = std::make_unique<TConfigDBTaxLedger>(this);
    JTLModule = std::make_unique<TConfigDBJTL>(this);
    POSModule = std::make_unique<TConfigDBPOS>(this);
}

TJTLDBConfig::~TJTLDBConfig()
{
    TaxLedgerModule.reset();
    JTLModule.reset();
    POSModule.reset();
}

bool TJTLDBConfig::InitModules()
{
    m_upgradeErrors.clear();
    const bool isNew = OpenOrCreate();
    if (Failed()) {
        // Nothing was created: the caller ends the start.
        Close();
        return false;
    }
    const QList<QPair<TCommonConfigDB*, QString>> modules{
        {TaxLedgerModule.get(), tr("\"Steuer\"!")},
        {JTLModule.get(), tr("\"JTL-Setup\"!")},
        {POSModule.get(), tr("\"Point of Sale\"!")},
    };
    for (const auto& m : modules) {
        QString step;
        if (m.first->UpgradeTables(step, isNew))
            continue;
        QString message = tr("Config-DB: Fehler beim Erstellen des Moduls:") + ' ' + m.second;
        if (!step.isEmpty())
            message += '(' + tr("Update Schritt") + ' ' + step + ')';
        WriteLog(message);
        m_upgradeErrors << message;
        if (!m.first->LastError().isEmpty())
            WriteLog(QStringLiteral("Config-DB ") + m.first->ModuleName + QStringLiteral(": ") + m.first->LastError());
        ShowMessage(message);
    }
    Close();
    // The datasets take their fields from the tables as the upgrade left them.
    for (const auto& m : modules)
        m.first->DeriveFields();
    return isNew;
}

void TJTLDBConfig::SetClient(int client)
{
    Client = client;
}
