// The bill lists of a read and the documents of its OSS sums, in a scratch database.
#include "oss/OSSBillLists.h"
#include "oss/OSSDatabase.h"

#include "base/Log.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryFile>
#include <QUuid>

namespace {

// The bill lists of the read (TOSSBillList in LIST, VALUE in cents).
const char* const kBillTable =
    "CREATE TABLE \"BILL\"( \"ID\" integer NOT NULL PRIMARY KEY, \"LIST\" smallint, \"BILLNO\" varchar(100), "
    "\"DATE\" DATETIME, \"ISOTAX\" varchar(100), \"TAX\" real, \"VALUE\" integer, \"CUR\" varchar(5))";

// The documents of the read in the OSS sums (their keys).
const char* const kReportedTable = "CREATE TABLE \"REPORTED\"( \"WAWIKEY\" varchar(100) NOT NULL PRIMARY KEY) WITHOUT ROWID";

// The query of a bill list's rows (bound: the list, and the key when withKey).
QString BillQueryText(bool withKey)
{
    // VALUE is kept in cents, so the grid column divides by 100.0 (12345 becomes 123.45), while
    // CENTS hands BillRows the exact integer. ORDER BY ID keeps rows in the order they were
    // inserted during the read.
    return QStringLiteral("SELECT \"DATE\", \"BILLNO\", \"TAX\", \"VALUE\" / 100.0 AS \"VALUE\", \"ISOTAX\", \"CUR\", "
                          "\"VALUE\" AS \"CENTS\" FROM \"BILL\" WHERE \"LIST\" = ?")
           + (withKey ? QStringLiteral(" AND \"ISOTAX\" = ?") : QString()) + QStringLiteral(" ORDER BY \"ID\"");
}

} // namespace

// Only a reference is kept, so the string must outlive this object; it receives the first refused
// row of a read and nothing after that.
TOSSBillLists::TOSSBillLists(QString& readFailure) : m_readFailure(readFailure)
{
}

TOSSBillLists::~TOSSBillLists()
{
    // Releases the grids' results and prepared statements before the connection is removed, and
    // then the temporary file.
    DropLists();
}

// Creates the scratch database lazily, at the first row. A setup failure stays in m_listsError and
// makes later calls return false without retrying, until EmptyLists clears it for the next read.
bool TOSSBillLists::OpenLists()
{
    if (HasLists())
        return true;
    if (!m_listsError.isEmpty())
        return false;
    // QTemporaryFile fills the XXXXXX with a unique suffix, so each instance gets its own file in
    // the system temporary folder.
    m_listsFile = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("bellwyn-oss-XXXXXX.db")));
    if (!m_listsFile->open()) {
        m_listsError = m_listsFile->errorString();
    } else {
        m_listsFile->close(); // SQLite opens it itself; the object removes it at the end
        // A fresh UUID makes the connection name unique in Qt's global registry, so several
        // engines can hold lists at the same time.
        m_listsConnectionName = QStringLiteral("oss_lists_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_listsConnectionName);
        db.setDatabaseName(m_listsFile->fileName());
        // The chain stops at the first failing step. Its last step opens a transaction, and every
        // insert stays in it until CommitLists or EmptyLists commits. The error comes from the
        // query when the database opened, and from the database otherwise.
        QSqlQuery q(db);
        // Scratch space of one engine: no journal, and it never waits for the disk.
        if (!db.open() || !q.exec(QStringLiteral("PRAGMA journal_mode = OFF"))
            || !q.exec(QStringLiteral("PRAGMA synchronous = OFF")) || !q.exec(QString::fromLatin1(kBillTable))
            || !q.exec(QString::fromLatin1(kReportedTable)) || !db.transaction())
            m_listsError = db.isOpen() ? q.lastError().text() : db.lastError().text();
    }
    // Dropping clears the connection name, so HasLists turns false; m_listsError survives, so the
    // failure is logged here only once per read.
    if (!m_listsError.isEmpty()) {
        WriteLog(QStringLiteral("OSS: Belegliste ") + m_listsFile->fileName() + QStringLiteral(" nicht angelegt: ") + m_listsError);
        DropLists();
        return false;
    }
    return true;
}

QSqlDatabase TOSSBillLists::ListsConnection() const
{
    // Passing false returns the registered handle without trying to reopen it; with no lists, an
    // invalid QSqlDatabase is returned.
    return m_listsConnectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_listsConnectionName, false);
}

