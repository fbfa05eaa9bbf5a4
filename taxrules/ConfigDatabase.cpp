/*
 * Owns the configuration database's three modules and brings them up to date at start-up. The
 * constructor creates each module with a pointer back to this database. The destructor releases
 * them before the base class closes the connection. InitModules first calls FindNewerModule, over
 * a separate read-only connection, to learn whether the file holds a module version above what
 * this program knows, and if so switches to read-only before opening. It then opens or creates the
 * file and runs each module's table upgrade, under one exclusive transaction when it can. It
 * reports failures once the lock is released, closes the connection and lets each module derive
 * its dataset fields.
 */
#include "taxrules/ConfigDatabase.h"

#include "base/Log.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBPOS.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>

namespace {
// Translates user-visible texts in this file's own translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("unjtldbconfig", text);
}
}  // namespace

TConfigDatabase::TConfigDatabase(const QString& dataFolder, const QString& fileName, const QString& legacyName,
                                 const TAskUser& tell)
    : TDBConfig(dataFolder, fileName, legacyName, tell)
{
    // The modules are created in the constructor body, after the TDBConfig base is fully built, so
    // the pointer each one receives refers to a constructed base.
    TaxLedgerModule = std::make_unique<TConfigDBTaxLedger>(this);
    JTLModule = std::make_unique<TConfigDBERPOptions>(this);
    POSModule = std::make_unique<TConfigDBPOS>(this);
}

TConfigDatabase::~TConfigDatabase()
{
    // Resetting here releases the modules in the order tax ledger, ERP options, point of sale;
    // left alone, the members would go in reverse declaration order. Both ways happen before the
    // TDBConfig destructor closes the connection.
    TaxLedgerModule.reset();
    JTLModule.reset();
    POSModule.reset();
}

// Checks the modules in the order tax ledger, ERP options, point of sale and returns the first
// whose highest stored version exceeds its LastStepNumber. A missing file or one that cannot be
// opened yields the empty result, so a new installation is never flagged. Example: VERSION holds
// 14 for a module whose LastStepNumber is 12, giving {name, 14, 12}.
TConfigDatabase::TNewerModule TConfigDatabase::FindNewerModule()
{
    TNewerModule newer;
    if (!QFileInfo(Path).isFile())
        return newer;
    // A separate read-only connection is used here because the shared connection is only created
    // later, by OpenOrCreate, after read-only mode has been decided from this result.
    auto reader = NewConnection();
    if (!reader)
        return newer;
    for (TCommonConfigDB* m : {static_cast<TCommonConfigDB*>(TaxLedgerModule.get()),
                               static_cast<TCommonConfigDB*>(JTLModule.get()),
                               static_cast<TCommonConfigDB*>(POSModule.get())}) {
        // max(VERSION) copes with a module listed twice. A module absent from VERSION gives a NULL
        // maximum, read as 0, so it never counts as newer. A failed query skips the module instead
        // of ending the check.
        QSqlQuery q(reader->Database());
        if (!reader->Select(q, QStringLiteral("select max(VERSION) from \"VERSION\" where (\"MODUL\" = :MODUL)"),
                            {{QStringLiteral("MODUL"), SqlText(m->ModuleName)}})
            || !q.next())
            continue;
        const int stored = q.value(0).toInt();
        if (stored > m->LastStepNumber())
            return {m->ModuleName, stored, m->LastStepNumber()};
    }
    return newer;
}

bool TConfigDatabase::InitModules()
{
    // Cleared first so that UpgradeErrors reports only this run.
    m_upgradeErrors.clear();
    // A file that a newer program has brought further than this one knows is
    // only read: writing into tables of another shape could damage it.
    const TNewerModule newer = FindNewerModule();
    // This happens before OpenOrCreate, which creates the shared connection.
    if (!newer.Module.isEmpty()) {
        SetReadOnly(true);
        WriteLog(QStringLiteral("Config-DB %1: Version %2 in der Datei, dieses Programm kennt %3; nur lesend geöffnet")
                     .arg(newer.Module)
                     .arg(newer.Stored)
                     .arg(newer.Known));
        AskUser(Tell, {tr("Konfig DB"),
                       tr("Die Konfigurations-Datenbank\n%1\nwurde von einer neueren Programmversion geändert:\n"
                          "Modul %2 hat die Version %3, dieses Programm kennt nur die Version %4.\n\n"
                          "Die Datenbank wird nur zum Lesen geöffnet, Änderungen können nicht gespeichert werden.\n"
                          "Bitte installieren Sie die aktuelle Programmversion.")
                           .arg(Path, newer.Module)
                           .arg(newer.Stored)
                           .arg(newer.Known),
                       TMsgDlgType::Warning});
    }
    // isNew is returned even on failure; Failed() decides whether the start goes on.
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
    // In read-only mode no upgrade runs, so no lock is taken. If the exclusive lock cannot be had,
    // each module's steps run in their own transactions and the reason is only logged.
    const bool oneTransaction = !ReadOnly() && StartUpgradeTransaction(&error);
    if (!oneTransaction && !ReadOnly())
        WriteLog(QStringLiteral("Config-DB: die Module werden Schritt für Schritt aktualisiert: ") + error);
    QStringList messages;
    // ReadOnly is checked on each pass, so no module upgrades when the file is only read, and
    // messages stays empty.
    for (const auto& m : modules) {
        if (ReadOnly())
            break;
        QString step;
        // True means the module is current. On failure, step names the failing step if the module
        // reported one, and it is added to the message in parentheses.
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
    // When the shared commit fails, EndUpgradeTransaction rolls back, so the steps of all modules
    // are undone together and one more message is added.
    if (oneTransaction && !EndUpgradeTransaction(&error)) {
        const QString message = tr("Config-DB: Fehler beim Speichern der Module:") + ' ' + error;
        WriteLog(message);
        m_upgradeErrors << message;
        messages << message;
    }
    // Messages are shown only after the transaction has ended, so no dialog holds the write lock
    // while it waits for the user.
    for (const QString& message : std::as_const(messages))
        AskUser(Tell, {QString(), message, TMsgDlgType::Custom});
    // Close commits whatever is still pending on the shared connection before dropping it, so
    // DeriveFields reads the tables as stored.
    Close();
    // The datasets take their fields from the tables as the upgrade left them.
    for (const auto& m : modules)
        m.first->DeriveFields();
    return isNew;
}

void TConfigDatabase::SetClient(int client)
{
    Client = client;
}
