#include "erp/StoredDocumentReader.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The selected fields of a record from the cursor's columns 1, 2, ... Fields
// outside the selection are left as they are (empty in a record the reader made).
template <typename TRecord, typename TField>
void ReadFields(TRecord& record, const QVector<TField>& fields, const TDetailCursor& cursor)
{
    record.Nulls.set();
    int i = 1;
    for (const TField field : fields) {
        if (std::visit([&](auto member) { return cursor.Read(i, record.*member); }, StoredColumn(field).Member))
            record.Nulls.reset(size_t(field));
        ++i;
    }
}

template <typename TField>
QString SelectItems(const QString& alias, const QVector<TField>& fields, const QSet<QString>& columns)
{
    QStringList names;
    for (const TField field : fields)
        names << StoredColumnName(field);
    return names.isEmpty() ? QString() : QLatin1Char(',') + StoreSelectItems(alias, names, columns);
}

// The rows of a detail table that belong to the current document, appended to records.
template <typename TRecord, typename TField>
void ReadDetails(TDetailCursor* cursor, qint64 key, const QVector<TField>& fields, QVector<TRecord>& records)
{
    // The records of the last document are filled again where there are as many.
    qsizetype count = 0;
    while (cursor && cursor->AtDocument(key)) {
        ReadFields(count < records.size() ? records[count] : records.emplace_back(), fields, *cursor);
        ++count;
        cursor->Next();
    }
    records.resize(count);
}

}  // namespace

TStoredDocumentReader::TStoredDocumentReader(const QSqlDatabase& db, const TStoredSelection& selection,
                                             const QString& sortFields)
    : m_db(db), m_selection(selection), m_sortFields(sortFields)
{
    const QSet<QString> orderColumns = StoreColumns(db, QStringLiteral("TORDER"));
    m_hasDocuments = orderColumns.contains(QStringLiteral("OID"));
    m_hasMonth = orderColumns.contains(QStringLiteral("ABRZEITR"));
    m_readAddresses = !selection.Addresses.isEmpty();
    m_readPositions = !selection.Positions.isEmpty();
}

TStoredDocumentReader::~TStoredDocumentReader() = default;

bool TStoredDocumentReader::Prepare(bool byPeriod)
{
    if (m_prepared && m_byPeriod == byPeriod)
        return true;
    m_prepared = false;
    m_byPeriod = byPeriod;
    m_orders.reset();
    m_addresses.reset();
    m_positions.reset();

    const QSet<QString> orderColumns = StoreColumns(m_db, QStringLiteral("TORDER"));
    const QSet<QString> addressColumns = StoreColumns(m_db, QStringLiteral("TADRESS"));
    const QSet<QString> positionColumns = StoreColumns(m_db, QStringLiteral("TPRODUCT"));
    // The documents in the order of the document list (a period's month by
    // month); ties keep the key order.
    QString orderBy = byPeriod ? QStringLiteral("o.\"ABRZEITR\",") : QString();
    for (const QString& field : m_sortFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString upper = field.trimmed().toUpper();
        if (orderColumns.contains(upper))
            orderBy += QStringLiteral("o.\"%1\",").arg(upper);
    }
    orderBy += QStringLiteral("o.rowid");
    const QString where = byPeriod ? QStringLiteral(" WHERE o.\"ABRZEITR\" BETWEEN :first AND :last"
                                                    " AND o.\"ABRZEITR\" = CAST(o.\"ABRZEITR\" AS INTEGER)")
                                   : QString();

    m_orders = std::make_unique<TDetailCursor>(m_db);
    if (!m_orders->Prepare(QStringLiteral("SELECT o.rowid%1 FROM \"TORDER\" o%2 ORDER BY %3")
                               .arg(SelectItems(QStringLiteral("o"), m_selection.Head, orderColumns), where, orderBy))) {
        m_error = QStringLiteral("Die Belege konnten nicht gelesen werden: ") + m_orders->Error();
        return false;
    }
    if (m_readAddresses && addressColumns.contains(QStringLiteral("OID"))) {
        m_addresses = std::make_unique<TDetailCursor>(m_db);
        if (!m_addresses->Prepare(
                QStringLiteral("SELECT o.rowid%1 FROM \"TORDER\" o JOIN \"TADRESS\" a ON a.\"OID\" = o.\"OID\"%2 "
                               "ORDER BY %3,a.rowid")
                    .arg(SelectItems(QStringLiteral("a"), m_selection.Addresses, addressColumns), where, orderBy))) {
            m_error = QStringLiteral("Die Belegadressen konnten nicht gelesen werden: ") + m_addresses->Error();
            return false;
        }
    }
    if (m_readPositions && positionColumns.contains(QStringLiteral("OID"))) {
        m_positions = std::make_unique<TDetailCursor>(m_db);
        if (!m_positions->Prepare(
                QStringLiteral("SELECT o.rowid%1 FROM \"TORDER\" o JOIN \"TPRODUCT\" p ON p.\"OID\" = o.\"OID\"%2 "
                               "ORDER BY %3,p.rowid")
                    .arg(SelectItems(QStringLiteral("p"), m_selection.Positions, positionColumns), where, orderBy))) {
            m_error = QStringLiteral("Die Belegpositionen konnten nicht gelesen werden: ") + m_positions->Error();
            return false;
        }
    }
    m_prepared = true;
    return true;
}