void TOSSBillLists::EmptyLists()
{
    // The grids let go of their results first, so no model still reads the tables while they are
    // emptied or the file is dropped.
    ReleaseBillModels();
    m_listsError.clear();
    if (!HasLists())
        return;
    QSqlDatabase db = ListsConnection();
    QSqlQuery q(db);
    // A file that cannot be emptied is replaced by a new one at the next row.
    if (!q.exec(QStringLiteral("Delete from \"BILL\"")) || !q.exec(QStringLiteral("Delete from \"REPORTED\""))
        || !db.commit() || !db.transaction()) {
        WriteLog(QStringLiteral("OSS: Belegliste nicht geleert: ") + q.lastError().text());
        DropLists();
    }
}

void TOSSBillLists::CommitLists()
{
    if (!HasLists())
        return;
    // A failed commit becomes the read's failure only if none is set yet; a new transaction is
    // opened either way.
    CommitScratch(ListsConnection(), m_readFailure);
}

void TOSSBillLists::DropLists()
{
    // Order matters: the models and prepared statements use the connection, so they go before
    // CloseScratchConnection removes it. The file goes last, once SQLite has let it go.
    ReleaseBillModels();
    m_billInsert.reset();
    m_reportedInsert.reset();
    m_reportedLookup.reset();
    CloseScratchConnection(m_listsConnectionName);
    m_listsFile.reset();
}

void TOSSBillLists::ApplyBillFilter()
{
    RefreshBillModels();
}

bool TOSSBillLists::ListsOpenFor(const TOSSDocument& doc)
{
    if (OpenLists())
        return true;
    // The read fails with the first document whose row has no place (the file's
    // failure is logged once, where it was set up).
    if (m_readFailure.isEmpty())
        m_readFailure = QStringLiteral("Beleg %1: %2").arg(doc.DocNo, m_listsError);
    // Every later row of the read also lands here and is dropped, but the failure keeps the first
    // document.
    return false;
}

void TOSSBillLists::RowRefused(const TOSSDocument& doc, const QString& what, const QString& error)
{
    // The log gets every refused row; the failure text gets only the first.
    WriteLog(QStringLiteral("OSS: Beleg ") + doc.DocNo + what + error);
    if (m_readFailure.isEmpty())
        m_readFailure = QStringLiteral("Beleg %1: %2").arg(doc.DocNo, error);
}

void TOSSBillLists::NoteReported(const TOSSDocument& doc)
{
    if (!ListsOpenFor(doc))
        return;
    // The statement is prepared once per connection. DropLists resets it, so a new file gets a
    // fresh statement.
    if (!m_reportedInsert) {
        m_reportedInsert = std::make_unique<QSqlQuery>(ListsConnection());
        // WAWIKEY is the primary key, so noting a document twice leaves one row and raises no
        // error.
        m_reportedInsert->prepare(QStringLiteral("INSERT OR IGNORE INTO \"REPORTED\" (\"WAWIKEY\") values (?)"));
    }
    m_reportedInsert->bindValue(0, doc.ErpKey);
    if (!m_reportedInsert->exec())
        RowRefused(doc, QStringLiteral(" konnte nicht vermerkt werden: "), m_reportedInsert->lastError().text());
}

// This is const but prepares its lookup lazily, which is why m_reportedLookup is mutable. A failed
// query is logged and counts as not reported.
bool TOSSBillLists::IsReported(const QString& key) const
{
    if (!HasLists())
        return false;
    if (!m_reportedLookup) {
        m_reportedLookup = std::make_unique<QSqlQuery>(ListsConnection());
        m_reportedLookup->setForwardOnly(true);
        m_reportedLookup->prepare(QStringLiteral("SELECT 1 FROM \"REPORTED\" WHERE \"WAWIKEY\" = ?"));
    }
    QSqlQuery& q = *m_reportedLookup;
    q.bindValue(0, key);
    if (!q.exec()) {
        WriteLog(QStringLiteral("OSS: gemeldete Belege nicht lesbar: ") + q.lastError().text());
        return false;
    }
    const bool found = q.next();
    // Finishing releases the result, so the prepared statement can be bound again for the next
    // key.
    q.finish();
    return found;
}

QStringList TOSSBillLists::ReportedDocuments() const
{
    QStringList keys;
    if (!HasLists())
        return keys;
    QSqlQuery q(ListsConnection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT \"WAWIKEY\" FROM \"REPORTED\" ORDER BY \"WAWIKEY\""))) {
        WriteLog(QStringLiteral("OSS: gemeldete Belege nicht lesbar: ") + q.lastError().text());
        return keys;
    }
    while (q.next())
        keys << q.value(0).toString();
    return keys;
}

