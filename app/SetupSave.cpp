/*
 * Keeps what a setup dialog changes, so that a close without a successful save can put it back.
 * KeepTables copies memory tables row by row. KeepConfigDatabase snapshots the configuration
 * database. Keep stores a function that restores the settings. The change flags of both settings
 * files are taken once, by whichever of KeepTables and Keep runs first. Save writes the files and
 * drops every kept state once all named files are written; Undo puts tables, database, settings
 * and flags back, then writes again any file a refused save had written.
 */
#include "app/SetupSave.h"

#include "base/Log.h"
#include "settings/GlobalLocal.h"
#include "taxrules/DBConfig.h"

TSetupSave::~TSetupSave() = default;

void TSetupSave::KeepTables(const QList<TMemTable*>& tables)
{
    // The flags are taken only once and only while a settings object exists, so they stay those
    // from before the dialog's first change.
    if (!m_flagsKept && GlobalLocal) {
        m_flagsKept = true;
        m_configChanged = GlobalLocal->ConfigChanged;
        m_filesChanged = GlobalLocal->FilesConfigChanged;
    }
    for (TMemTable* table : tables)
        if (table)
            m_tables << Copy(table);
}

void TSetupSave::KeepConfigDatabase(TDBConfig* config, const QList<TCachedTable*>& datasets)
{
    if (!config)
        return;
    QString error;
    if (!m_snapshot.Take(*config, &error)) {
        // Without it a close without saving keeps what was applied, as the
        // database keeps every applied row.
        WriteLog(QStringLiteral("Konfig Datenbank: Stand beim Öffnen nicht lesbar: ") + error);
        return;
    }
    // m_config is set only after a successful snapshot, so Undo and KeepConfigTable act only on a
    // database whose state was taken.
    m_config = config;
    for (TCachedTable* dataset : datasets)
        if (dataset)
            m_datasets << dataset;
}

void TSetupSave::KeepConfigTable(const QString& table)
{
    // Replaces the snapshot of that one table, so Undo puts it back to its confirmed rows instead
    // of the rows at opening.
    if (m_config)
        m_snapshot.Retake(*m_config, table);
}

void TSetupSave::Keep(std::function<void()> restore)
{
    // Without a settings object nothing is kept, and Pending stays false.
    if (m_restore || !GlobalLocal)
        return;
    m_restore = std::move(restore);
    if (!m_flagsKept) {
        m_flagsKept = true;
        m_configChanged = GlobalLocal->ConfigChanged;
        m_filesChanged = GlobalLocal->FilesConfigChanged;
    }
}

bool TSetupSave::Save(bool mainFile, bool filesFile)
{
    if (!GlobalLocal)
        return false;
    bool written = true;
    // The files file is tried only after the main file was written. Example: Save(true, true) with
    // the main file written and the files file refused returns false, leaves m_mainWritten true
    // and drops nothing.
    if (mainFile) {
        GlobalLocal->ConfigChanged = true;
        written = GlobalLocal->SaveConfig();
        m_mainWritten = m_mainWritten || written;
    }
    if (written && filesFile) {
        GlobalLocal->FilesConfigChanged = true;
        written = GlobalLocal->SaveFilesConfig();
        m_filesWritten = m_filesWritten || written;
    }
    // Only a save of every named file drops the way back; after a refused one, Undo still has
    // everything it needs.
    if (written) {
        m_restore = nullptr;
        m_tables.clear();
        m_snapshot.Drop();
        m_config = nullptr;
        m_datasets.clear();
        m_flagsKept = false;
        m_mainWritten = m_filesWritten = false;
    }
    return written;
}

