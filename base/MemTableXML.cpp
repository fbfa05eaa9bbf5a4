/*
 * Reads and writes memory tables as XML below a CONFIG root, where each table is an element
 * holding one "row<i>" element per row, with the non-empty data fields as attributes, plus a
 * stored count. SaveTableToXml and WriteXmlRows first post any pending edit and return early
 * unless the change mark (Tag) is 1. They then switch the filter off and clear the mark before
 * writing, so a refused write must set it again. While a TXmlTableBatch is current, writes change
 * one shared parsed copy per file, which reaches disk only at Commit. Loaders append rows through
 * Append, SetValue and Post, then set the mark: 0 after LoadTableFromXml, 1 after the two
 * key-tracking readers.
 */
#include "base/MemTableXML.h"

#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/XMLConfig.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

// One file the current batch has read: its parsed copy and the tables written into it, so that a
// failed flush can mark those tables as changed again.
struct TXmlTableBatch::TFile
{
    QString FileName;
    TXMLConfig Config;
    // Guarded pointers, so that Commit skips tables destroyed before it runs.
    QList<QPointer<TMemTable>> Tables;
};

struct TXmlTableBatchAccess
{
    // A single slot shared by every write; it is null when no batch is current. A batch's
    // constructor fills it and its destructor empties it.
    static TXmlTableBatch*& Current()
    {
        static TXmlTableBatch* batch = nullptr;
        return batch;
    }
    // The batch's copy of the file, read at its first table; nullptr (with the reason) when it cannot be read.
    static TXMLConfig* Config(const QString& fileName, TMemTable& table, QString* reason)
    {
        // Precondition: a batch is current; WriteTableFile checks this before calling.
        TXmlTableBatch* batch = Current();
        for (const auto& f : batch->m_files)
            if (f->FileName == fileName) {
                // The same table may be listed more than once if it is written twice; the only
                // effect is that its mark is set twice on failure.
                f->Tables << &table;
                return &f->Config;
            }
        auto file = std::make_unique<TXmlTableBatch::TFile>();
        file->FileName = fileName;
        // A file that cannot be opened is not kept, so the next table naming it tries to read it
        // again.
        if (!file->Config.Open(fileName, reason))
            return nullptr;
        file->Tables << &table;
        batch->m_files.push_back(std::move(file));
        // The copy lives in a unique_ptr, so this pointer stays valid when later files grow the
        // vector.
        return &batch->m_files.back()->Config;
    }
};

namespace {

const QString cmsgdlgkonfiguration = QStringLiteral("Konfiguration");

bool g_debug = false;

// Builds the error text for a stored date in no known form, naming the file, the table and the
// text.
QString rsxmllserrincorrektdate(const QString& fileName, const QString& tableName, const QString& text)
{
    return QStringLiteral("In der Datei") + QLatin1Char('\n') + fileName + QLatin1Char('\n')
        + QStringLiteral("Tabelle:") + tableName + QLatin1Char('\n')
        + QStringLiteral("wurde ein inkorrektes Datum:") + text + QLatin1Char('\n') + QStringLiteral("gefunden!");
}

// A notice for the user goes to the caller's list, or to the log when the
// caller keeps none.
void Notice(TUserMessages* notices, const TUserMessage& message)
{
    if (notices)
        notices->append(message);
    else
        WriteLog(message.Text);
}

// Joins with exactly one slash: ("a", "b") and ("a/", "b") both give "a/b", and an empty path
// gives just "b".
QString JoinPath(const QString& path, const QString& name)
{
    if (path.isEmpty() || path.endsWith('/'))
        return path + name;
    return path + QLatin1Char('/') + name;
}

// The text is always logged and is also copied out when the caller passed a place for it.
void Fail(QString* error, const QString& text)
{
    WriteLog(text);
    if (error)
        *error = text;
}

QString ReadFailedText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(fileName, reason);
}

QString WriteFailedText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(fileName, reason);
}

