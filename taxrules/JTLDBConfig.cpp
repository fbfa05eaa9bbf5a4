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
    // All modules upgrade in one exclusive transaction (a new database is made
    // in one go instead of a transaction per step). Without the lock each step
    // takes it on its own. The user hears of failures once the lock is given back.
    QString error;
    const bool oneTransaction = StartUpgradeTransaction(&error);
    if (!oneTransaction)
        WriteLog(QStringLiteral("Config-DB: die Module werden Schritt für Schritt aktualisiert: ") + error);
    QStringList messages;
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
        messages << message;
    }
    if (oneTransaction && !EndUpgradeTransaction(&error)) {
        const QString message = tr("Config-DB: Fehler beim Speichern der Module:") + ' ' + error;
        WriteLog(message);
        m_upgradeErrors << message;
        messages << message;
    }
    for (const QString& message : std::as_const(messages))
        ShowMessage(message);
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
