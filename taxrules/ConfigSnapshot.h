#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class TDBConfig;

// What the configuration database held when a setup dialog opened: every table
// (but the schema's own VERSION) with its rows. A dialog applies its rows as
// they are edited; when it is left without saving, Restore puts the tables
// back as they were, so that nothing of the abandoned edits stays stored.
class TConfigSnapshot
{
public:
    // Reads every table. False (with the reason) when the database cannot be read;
    // then there is no snapshot.
    bool Take(TDBConfig& config, QString* error = nullptr);
    // Takes one table again: what the dialog wrote into it so far counts as
    // stored (a step that is committed at once, like the switch to the rules).
    bool Retake(TDBConfig& config, const QString& table, QString* error = nullptr);
    bool Taken() const { return m_taken; }
    void Drop();
    // Writes back the tables whose rows differ from the snapshot, all in one
    // transaction: all of them or none (the file as it was, the reason in error).
    bool Restore(TDBConfig& config, QString* error = nullptr);

private:
    struct TTable {
        QStringList Columns;
        QVector<QVariantList> Rows;
    };
    static bool ReadTable(TDBConfig& config, const QString& name, TTable& table, QString* error);

    QHash<QString, TTable> m_tables;
    bool m_taken = false;
};