// Opens an existing file as configuration; false (logged) when it cannot be parsed.
bool OpenConfig(TXMLConfig& cfg, const QString& fileName, QString* error)
{
    QString reason;
    if (cfg.Open(fileName, &reason))
        return true;
    Fail(error, ReadFailedText(fileName, reason));
    return false;
}

// Sets the restored change mark when it leaves scope, whatever way it leaves.
class TTagGuard
{
public:
    // The destructor runs on every return from the enclosing function, including the error
    // returns.
    TTagGuard(TMemTable& table, int tag) : m_table(table), m_tag(tag) {}
    ~TTagGuard() { m_table.SetTag(m_tag); }
    void Set(int tag) { m_tag = tag; }

private:
    TMemTable& m_table;
    int m_tag;
};

// Writes the rows of the (unfiltered, open) table below base: one element
// "row<i>" per row holding the non-empty data fields, then the count.
void WriteRows(TXMLConfig& cfg, TMemTable& table, const QString& fileName, const QString& base,
               const QString& skipField, bool processMessages)
{
    // The old element is removed first, so rows stored earlier but since deleted do not survive
    // the write.
    cfg.DeletePath(base);
    QDomElement tableElement = cfg.Element(base, true);
    QDomDocument doc = tableElement.ownerDocument();
    // Row numbers start at 1, so after the loop row - 1 is the number of row elements written.
    int row = 1;
    int replaced = 0; // characters XML cannot hold, stored as spaces
    QStringList codes;
    // RecordCount is read again on every pass, because processEvents below may let rows be added
    // or deleted in between.
    for (int pos = 0; pos < table.RecordCount(); ++pos, ++row) {
        const TMemRecord rec = table.RecordAt(pos);
        if (!rec.IsValid())
            break;
        QDomElement rowElement = doc.createElement(QStringLiteral("row") + QString::number(row));
        tableElement.appendChild(rowElement);
        for (int f = 0; f < table.FieldCount(); ++f) {
            const TFieldDef& def = table.FieldDef(f);
            if (!def.IsDataField())
                continue;
            int bad = 0;
            // XmlSafeText replaces characters XML cannot hold and adds their count to bad; the
            // total is logged once after the loop.
            const QString text = XmlSafeText(MemField::ValueToText(def, rec.Value(f)), &bad, &codes);
            replaced += bad;
            // Empty text is never stored, so null fields take no attribute; the readers get empty
            // text for a missing attribute and turn it back into null.
            if (text.isEmpty() || (!skipField.isEmpty() && def.Name == skipField))
                continue;
            if (g_debug) {
                const QString key = base + QStringLiteral("/row") + QString::number(row) + QLatin1Char('/') + def.Name;
                WriteLog(fileName + QStringLiteral(" <") + key + QStringLiteral("><") + text + QLatin1Char('>'));
            }
            rowElement.setAttribute(def.Name, text);
        }
        // Lets the user interface respond during long writes; edits made meanwhile can set the
        // change mark again.
        if (processMessages && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    if (replaced > 0)
        WriteLog(QStringLiteral("%1: %2 Zeichen, die XML nicht aufnehmen kann (%3), durch Leerzeichen ersetzt (%4)")
                     .arg(base)
                     .arg(replaced)
                     .arg(codes.join(QStringLiteral(", ")), fileName));
    // Marks the copy as changed even when it ends up identical, so a batch Commit still flushes
    // it.
    cfg.MarkModified();
    cfg.SetValue(base + QStringLiteral("/count"), row - 1);
}

// Children of an element by name, for direct access to "row<i>".
QHash<QString, QDomElement> ChildrenByName(const QDomElement& parent)
{
    // Only the first element of each name is kept, so a duplicated "row<i>" reads as its first
    // occurrence.
    QHash<QString, QDomElement> children;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (!children.contains(e.tagName()))
            children.insert(e.tagName(), e);
    return children;
}

// Writes the rows below base into the file. Changes posted while the rows are
// written (pending messages run in between) set the change mark again and are
// saved next time; a refused write sets it again too.
bool WriteTableFile(const QString& fileName, TMemTable& dataset, const QString& base, const QString& skipField,
                    bool processMessages, QString* error)
{
    // In a batch, only the shared copy changes; the disk write and any resetting of the mark to 1
    // happen in TXmlTableBatch::Commit.
    if (TXmlTableBatchAccess::Current()) {
        QString reason;
        TXMLConfig* batched = TXmlTableBatchAccess::Config(fileName, dataset, &reason);
        if (!batched) {
            Fail(error, ReadFailedText(fileName, reason));
            return false;
        }
        // Cleared before the rows are written, so a post that happens while they are written sets
        // the mark to 1 again and is not lost.
        dataset.SetTag(0);
        WriteRows(*batched, dataset, fileName, base, skipField, processMessages);
        return true;
    }
    TXMLConfig cfg;
    if (!OpenConfig(cfg, fileName, error))
        return false;
    dataset.SetTag(0);
    WriteRows(cfg, dataset, fileName, base, skipField, processMessages);
    QString reason;
    if (!cfg.Flush(&reason)) {
        // The rows did not reach the file, so the table counts as changed again.
        dataset.SetTag(1);
        Fail(error, WriteFailedText(fileName, reason));
        return false;
    }
    return true;
}

void UpdateMaxKey(TMemTable& table, int field, qint64& maxKey)
{
    // Matching is case-sensitive and uses the field's value in the current record or edit buffer.
    // Because maxKey starts at 0, only positive keys raise it.
    if (table.FieldDef(field).Name.contains(QLatin1String("NKEY")))
        maxKey = qMax(maxKey, table.Field(field).AsLargeInt());
}

// The elements reached from root by the names of an element path; every child
// of a name counts, as a group may appear more than once.
QList<QDomElement> ElementsAt(const QDomElement& root, const QString& path)
{
    // An empty path gives the root itself. For "a/b" with two <a> children, each holding one <b>,
    // both <b> elements are returned.
    QList<QDomElement> current{root};
    for (const QString& name : path.split('/', Qt::SkipEmptyParts)) {
        QList<QDomElement> next;
        for (const QDomElement& e : current)
            for (QDomElement c = e.firstChildElement(name); !c.isNull(); c = c.nextSiblingElement(name))
                next.append(c);
        current = next;
    }
    return current;
}

} // namespace

void SetXmlTablesDebug(bool on)
{
    g_debug = on;
}

bool XmlTablesDebug()
{
    return g_debug;
}

QString BackupTimestamp(const QDateTime& moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    // Each part is at least two digits (the year four), joined by '-' with '_' between date and
    // time. The milliseconds can give two or three digits: 7 becomes "07" and 123 stays "123".
    return QString::asprintf("%2.2d-%2.2d-%4.4d_%2.2d-%2.2d-%2.2d-%2.2d", d.day(), d.month(), d.year(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

QDate ParseStoredDate(const QString& fileName, const QString& tableName, const QString& text,
                      TUserMessages* notices)
{
    // Anything shorter than ten characters is treated as no date, with no notice.
    if (text.size() < 10)
        return QDate();
    int day = 1, month = 1, year = 0;
    // A part that does not parse falls back to day 1, month 1 or year 0; year 0 ends in a null
    // date without any notice.
    auto number = [&text](int from, int length, int fallback) {
        bool ok = false;
        const int v = text.mid(from, length).trimmed().toInt(&ok);
        return ok ? v : fallback;
    };
    // Two forms are accepted: "dd.MM.yyyy", and "MM/dd/yyyy" when characters 2 and 5 are both
    // slashes. For example, "02/03/" followed by a four-digit year gives month 2 and day 3.
    if (text.at(2) == QLatin1Char('.')) {
        day = number(0, 2, 1);
        month = number(3, 2, 1);
        year = number(6, 4, 0);
    } else if (text.at(2) == QLatin1Char('/') && text.at(5) == QLatin1Char('/')) {
        month = number(0, 2, 1);
        day = number(3, 2, 1);
        year = number(6, 4, 0);
    } else {
        Notice(notices, {cmsgdlgkonfiguration, rsxmllserrincorrektdate(fileName, tableName, text), TMsgDlgType::Error});
        return QDate();
    }
    if (year <= 0)
        return QDate();
    const QDate date(year, month, day);
    if (!date.isValid()) {
        // An impossible day or month is as wrong as an unknown form.
        Notice(notices, {cmsgdlgkonfiguration, rsxmllserrincorrektdate(fileName, tableName, text), TMsgDlgType::Error});
        return QDate();
    }
    return date;
}

bool SaveTableToXml(const QString& fileName, TMemTable& dataset, const QString& group, bool backup,
                    bool processMessages, bool createFile, const QString& skipField, QString* error)
{
    // The skeleton file holds the CONFIG root and an empty group element. It is made only outside
    // a batch, because a batch opens the file when the first table is written into it.
    if (createFile && !TXmlTableBatchAccess::Current() && !QFileInfo::exists(fileName)) {
        const QByteArray text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CONFIG>\r\n<%1>\r\n</%1>\r\n</CONFIG>\r\n")
                                    .arg(group)
                                    .toUtf8();
        TFileSetWriter set;
        QIODevice* out = set.Open(fileName);
        // The error cause reported by the writer comes first; otherwise the device's error string
        // describes the failure.
        if (!out || out->write(text) != text.size() || !set.Commit()) {
            Fail(error, WriteFailedText(fileName, !set.ErrorCause().isEmpty()
                                                      ? set.ErrorCause()
                                                      : TFileSetWriter::FileErrorCause(out ? out->errorString() : QString(), fileName)));
            return false;
        }
    }
    // An edit still open belongs to the table's content.
    dataset.CheckBrowseMode();
    // A mark of 0 (unchanged) or -1 (loading) means there is nothing to save, which counts as
    // success.
    if (dataset.Tag() != 1)
        return true;

    if (backup && QFileInfo::exists(fileName)) {
        const QString target = fileName + BackupTimestamp(TAppEnv::Now());
        // The old copy is removed first because QFile::copy does not overwrite an existing target.
        // A failed backup is only logged, and the save goes on.
        QFile::remove(target);
        if (!QFile::copy(fileName, target))
            WriteLog(QStringLiteral("Die Sicherung %1 kann nicht angelegt werden.").arg(target));
    }
    // The rows are written through the filtered view, so the filter has to be off for every row to
    // be stored.
    if (dataset.Filtered())
        dataset.SetFiltered(false);

    if (dataset.Active()) {
        // Without a name the rows would replace the whole group.
        if (dataset.Name().isEmpty()) {
            Fail(error, QStringLiteral("Eine Tabelle ohne Namen kann nicht in %1 gespeichert werden.").arg(fileName));
            return false;
        }
        // The mark stays set when an edit came in while the rows were written.
        return WriteTableFile(fileName, dataset, JoinPath(group, dataset.Name()), skipField, processMessages, error);
    }
    // An inactive table is not written, yet its mark is cleared as if it had been saved.
    dataset.SetTag(0);
    return true;
}

// Writes into a configuration the caller owns and must flush itself. The mark is left as it is,
// and false means nothing was written.
bool PutTableIntoConfig(TXMLConfig& config, TMemTable& dataset, const QString& group)
{
    dataset.CheckBrowseMode();
    if (dataset.Tag() != 1 || !dataset.Active() || dataset.Name().isEmpty())
        return false;
    if (dataset.Filtered())
        dataset.SetFiltered(false);
    WriteRows(config, dataset, config.FileName(), JoinPath(group, dataset.Name()), QString(), false);
    return true;
}

int LoadTableFromXml(const QString& fileName, TMemTable& dataset, const QString& group, QString* error,
                     TUserMessages* notices)
{
    // Rows are appended to those the table already holds; nothing is cleared first.
    if (!dataset.Active())
        dataset.Open();
    dataset.First();
    // A mark of -1 while loading; the guard sets it to 0 however the function returns, so a loaded
    // table counts as unchanged.
    dataset.SetTag(-1);
    TTagGuard restore(dataset, 0);
    int count = 0;
    // A missing file or an unnamed table reads as zero rows, not as an error; -1 is returned only
    // when the file cannot be opened or parsed.
    if (!QFileInfo::exists(fileName) || dataset.Name().isEmpty())
        return count;

    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, ReadFailedText(fileName, f.errorString()));
        return -1;
    }
    QDomDocument doc;
    QString reason;
    int line = 0, column = 0;
    if (!doc.setContent(f.readAll(), &reason, &line, &column)) {
        Fail(error, ReadFailedText(fileName, QStringLiteral("%1 (Zeile %2, Spalte %3)").arg(reason).arg(line).arg(column)));
        return -1;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("CONFIG"))
        return count;

    const QString tableName = dataset.Name();
    // Every element reached by the group path counts, and every table element with the table's
    // name inside it, so repeated groups all add their rows.
    for (const QDomElement& groupElement : ElementsAt(root, group)) {
        for (QDomElement table = groupElement.firstChildElement(tableName); !table.isNull();
             table = table.nextSiblingElement(tableName)) {
            // Every child element is taken as a row, whatever its name, and each one appends
            // exactly one record.
            for (QDomElement row = table.firstChildElement(); !row.isNull(); row = row.nextSiblingElement()) {
                dataset.Append();
                ++count;
                const QDomNamedNodeMap attributes = row.attributes();
                for (int a = 0; a < attributes.count(); ++a) {
                    const QDomAttr attribute = attributes.item(a).toAttr();
                    const QString name = attribute.name();
                    const QString text = attribute.value();
                    // Attribute names are matched to fields regardless of letter case. Calculated
                    // and lookup fields are skipped like unknown names.
                    const int field = dataset.FindField(name);
                    if (field < 0 || !dataset.FieldDef(field).IsDataField()) {
                        WriteLog(QStringLiteral("Tabelle %1 in %2: das Feld <%3> ist unbekannt und wird übersprungen.")
                                     .arg(tableName, fileName, name));
                        continue;
                    }
                    const TFieldDef& def = dataset.FieldDef(field);
                    bool ok = true;
                    // Date text goes through ParseStoredDate, which also accepts the slash form;
                    // empty text leaves the field as Append made it.
                    if (def.DataType == TFieldType::Date) {
                        if (!text.isEmpty())
                            ok = dataset.SetValue(field, ParseStoredDate(fileName, tableName, text, notices));
                    } else {
                        ok = dataset.SetValue(field, text);
                    }
                    // A value that is refused is only logged; the row is still posted without it.
                    if (!ok)
                        WriteLog(QStringLiteral("Tabelle %1 in %2: der Wert <%3> passt nicht in das Feld <%4> und wird übersprungen.")
                                     .arg(tableName, fileName, text, def.Name));
                }
                dataset.Post();
            }
        }
    }
    return count;
}

namespace {
// Appends the rows stored below base ("row1", "row2" ... up to the stored count);
// setField puts the text of one data field into the new record. Returns the
// highest value of the fields whose name holds "NKEY".
template <typename SetField>
qint64 AppendStoredRows(TXMLConfig& cfg, const QString& base, TMemTable& dataset, SetField setField)
{
    // count comes from the stored "count" value, not from the row elements. If count is 3 but only
    // row1 and row3 exist, three records are still appended, the second with empty text in every
    // data field.
    qint64 maxKey = 0;
    const int count = cfg.GetValue(base + QStringLiteral("/count"), 0);
    const QHash<QString, QDomElement> rows = ChildrenByName(cfg.Element(base));
    for (int i = 1; i <= count; ++i) {
        const QDomElement row = rows.value(QStringLiteral("row") + QString::number(i));
        dataset.Append();
        for (int f = 0; f < dataset.FieldCount(); ++f) {
            const TFieldDef& def = dataset.FieldDef(f);
            if (!def.IsDataField())
                continue;
            // Attribute names are matched here with exact case, unlike LoadTableFromXml.
            setField(f, def, row.isNull() ? QString() : row.attribute(def.Name));
            UpdateMaxKey(dataset, f, maxKey);
        }
        dataset.Post();
    }
    return maxKey;
}
}

qint64 ReadXmlTableRows(const QString& fileName, TMemTable& dataset, const QString& path, QString* error,
                        TUserMessages* notices)
{
    if (!dataset.Active())
        dataset.Open();
    dataset.First();
    qint64 maxKey = 0;
    if (QFileInfo::exists(fileName)) {
        TXMLConfig cfg;
        if (!OpenConfig(cfg, fileName, error))
            return 0;
        const QString base = JoinPath(path, dataset.Name());
        // DateTime fields are read with their own text rules; every other type is handed to
        // SetValue as text.
        maxKey = AppendStoredRows(cfg, base, dataset, [&dataset, notices](int f, const TFieldDef& def, const QString& text) {
            bool ok = true;
            if (def.DataType != TFieldType::DateTime) {
                ok = dataset.SetValue(f, text);
            } else if (!text.isEmpty()) {
                QVariant value;
                // Text of ten characters, the "dd.MM.yyyy" form written for a midnight time, is
                // read as a date only.
                if (text.size() < 11) {
                    TFieldDef dateOnly = def;
                    dateOnly.DataType = TFieldType::Date;
                    ok = MemField::TextToValue(dateOnly, text, value);
                } else {
                    ok = MemField::TextToValue(def, text, value);
                }
                ok = ok && dataset.SetValue(f, value);
            }
            // Each refused field produces one notice giving the field name and its text.
            if (!ok)
                Notice(notices, {QString(),
                                 QStringLiteral("Amazon Einlesefehler:") + QLatin1Char('\n') + QStringLiteral("Feld:")
                                     + def.Name + QLatin1Char('\n') + QStringLiteral("Inhalt:") + text,
                                 TMsgDlgType::Custom});
        });
    }
    dataset.First();
    // The rows just read count as changed; this happens even when the file does not exist.
    dataset.SetTag(1);
    return maxKey;
}

TXmlRowsResult LoadXmlRowsWithKey(const QString& fileName, TMemTable& dataset, const QString& path, bool deleteAfter)
{
    TXmlRowsResult result;
    TXMLConfig cfg;
    const bool exists = QFileInfo::exists(fileName);
    // The file is opened before anything is cleared, so a read error leaves the table's rows
    // untouched.
    if (exists && !OpenConfig(cfg, fileName, &result.ErrorText)) {
        result.Error = true;
        return result;
    }

    if (dataset.Active()) {
        dataset.First();
        // Deleting row by row runs the delete hook for each row, which EmptyTable would not do.
        while (!dataset.IsEmpty())
            dataset.Delete();
    } else {
        dataset.CreateTable();
    }

    if (exists) {
        // Without a table name, the file's name (with its extension) names the table element.
        const QString name = dataset.Name().isEmpty() ? QFileInfo(fileName).fileName() : dataset.Name();
        const QString base = JoinPath(path, name);
        result.MaxKey = AppendStoredRows(cfg, base, dataset, [&](int f, const TFieldDef& def, const QString& text) {
            if (!dataset.SetValue(f, text)) {
                // Error stays true once set, but ErrorText keeps only the last refused value.
                result.Error = true;
                result.ErrorText = QStringLiteral("Tabelle %1 in %2: der Wert <%3> passt nicht in das Feld <%4>.")
                                       .arg(name, fileName, text, def.Name);
                WriteLog(result.ErrorText);
            }
        });
        // The stored rows are removed from the file and flushed, so the next load does not read
        // them again.
        if (deleteAfter) {
            cfg.DeletePath(base);
            QString reason;
            if (!cfg.Flush(&reason)) {
                result.Error = true;
                result.ErrorText = WriteFailedText(fileName, reason);
                WriteLog(result.ErrorText);
            }
        }
    }
    dataset.First();
    dataset.SetTag(1);
    return result;
}

bool WriteXmlRows(const QString& fileName, TMemTable& dataset, const QString& path, QString* error)
{
    dataset.CheckBrowseMode();
    if (dataset.Tag() != 1)
        return true;
    if (dataset.Filtered())
        dataset.SetFiltered(false);
    if (dataset.Active()) {
        // The same name as LoadXmlRowsWithKey reads back.
        const QString name = dataset.Name().isEmpty() ? QFileInfo(fileName).fileName() : dataset.Name();
        if (!WriteTableFile(fileName, dataset, JoinPath(path, name), QString(), false, error))
            return false;
    }
    dataset.SetTag(0);
    return true;
}

void ClearDataset(TMemTable* dataset)
{
    if (!dataset || !dataset->Active())
        return;
    // The filter goes off first, because IsEmpty counts only rows that pass it and rows hidden by
    // the filter would otherwise remain.
    dataset->SetFiltered(false);
    dataset->First();
    while (!dataset->IsEmpty())
        dataset->Delete();
    dataset->Close();
}

TXmlTableRowCounts ReadTableRowCounts(const QString& fileName, const QString& path)
{
    TXmlTableRowCounts counts;
    if (!QFileInfo::exists(fileName))
        return counts;
    TXMLConfig cfg;
    // With no error target the failure is still logged; the counts stay 0.
    if (!OpenConfig(cfg, fileName, nullptr))
        return counts;
    counts.PKTranslate = cfg.GetValue(JoinPath(path, QStringLiteral("TAPKTranslate/count")), 0);
    counts.PPLedger = cfg.GetValue(JoinPath(path, QStringLiteral("TAPPLedger/count")), 0);
    counts.BillFilter = cfg.GetValue(JoinPath(path, QStringLiteral("TABillFilter/count")), 0);
    return counts;
}

TXmlTableBatch::TXmlTableBatch()
{
    // Only the first batch becomes current. A batch made while another one is current stays empty,
    // and its destruction commits nothing.
    if (!TXmlTableBatchAccess::Current())
        TXmlTableBatchAccess::Current() = this;
}

TXmlTableBatch::~TXmlTableBatch()
{
    // Flushes pending files automatically on destruction, but only for the current batch; any
    // errors are logged by Commit.
    if (TXmlTableBatchAccess::Current() == this) {
        Commit();
        TXmlTableBatchAccess::Current() = nullptr;
    }
}

bool TXmlTableBatch::Commit(QStringList* errors)
{
    bool ok = true;
    for (const auto& f : m_files) {
        QString reason;
        // Files that no write changed are skipped and not counted in m_writes.
        if (!f->Config.Modified())
            continue;
        if (f->Config.Flush(&reason)) {
            ++m_writes;
            continue;
        }
        ok = false;
        // The tables written into this file lost their changes on disk, so their mark is set to 1
        // again and a later save retries them.
        for (const QPointer<TMemTable>& t : f->Tables)
            if (t)
                t->SetTag(1);
        const QString text = WriteFailedText(f->FileName, reason);
        WriteLog(text);
        if (errors)
            *errors << text;
    }
    // Every copy is dropped, whatever the result, so a second Commit does nothing and later writes
    // read the files afresh.
    m_files.clear();
    return ok;
}