bool TStoredDocumentReader::Run()
{
    if (!m_orders->Run()) {
        m_error = QStringLiteral("Die Belege konnten nicht gelesen werden: ") + m_orders->Error();
        return false;
    }
    if (m_positions && !m_positions->Run()) {
        m_error = QStringLiteral("Die Belegpositionen konnten nicht gelesen werden: ") + m_positions->Error();
        return false;
    }
    if (m_addresses && !m_addresses->Run()) {
        m_error = QStringLiteral("Die Belegadressen konnten nicht gelesen werden: ") + m_addresses->Error();
        return false;
    }
    return true;
}

bool TStoredDocumentReader::Start()
{
    m_error.clear();
    if (!m_hasDocuments) {
        m_orders.reset();
        m_prepared = false;
        return true;
    }
    return Prepare(false) && Run();
}

bool TStoredDocumentReader::StartPeriod(qint64 firstMonth, qint64 lastMonth)
{
    m_error.clear();
    if (!m_hasDocuments || !m_hasMonth) {
        m_orders.reset();
        m_prepared = false;
        return true;
    }
    if (!Prepare(true))
        return false;
    for (TDetailCursor* cursor : {m_orders.get(), m_addresses.get(), m_positions.get()}) {
        if (cursor) {
            cursor->Bind(":first", firstMonth);
            cursor->Bind(":last", lastMonth);
        }
    }
    return Run();
}

bool TStoredDocumentReader::Next(TStoredDocument& doc)
{
    if (!m_orders || !m_error.isEmpty())
        return false;
    if (!m_orders->Valid()) {
        if (!m_orders->Error().isEmpty())
            m_error = QStringLiteral("Die Belege konnten nicht gelesen werden: ") + m_orders->Error();
        return false;
    }
    // A document the reader filled last time is filled again; another one is
    // emptied first, so that no field outside the selection keeps a value.
    if (&doc != m_lastDocument) {
        doc = TStoredDocument();
        m_lastDocument = &doc;
    }
    const qint64 key = m_orders->Integer(0);
    doc.StoreKey = key;
    ReadFields(doc.Head, m_selection.Head, *m_orders);
    ReadDetails(m_addresses.get(), key, m_selection.Addresses, doc.Addresses);
    ReadDetails(m_positions.get(), key, m_selection.Positions, doc.Positions);
    for (const auto& [cursor, what] : {std::pair{m_addresses.get(), "Die Belegadressen"},
                                       std::pair{m_positions.get(), "Die Belegpositionen"}}) {
        if (cursor && !cursor->Error().isEmpty()) {
            m_error = QLatin1String(what) + QStringLiteral(" konnten nicht gelesen werden: ") + cursor->Error();
            return false;
        }
    }
    m_orders->Next();
    return true;
}

int TStoredDocumentReader::DocumentCount() const
{
    if (!m_hasDocuments)
        return 0;
    QSqlQuery count(m_db);
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM \"TORDER\"")) && count.next() ? count.value(0).toInt() : 0;
}