QVector<TOSSBillRow> TOSSBillLists::BillRows(TOSSBillList list, const QString& key) const
{
    QVector<TOSSBillRow> rows;
    if (!HasLists())
        return rows;
    QSqlQuery q(ListsConnection());
    q.setForwardOnly(true);
    // Example: Corrections with key "DE" binds 1 and "DE"; an empty key binds only the list and
    // returns all of its rows.
    q.prepare(BillQueryText(!key.isEmpty()));
    q.addBindValue(int(list));
    if (!key.isEmpty())
        q.addBindValue(key);
    if (!q.exec()) {
        WriteLog(QStringLiteral("OSS: Belegliste nicht lesbar: ") + q.lastError().text());
        return rows;
    }
    while (q.next()) {
        TOSSBillRow& row = rows.emplace_back();
        // Column 3, the decimal VALUE, is skipped; the amount comes exactly from CENTS in column
        // 6. DATE was stored as ISO text by AddBillRow.
        row.Date = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        row.BillNo = q.value(1).toString();
        row.Tax = q.value(2).toDouble();
        row.GroupKey = q.value(4).toString();
        row.Currency = q.value(5).toString();
        row.ValueCents = q.value(6).toLongLong();
    }
    return rows;
}

QSqlQueryModel* TOSSBillLists::BillModel(TOSSBillList list)
{
    // Each model is created on first request and never reset, so the pointer handed out stays
    // valid for this object's life.
    std::unique_ptr<QSqlQueryModel>& model = m_billModels[int(list)];
    if (!model) {
        model = std::make_unique<QSqlQueryModel>();
        // RefreshBillModels skips null slots, so this fills the new model and requeries any model
        // that already exists.
        RefreshBillModels();
    }
    return model.get();
}

void TOSSBillLists::RefreshBillModels()
{
    // Indices 0 and 1 are the values of Local and Corrections.
    for (int list = 0; list < 2; ++list) {
        QSqlQueryModel* model = m_billModels[list].get();
        if (!model)
            continue;
        if (!HasLists()) {
            // A query on no database leaves the grid with no rows.
            model->setQuery(QSqlQuery(QSqlDatabase()));
            continue;
        }
        QSqlQuery q(ListsConnection());
        q.prepare(BillQueryText(!BillFilterKey.isEmpty()));
        q.addBindValue(list);
        if (!BillFilterKey.isEmpty())
            q.addBindValue(BillFilterKey);
        if (!q.exec())
            WriteLog(QStringLiteral("OSS: Belegliste nicht lesbar: ") + q.lastError().text());
        // A query that failed is still handed over, so the grid shows empty and picks up the next
        // refresh.
        model->setQuery(std::move(q));
    }
}

void TOSSBillLists::ReleaseBillModels()
{
    // A query on no database: QSqlQueryModel::clear would keep a result of the
    // driver that goes with the temporary database.
    for (std::unique_ptr<QSqlQueryModel>& model : m_billModels)
        if (model)
            model->setQuery(QSqlQuery(QSqlDatabase()));
}

void TOSSBillLists::AddBillRow(TOSSBillList list, const QString& billNo, const TOSSDocument& doc,
                               const QString& groupKey, qint32 rateTenths, qint64 amountCents)
{
    if (!ListsOpenFor(doc))
        return;
    if (!m_billInsert) {
        m_billInsert = std::make_unique<QSqlQuery>(ListsConnection());
        m_billInsert->prepare(QStringLiteral("INSERT INTO \"BILL\" (\"LIST\", \"BILLNO\", \"DATE\", \"ISOTAX\", \"TAX\", "
                                             "\"VALUE\", \"CUR\") values (?, ?, ?, ?, ?, ?, ?)"));
    }
    QSqlQuery& q = *m_billInsert;
    q.bindValue(0, int(list));
    q.bindValue(1, billNo);
    q.bindValue(2, doc.Date.toString(Qt::ISODate));
    q.bindValue(3, groupKey);
    // Tenths become percent: 190 is stored as 19.0.
    q.bindValue(4, rateTenths / 10.0);
    // The amount is the document's own: so is its currency.
    q.bindValue(5, amountCents);
    q.bindValue(6, doc.Currency);
    if (!q.exec())
        RowRefused(doc, QStringLiteral(" konnte nicht in die Belegliste: "), q.lastError().text());
}
