#pragma once
#include "base/MemTable.h"
#include "taxrules/CachedTable.h"
#include "taxrules/ConfigSnapshot.h"

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVector>
#include <functional>

class TDBConfig;

// A setup dialog's way to save and its way back. The dialog edits a copy:
// its controls are copied into the settings only to save them, and what it
// edits in place (the data module's memory tables, the rows of the
// configuration database, which are applied as they are posted) is noted when
// it opens. A save writes the settings files together with every changed
// table. When a file refuses the write (the user was told by the settings
// object), the dialog stays open with its edits; when it is then left without
// a successful save, everything goes back as it was when it opened: the
// settings, the memory tables and the configuration database, and a file that
// a refused attempt did write is written again from them. So "Abbrechen" and
// "Änderungen verwerfen" leave memory, tables, database and files as they
// were, and no later save writes the abandoned values.
class TSetupSave
{
public:
    ~TSetupSave();
    // At the opening: memory tables the dialog edits in place.
    void KeepTables(const QList<TMemTable*>& tables);
    // At the opening: the configuration database the dialog applies rows to;
    // datasets are the dialog's, closed after the database was put back, so
    // that they read the stored rows again.
    void KeepConfigDatabase(TDBConfig* config, const QList<TCachedTable*>& datasets);
    // A step of the dialog that is stored at once (it was confirmed on its
    // own): the table's rows as they are now are the ones to go back to.
    void KeepConfigTable(const QString& table);
    // Call before the controls are copied into the settings: how to put back
    // what the settings hold now. Only the first call of a dialog counts, so
    // that the way back leads to the state before the first refused attempt.
    void Keep(std::function<void()> restore);
    // Marks the named files changed and writes them, the main file first (the
    // file-path file only after it), the changed tables with the main file.
    // True when every named file was written; every way back is then dropped.
    bool Save(bool mainFile, bool filesFile);
    // A close without a successful save: puts back the settings, the memory
    // tables and the configuration database, and writes the files a refused
    // attempt had written. Nothing when there is no way back.
    void Undo();
    bool Pending() const { return bool(m_restore); }

private:
    struct TTableCopy {
        QPointer<TMemTable> Table;
        bool Active = false;
        int Tag = 0;
        QVector<QVariantList> Rows;
    };
    static TTableCopy Copy(TMemTable* table);
    static void PutBack(TTableCopy& copy, bool markChanged);

    std::function<void()> m_restore;
    QVector<TTableCopy> m_tables;
    TDBConfig* m_config = nullptr;
    QList<QPointer<TCachedTable>> m_datasets;
    TConfigSnapshot m_snapshot;
    bool m_configChanged = false;
    bool m_filesChanged = false;
    bool m_flagsKept = false;
    bool m_mainWritten = false;
    bool m_filesWritten = false;
};