void TSetupSave::Undo()
{
    // The snapshot is put back only if one was taken; a failed restore is shown through the
    // configuration object, and the datasets are closed either way.
    if (m_config && m_snapshot.Taken()) {
        QString error;
        if (!m_snapshot.Restore(*m_config, &error))
            m_config->ShowWriteFailure(error);
        // The datasets read the rows as they are stored now.
        for (const QPointer<TCachedTable>& dataset : std::as_const(m_datasets))
            if (dataset && dataset->Active())
                dataset->Close();
    }
    m_config = nullptr;
    m_datasets.clear();
    m_snapshot.Drop();
    // A main file a refused attempt wrote holds the abandoned rows: the rows put
    // back are written again with it.
    for (TTableCopy& copy : m_tables)
        PutBack(copy, m_mainWritten);
    m_tables.clear();
    if (m_restore)
        m_restore();
    m_restore = nullptr;
    if (!GlobalLocal) {
        m_flagsKept = false;
        return;
    }
    // The flags go back to their values from before the first change; the rewrites below then set
    // a written file's flag anew.
    if (m_flagsKept) {
        GlobalLocal->ConfigChanged = m_configChanged;
        GlobalLocal->FilesConfigChanged = m_filesChanged;
    }
    m_flagsKept = false;
    // A file a refused attempt wrote holds the abandoned values: it gets the
    // restored ones (a failure is told again, and its change flag stays set).
    if (m_mainWritten) {
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->SaveConfig();
    }
    if (m_filesWritten) {
        GlobalLocal->FilesConfigChanged = true;
        GlobalLocal->SaveFilesConfig();
    }
    m_mainWritten = m_filesWritten = false;
}

// Copies every row, including those a filter hides: a closed table is opened and closed again, and
// the filter is switched off for the walk and on again. Only data fields are copied; other fields
// get a null value, so each value keeps the position of its field number.
TSetupSave::TTableCopy TSetupSave::Copy(TMemTable* table)
{
    TTableCopy copy;
    copy.Table = table;
    copy.Active = table->Active();
    copy.Tag = table->Tag();
    const bool filtered = table->Filtered();
    if (!copy.Active)
        table->Open();
    if (filtered)
        table->SetFiltered(false);
    for (int pos = 0; pos < table->RecordCount(); ++pos) {
        const TMemRecord record = table->RecordAt(pos);
        QVariantList row;
        for (int f = 0; f < table->FieldCount(); ++f)
            row << (table->FieldDef(f).IsDataField() ? record.Value(f) : QVariant());
        copy.Rows << row;
    }
    if (filtered)
        table->SetFiltered(true);
    if (!copy.Active)
        table->Close();
    return copy;
}

// Empties the table and appends each copied row, setting data fields up to the smaller of the
// field count and the row's length.
void TSetupSave::PutBack(TTableCopy& copy, bool markChanged)
{
    TMemTable* table = copy.Table;
    if (!table)
        return;
    // The rows go back as they were; the table's own hooks see nothing of it.
    const auto afterPost = table->OnAfterPost;
    const auto afterDelete = table->OnAfterDelete;
    const auto newRecord = table->OnNewRecord;
    const auto beforeInsert = table->OnBeforeInsert;
    // Each Post below would otherwise run the table's hooks, which could mark the table changed or
    // alter the rows being put back.
    table->OnAfterPost = nullptr;
    table->OnAfterDelete = nullptr;
    table->OnNewRecord = nullptr;
    table->OnBeforeInsert = nullptr;
    const bool filtered = table->Filtered();
    // Opened in every case, and closed at the end only if it was closed when copied.
    table->Open();
    if (filtered)
        table->SetFiltered(false);
    table->EmptyTable();
    for (const QVariantList& row : std::as_const(copy.Rows)) {
        table->Append();
        for (int f = 0; f < table->FieldCount() && f < row.size(); ++f)
            if (table->FieldDef(f).IsDataField())
                table->SetValue(f, row.at(f));
        table->Post();
    }
    if (filtered)
        table->SetFiltered(true);
    table->First();
    if (!copy.Active)
        table->Close();
    table->OnAfterPost = afterPost;
    table->OnAfterDelete = afterDelete;
    table->OnNewRecord = newRecord;
    table->OnBeforeInsert = beforeInsert;
    // The tag goes back as copied, except that with markChanged a tag of 0 becomes 1. Example:
    // copy.Tag 0 and a main file written by a refused save give 1, so the table counts as changed.
    table->SetTag(markChanged && copy.Tag == 0 ? 1 : copy.Tag);
}
