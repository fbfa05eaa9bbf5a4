#pragma once
#include "taxrules/DBConfig.h"

#include <QStringList>
#include <memory>

class TConfigDBTaxLedger;
class TConfigDBERPOptions;
class TConfigDBPOS;

// The configuration database with its three modules (tax ledger, ERP options,
// point of sale). The data module creates one for the whole run, calls
// InitModules at start-up and SetClient at start-up and at every client switch.
class TConfigDatabase : public TDBConfig
{
public:
    TConfigDatabase(const QString& dataFolder, const QString& fileName, const QString& legacyName,
                    const TAskUser& tell = {});
    ~TConfigDatabase() override;

    std::unique_ptr<TConfigDBTaxLedger> TaxLedgerModule;
    std::unique_ptr<TConfigDBERPOptions> JTLModule;
    std::unique_ptr<TConfigDBPOS> POSModule;

    // Opens or creates the file, brings every module up to date and closes the
    // connection. True when the file was new. When the file cannot be created
    // or opened, the user has been told once, no module runs, the result is
    // false and Failed() is true: the start must end.
    bool InitModules();
    // The messages of the modules whose upgrade failed in the last InitModules.
    QStringList UpgradeErrors() const { return m_upgradeErrors; }
    // A module of the file at a higher version than this program knows: its
    // name with both versions ("TAXLEDGER", stored, known). Empty when none is.
    struct TNewerModule {
        QString Module;
        int Stored = 0;
        int Known = 0;
    };
    TNewerModule FindNewerModule();
    void SetClient(int client);

private:
    QStringList m_upgradeErrors;
};
