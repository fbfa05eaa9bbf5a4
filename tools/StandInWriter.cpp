// TStandInWriter: rows of the ERP stand-in, written through prepared statements.
#include "tools/DemoERPBuilder.h"

#include <QSqlError>
#include <QtMath>

namespace {

// Empty texts are stored as '' (as the ERP does), never as NULL.
QVariant Text(const QString& s)
{
    // A null QString becomes the empty text; a non-null one passes unchanged.
    static const QString empty = QStringLiteral("");
    return QVariant(s.isNull() ? empty : s);
}

QVariant Date(const QDateTime& moment)
{
    // An invalid moment, such as a default-constructed QDateTime, is stored as NULL; valid ones go
    // through StandInDateTime.
    return moment.isValid() ? QVariant(StandInDateTime(moment)) : QVariant();
}

QVariant KeyOrNull(qint64 key)
{
    // Zero and negative keys mean none and are stored as NULL, so an invoice without customer
    // writes NULL into kKunde.
    return key > 0 ? QVariant(key) : QVariant();
}

qint64 Cents(double amount)
{
    // Rounds an amount to whole cents, so 3 × 3.333 = 9.999 becomes 1000; totals are summed in
    // cents so that rounding happens once per position.
    return qRound64(amount * 100.0);
}

double FromCents(qint64 cents)
{
    // Back to currency units, so 2880 becomes 28.80.
    return double(cents) / 100.0;
}

double NetOf(const TStandInPosition& p)
{
    // An explicit net price wins; otherwise the gross price is divided by 1 plus the VAT rate and
    // kept to four decimals: 11.90 at 19 gives 11.90 × 1000000 / 119 = 100000, then 10.0.
    if (p.NetPrice)
        return *p.NetPrice;
    return double(qRound64(p.GrossPrice * 1000000.0 / (100.0 + p.VatRate))) / 10000.0;
}

int DataTypeOf(const QVariant& v)
{
    // Sorts a value into the data-type numbers used by FieldType and by the attribute switch in
    // AddInvoice: 0 for whole numbers with bool among them, 1 for decimals, 3 for dates, and 2 for
    // everything else, strings included.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return 1;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return 3;
    default:
        return 2;
    }
}

// Columns after the key column for InsertAddress, whose value list follows this order; cZusatz and
// cAdresszusatz both receive the address's Extra.
const QStringList kAddressColumns = {
    QStringLiteral("nTyp"),    QStringLiteral("cFirma"), QStringLiteral("cAnrede"),   QStringLiteral("cTitel"),
    QStringLiteral("cVorname"), QStringLiteral("cName"),  QStringLiteral("cStrasse"), QStringLiteral("cPLZ"),
    QStringLiteral("cOrt"),    QStringLiteral("cLand"),  QStringLiteral("cISO"),     QStringLiteral("cTel"),
    QStringLiteral("cFax"),    QStringLiteral("cMail"),  QStringLiteral("cZusatz"),  QStringLiteral("cAdresszusatz")};

}  // namespace

TStandInWriter::TStandInWriter(const QString& file)
{
    // A failed open leaves its message in m_LastError; IsOpen reports whether the connection can
    // be used.
    m_Db = OpenStandInConnection(file, &m_LastError);
}

TStandInWriter::~TStandInWriter()
{
    // The cached queries are released before the connection is closed, so no query object outlives
    // it; m_Statements goes first since it only points into m_Prepared.
    m_Statements.clear();
    m_Prepared.clear();
    CloseStandInConnection(m_Db);
}

bool TStandInWriter::IsOpen() const
{
    return m_Db.isValid() && m_Db.isOpen();
}

// Always returns false, so callers can write return Fail(...) or chain it with || as Begin and
// Commit do.
bool TStandInWriter::Fail(const QString& text)
{
    m_LastError = text;
    return false;
}

bool TStandInWriter::Begin()
{
    // On failure the driver's message is kept and false returned.
    return m_Db.transaction() || Fail(m_Db.lastError().text());
}

bool TStandInWriter::Commit()
{
    return m_Db.commit() || Fail(m_Db.lastError().text());
}

void TStandInWriter::Rollback()
{
    // Any error of the rollback is ignored.
    m_Db.rollback();
}

bool TStandInWriter::Exec(const QString& sql, const QVariantList& values)
{
    // A one-off statement, prepared and bound by position on each call and never cached; it serves
    // statements other than plain inserts, such as DELETE and UPDATE.
    QSqlQuery q(m_Db);
    if (!q.prepare(sql))
        return Fail(q.lastError().text() + QLatin1Char('\n') + sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        return Fail(q.lastError().text() + QLatin1Char('\n') + sql);
    return true;
}

QSqlQuery* TStandInWriter::Prepared(const QString& table, const QStringList& columns)
{
    // One placeholder per column, so table tversion with column cVersion gives INSERT INTO
    // "tversion" (cVersion) VALUES (?); the table is quoted because names such as Verkauf.tAuftrag
    // contain a dot.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    QSqlQuery q(m_Db);
    if (!q.prepare(sql)) {
        Fail(q.lastError().text() + QLatin1Char('\n') + sql);
        return nullptr;
    }
    // m_Prepared owns the query; the returned pointer is what m_Statements and m_Slots keep.
    m_Prepared.push_back(q);
    return &m_Prepared.back();
}

bool TStandInWriter::Run(QSqlQuery* q, const QString& table, const QVariantList& values)
{
    // A null statement means preparing failed and m_LastError already holds why, so nothing is
    // overwritten.
    if (!q)
        return false;
    // Values bind by position, so their order must match the column list the statement was
    // prepared with.
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec())
        return Fail(QStringLiteral("%1: %2").arg(table, q->lastError().text()));
    return true;
}

bool TStandInWriter::Insert(const QString& table, const QStringList& columns, const QVariantList& values)
{
    Q_ASSERT(columns.size() == values.size());
    // Statements are cached per table and exact column list, as in "tversion|cVersion"; the same
    // table with other columns or another column order gets its own statement.
    QString key = table;
    key += QLatin1Char('|');
    key += columns.join(QLatin1Char(','));
    QSqlQuery* q = m_Statements.value(key, nullptr);
    if (!q) {
        q = Prepared(table, columns);
        // A failed prepare is not cached, so the next call with that key tries again.
        if (!q)
            return false;
        m_Statements.insert(key, q);
    }
    return Run(q, table, values);
}

bool TStandInWriter::Insert(TSlot slot, const QString& table, const QStringList& columns, const QVariantList& values)
{
    Q_ASSERT(columns.size() == values.size());
    // The slot is filled on first use; after that its statement is reused, and the table and
    // columns passed only appear in the error text, so each slot must always be used with one
    // table and one column list.
    QSqlQuery*& q = m_Slots[slot];
    if (!q) {
        q = Prepared(table, columns);
        if (!q)
            return false;
    }
    return Run(q, table, values);
}

// Reads the highest key plus one only on the first call per table and column, then counts up in
// memory: keys up to 41 give 42, then 43. Rows added by other means after that first call are not
// seen, and a failed read starts at 1.
qint64 TStandInWriter::NextKey(const QString& table, const QString& keyColumn)
{
    const QString id = table + QLatin1Char('|') + keyColumn;
    auto it = m_NextKeys.find(id);
    if (it == m_NextKeys.end()) {
        QSqlQuery q(m_Db);
        qint64 next = 1;
        if (q.exec(QStringLiteral("SELECT IFNULL(max(%1), 0) + 1 FROM \"%2\"").arg(keyColumn, table)) && q.next())
            next = q.value(0).toLongLong();
        it = m_NextKeys.insert(id, next);
    }
    // Returns the current key and moves the counter on, so a key drawn for a failed insert is
    // never handed out again.
    return it.value()++;
}

bool TStandInWriter::SetVersion(const QString& version)
{
    // tversion keeps a single row, since every row is deleted before the new version is inserted.
    return Exec(QStringLiteral("DELETE FROM tversion"))
        && Insert(QStringLiteral("tversion"), {QStringLiteral("cVersion")}, {Text(version)});
}

// Writes the company, its history rows, its VAT ids and, when EBayAccount is set, an ebay_user
// row. On any failed insert it returns at once with Company left unset, and rows already inserted
// stay.
TStandInCompanyKeys TStandInWriter::AddCompany(const TStandInCompany& c)
{
    TStandInCompanyKeys keys;
    const int company = int(NextKey(QStringLiteral("tFirma"), QStringLiteral("kFirma")));
    static const QStringList firma = {
        QStringLiteral("kFirma"), QStringLiteral("cName"),   QStringLiteral("cWWW"),     QStringLiteral("cEMail"),
        QStringLiteral("cSTrasse"), QStringLiteral("cPLZ"),  QStringLiteral("cOrt"),     QStringLiteral("cLandISO"),
        QStringLiteral("cUSTID"), QStringLiteral("cAktiv"), QStringLiteral("cUnternehmer")};
    if (!Insert(QStringLiteral("tFirma"), firma,
                {company, Text(c.Name), Text(c.WWW), Text(c.EMail), Text(c.Street), Text(c.PostCode), Text(c.City),
                 Text(c.CountryISO), Text(c.VatId), Text(c.Active ? QStringLiteral("Y") : QStringLiteral("N")),
                 Text(QString())}))
        return keys;
    // At least one history row is written even for a HistoryCount of 0 or less, which keeps
    // History.last() below valid; with 3 there are three identical rows and the last counts as
    // current.
    for (int i = 0; i < qMax(1, c.HistoryCount); ++i) {
        const int history = int(NextKey(QStringLiteral("tFirmaHistory"), QStringLiteral("kFirmaHistory")));
        static const QStringList cols = {QStringLiteral("kFirmaHistory"), QStringLiteral("kFirma"),
                                         QStringLiteral("cName"), QStringLiteral("cLandISO"), QStringLiteral("cUSTID")};
        if (!Insert(QStringLiteral("tFirmaHistory"), cols,
                    {history, company, Text(c.Name), Text(c.CountryISO), Text(c.VatId)}))
            return keys;
        keys.History << history;
    }
    // The VatIds list wins; the single VatId with the company's country is used only when that
    // list is empty, and nothing is written when both are empty.
    QList<QPair<QString, QString>> vatIds = c.VatIds;
    if (vatIds.isEmpty() && !c.VatId.isEmpty())
        vatIds << qMakePair(c.CountryISO, c.VatId);
    for (const auto& v : vatIds) {
        static const QStringList cols = {QStringLiteral("kFirma"), QStringLiteral("cLandISO"), QStringLiteral("cUStId")};
        if (!Insert(QStringLiteral("tFirmaUStIdNr"), cols, {company, Text(v.first), Text(v.second)}))
            return keys;
    }
    if (!c.EBayAccount.isEmpty()) {
        static const QStringList cols = {QStringLiteral("kFirma"), QStringLiteral("Name"), QStringLiteral("cEmail")};
        if (!Insert(QStringLiteral("ebay_user"), cols, {company, Text(c.EBayAccount), Text(c.EMail)}))
            return keys;
    }
    // AddInvoice falls back to this last history key when an invoice names no company history.
    m_LastHistory.insert(company, keys.History.last());
    keys.Company = company;
    return keys;
}

// Type 0 is the delivery address and 1 the billing address, the nTyp values the migration reads
// back; the slot is picked by key column, so order and invoice addresses each keep one statement.
bool TStandInWriter::InsertAddress(const QString& table, const QString& keyColumn, int key, int type,
                                   const TStandInAddress& a)
{
    QStringList cols = {keyColumn};
    cols += kAddressColumns;
    const TSlot slot = keyColumn == QLatin1String("kAuftrag") ? SlotOrderAddress : SlotInvoiceAddress;
    return Insert(slot, table, cols,
                  {key, type, Text(a.Company), Text(a.Salutation), Text(a.Title), Text(a.FirstName), Text(a.LastName),
                   Text(a.Street), Text(a.PostCode), Text(a.City), Text(a.Country), Text(a.ISO), Text(a.Phone),
                   Text(a.Fax), Text(a.Mail), Text(a.Extra), Text(a.Extra)});
}

// Writes the customer, its main address, an optional delivery address and its bank accounts, and
// caches number and addresses for AddInvoice and AddCreditNote; it returns 0 on any failed insert.
int TStandInWriter::AddCustomer(const TStandInCustomer& c)
{
    const int customer = int(NextKey(QStringLiteral("tkunde"), QStringLiteral("kKunde")));
    static const QStringList kunde = {QStringLiteral("kKunde"),        QStringLiteral("cKundenNr"),
                                      QStringLiteral("nDebitorennr"),  QStringLiteral("kKundenGruppe"),
                                      QStringLiteral("nZahlungsziel"), QStringLiteral("dErstellt"),
                                      QStringLiteral("cSperre"),       QStringLiteral("kSprache")};
    if (!Insert(QStringLiteral("tkunde"), kunde,
                {customer, Text(c.CustomerNo), c.DebtorNo, c.CustomerGroup, c.PaymentTerm, Date(c.Created),
                 Text(QStringLiteral("N")), 1}))
        return 0;
    static const QStringList adresse = {
        QStringLiteral("kAdresse"), QStringLiteral("kKunde"),   QStringLiteral("nStandard"), QStringLiteral("nTyp"),
        QStringLiteral("cFirma"),   QStringLiteral("cAnrede"),  QStringLiteral("cTitel"),    QStringLiteral("cVorname"),
        QStringLiteral("cName"),    QStringLiteral("cStrasse"), QStringLiteral("cPLZ"),      QStringLiteral("cOrt"),
        QStringLiteral("cLand"),    QStringLiteral("cISO"),     QStringLiteral("cTel"),      QStringLiteral("cFax"),
        QStringLiteral("cMail"),    QStringLiteral("cUSTID"),   QStringLiteral("cZusatz"),   QStringLiteral("cAdressZusatz")};
    // Both addresses are written with nStandard 1; the type tells them apart, 1 for the main
    // address and 0 for delivery.
    auto addAddress = [&](int type, const TStandInAddress& a) {
        const qint64 key = NextKey(QStringLiteral("tAdresse"), QStringLiteral("kAdresse"));
        return Insert(QStringLiteral("tAdresse"), adresse,
                      {key, customer, 1, type, Text(a.Company), Text(a.Salutation), Text(a.Title), Text(a.FirstName),
                       Text(a.LastName), Text(a.Street), Text(a.PostCode), Text(a.City), Text(a.Country), Text(a.ISO),
                       Text(a.Phone), Text(a.Fax), Text(a.Mail), Text(a.VatId), Text(a.Extra), Text(a.Extra)});
    };
    if (!addAddress(1, c.Address))
        return 0;
    if (c.DeliveryAddress && !addAddress(0, *c.DeliveryAddress))
        return 0;
    static const QStringList konto = {QStringLiteral("kKontoDaten"), QStringLiteral("kKunde"),
                                      QStringLiteral("cBankName"),   QStringLiteral("cBLZ"),
                                      QStringLiteral("cKontoNr"),    QStringLiteral("cInhaber"),
                                      QStringLiteral("cIBAN"),       QStringLiteral("cBIC"),
                                      QStringLiteral("nStandard")};
    // Only the first bank account is marked as standard.
    for (int i = 0; i < c.BankAccounts.size(); ++i) {
        const TStandInBankAccount& b = c.BankAccounts.at(i);
        const qint64 key = NextKey(QStringLiteral("tkontodaten"), QStringLiteral("kKontoDaten"));
        if (!Insert(QStringLiteral("tkontodaten"), konto,
                    {key, customer, Text(b.BankName), Text(b.BLZ), Text(b.AccountNo), Text(b.Holder), Text(b.IBAN),
                     Text(b.BIC), i == 0 ? 1 : 0}))
            return 0;
    }
    TCustomerCache cache;
    cache.CustomerNo = c.CustomerNo;
    cache.Address = c.Address;
    // Without a delivery address the main address serves as delivery, which AddInvoice uses when
    // the invoice names neither address.
    cache.Delivery = c.DeliveryAddress ? *c.DeliveryAddress : c.Address;
    m_Customers.insert(customer, cache);
    return customer;
}

// Returns the field type for a data type, looked up once and cached: the lowest existing kFeldTyp
// with that nDatenTyp, or else a new row named from names for 0 to 3 and "Typ" beyond. A failed
// insert returns 0, and that 0 is not cached.
int TStandInWriter::FieldType(int dataType)
{
    auto it = m_FieldTypes.find(dataType);
    if (it != m_FieldTypes.end())
        return it.value();
    QSqlQuery q(m_Db);
    q.prepare(QStringLiteral("SELECT kFeldTyp FROM tFeldTyp WHERE nDatenTyp = ? ORDER BY kFeldTyp LIMIT 1"));
    q.addBindValue(dataType);
    int key = 0;
    if (q.exec() && q.next()) {
        key = q.value(0).toInt();
    } else {
        static const char* const names[] = {"Ganzzahl", "Dezimalzahl", "Text", "Datum"};
        key = int(NextKey(QStringLiteral("tFeldTyp"), QStringLiteral("kFeldTyp")));
        const QString name = dataType >= 0 && dataType < 4 ? QString::fromLatin1(names[dataType]) : QStringLiteral("Typ");
        if (!Insert(QStringLiteral("tFeldTyp"),
                    {QStringLiteral("kFeldTyp"), QStringLiteral("nDatenTyp"), QStringLiteral("cName")},
                    {key, dataType, Text(name)}))
            return 0;
    }
    m_FieldTypes.insert(dataType, key);
    return key;
}

// Attribute keys are cached by lower-cased name, so "Note" and "NOTE" share an entry, while the
// table lookup uses the name as given. The data type only matters when a new attribute is created;
// an existing one keeps its field type. Returns 0 on failure, uncached.
int TStandInWriter::AttributeKey(const QString& name, int dataType)
{
    const QString id = name.toLower();
    auto it = m_Attributes.find(id);
    if (it != m_Attributes.end())
        return it.value();
    QSqlQuery q(m_Db);
    q.prepare(QStringLiteral("SELECT kAttribut FROM tAttributSprache WHERE kSprache = 0 AND cName = ? LIMIT 1"));
    q.addBindValue(name);
    int key = 0;
    if (q.exec() && q.next()) {
        key = q.value(0).toInt();
    } else {
        const int fieldType = FieldType(dataType);
        if (fieldType == 0)
            return 0;
        key = int(NextKey(QStringLiteral("tAttribut"), QStringLiteral("kAttribut")));
        if (!Insert(QStringLiteral("tAttribut"),
                    {QStringLiteral("kAttribut"), QStringLiteral("kFeldTyp"), QStringLiteral("cName"),
                     QStringLiteral("nBezugstyp")},
                    {key, fieldType, Text(name), 1})
            || !Insert(QStringLiteral("tAttributSprache"),
                       {QStringLiteral("kAttribut"), QStringLiteral("kSprache"), QStringLiteral("cName")},
                       {key, 0, Text(name)}))
            return 0;
    }
    m_Attributes.insert(id, key);
    return key;
}

// Writes one sale twice, as order and as invoice in the newer tables, with positions, totals,
// addresses and, where the input has them, delivery note, stock issue, shipment, payment, bank
// data and attributes. The cache entry at the end is what AddCreditNote and MakeOlderGeneration
// read. On any failed insert it returns empty keys, and rows already inserted stay.
TStandInInvoiceKeys TStandInWriter::AddInvoice(const TStandInInvoice& inv)
{
    TStandInInvoiceKeys keys;
    // Customer data and addresses.
    TCustomerCache customer;
    // A customer key of 0 or less leaves the customer cache empty, so the addresses then come from
    // the invoice alone.
    if (inv.Customer > 0) {
        auto it = m_Customers.find(inv.Customer);
        if (it == m_Customers.end()) {
            // A customer written by another writer: read what the invoice needs.
            QSqlQuery q(m_Db);
            // The LEFT JOIN still returns a row for a customer without a standard billing address;
            // its address fields then read as empty texts.
            q.prepare(QStringLiteral(
                "SELECT k.cKundenNr, a.cFirma, a.cAnrede, a.cTitel, a.cVorname, a.cName, a.cStrasse, a.cPLZ, a.cOrt, "
                "a.cLand, a.cISO, a.cTel, a.cFax, a.cMail, a.cZusatz, a.cUSTID FROM tkunde AS k "
                "LEFT JOIN tAdresse AS a ON a.kKunde = k.kKunde AND a.nStandard = 1 AND a.nTyp = 1 "
                "WHERE k.kKunde = ?"));
            q.addBindValue(inv.Customer);
            // An unknown customer ends the call with empty keys and an error naming the key.
            if (!q.exec() || !q.next()) {
                Fail(QStringLiteral("Unknown customer %1").arg(inv.Customer));
                return keys;
            }
            customer.CustomerNo = q.value(0).toString();
            TStandInAddress& a = customer.Address;
            a.Company = q.value(1).toString();
            a.Salutation = q.value(2).toString();
            a.Title = q.value(3).toString();
            a.FirstName = q.value(4).toString();
            a.LastName = q.value(5).toString();
            a.Street = q.value(6).toString();
            a.PostCode = q.value(7).toString();
            a.City = q.value(8).toString();
            a.Country = q.value(9).toString();
            a.ISO = q.value(10).toString();
            a.Phone = q.value(11).toString();
            a.Fax = q.value(12).toString();
            a.Mail = q.value(13).toString();
            a.Extra = q.value(14).toString();
            a.VatId = q.value(15).toString();
            // Such a customer has no separate delivery address here, so delivery repeats the
            // billing address.
            customer.Delivery = customer.Address;
            m_Customers.insert(inv.Customer, customer);
        } else {
            customer = it.value();
        }
    }
    // Billing is the invoice's own address, else the customer's; delivery is the invoice's
    // delivery address, else its billing address, else the customer's delivery address.
    const TStandInAddress billing = inv.InvoiceAddress ? *inv.InvoiceAddress : customer.Address;
    const TStandInAddress delivery = inv.DeliveryAddress ? *inv.DeliveryAddress
                                     : inv.InvoiceAddress ? *inv.InvoiceAddress
                                                          : customer.Delivery;
    const QString customerNo = inv.CustomerNo.isEmpty() ? customer.CustomerNo : inv.CustomerNo;
    // Company history is the invoice's own, else the last one recorded for the company, else the
    // highest in tFirmaHistory; a result of 0 is written as NULL.
    int history = inv.CompanyHistory;
    if (history == 0) {
        history = m_LastHistory.value(inv.Company, 0);
        if (history == 0) {
            QSqlQuery q(m_Db);
            q.prepare(QStringLiteral("SELECT max(kFirmaHistory) FROM tFirmaHistory WHERE kFirma = ?"));
            q.addBindValue(inv.Company);
            if (q.exec() && q.next())
                history = q.value(0).toInt();
            m_LastHistory.insert(inv.Company, history);
        }
    }

    // Order and invoice keys come from separate counters, so the two keys of one sale may differ.
    const int order = int(NextKey(QStringLiteral("Verkauf.tAuftrag"), QStringLiteral("kAuftrag")));
    const int invoice = int(NextKey(QStringLiteral("Rechnung.tRechnung"), QStringLiteral("kRechnung")));
    const QDateTime orderCreated = inv.OrderCreated.isValid() ? inv.OrderCreated : inv.Created;
    // The order number is the given one; without an invoice number it is "AU-" plus the order key,
    // otherwise "AU" followed by the invoice number from its third character, so "RE1001" gives
    // "AU1001".
    const QString orderNo = !inv.OrderNo.isEmpty() ? inv.OrderNo
                            : inv.InvoiceNo.isEmpty() ? QStringLiteral("AU-%1").arg(order)
                                                      : QStringLiteral("AU") + inv.InvoiceNo.mid(2);
    const bool paid = inv.PaidAt.isValid();

    // Keys of the positions first, so part-list heads can be named.
    const int n = int(inv.Positions.size());
    // All position keys are drawn before any row is written, so a position can name its part-list
    // head's key even when the head comes later in the list.
    for (int i = 0; i < n; ++i) {
        keys.OrderPositions << int(NextKey(QStringLiteral("Verkauf.tAuftragPosition"), QStringLiteral("kAuftragPosition")));
        keys.Positions << int(NextKey(QStringLiteral("Rechnung.tRechnungPosition"), QStringLiteral("kRechnungPosition")));
    }
    // Totals are sums of per-position cents: 2 × 11.90 and 1 × 5.00 give 2380 + 500 = 2880, so
    // 28.80. GrossTotal or NetTotal overrides the invoice's figures, while the order totals
    // written further down keep these sums.
    qint64 grossCents = 0;
    qint64 netCents = 0;
    for (const TStandInPosition& p : inv.Positions) {
        grossCents += Cents(p.Quantity * p.GrossPrice);
        netCents += Cents(p.Quantity * NetOf(p));
    }
    const double grossTotal = inv.GrossTotal ? *inv.GrossTotal : FromCents(grossCents);
    const double netTotal = inv.NetTotal ? *inv.NetTotal : FromCents(netCents);

    static const QStringList auftrag = {
        QStringLiteral("kAuftrag"),          QStringLiteral("cAuftragsNr"),
        QStringLiteral("kKunde"),            QStringLiteral("kFirmaHistory"),
        QStringLiteral("kPlattform"),        QStringLiteral("nType"),
        QStringLiteral("fFaktor"),           QStringLiteral("cWaehrung"),
        QStringLiteral("nSteuereinstellung"), QStringLiteral("dErstellt"),
        QStringLiteral("dVoraussichtlichesLieferdatum"), QStringLiteral("dAuslieferdatum"),
        QStringLiteral("cVersandlandISO"),   QStringLiteral("cVersandlandWaehrung"),
        QStringLiteral("fVersandlandWaehrungFaktor"), QStringLiteral("cKundeUstId"),
        QStringLiteral("cUstId"),            QStringLiteral("kZahlungsArt"),
        QStringLiteral("kVersandArt"),       QStringLiteral("cExterneAuftragsnummer"),
        QStringLiteral("nZahlungszielTage"), QStringLiteral("nStorno")};
    if (!Insert(SlotOrder, QStringLiteral("Verkauf.tAuftrag"), auftrag,
                {order, Text(orderNo), KeyOrNull(inv.Customer), KeyOrNull(history), inv.Platform, 1,
                 inv.CurrencyFactor, Text(inv.Currency), inv.TaxSetting, Date(orderCreated), Date(inv.ExpectedDelivery),
                 Date(inv.ShippedAt), Text(inv.ShipFrom), Text(inv.ShipCountryCurrency), inv.ShipCountryFactor,
                 Text(inv.CustomerVatId), Text(inv.SellerVatId), KeyOrNull(inv.Payment), KeyOrNull(inv.Shipping),
                 Text(inv.ExternalOrderNo), inv.PaymentTermDays, 0})
        || !InsertAddress(QStringLiteral("Verkauf.tAuftragAdresse"), QStringLiteral("kAuftrag"), order, 0, delivery)
        || !InsertAddress(QStringLiteral("Verkauf.tAuftragAdresse"), QStringLiteral("kAuftrag"), order, 1, billing))
        return {};

    static const QStringList auftragPos = {
        QStringLiteral("kAuftragPosition"), QStringLiteral("kAuftrag"), QStringLiteral("kArtikel"),
        QStringLiteral("cArtNr"),           QStringLiteral("cName"),    QStringLiteral("nSort"),
        QStringLiteral("nType"),            QStringLiteral("fAnzahl"),  QStringLiteral("fVKNetto"),
        QStringLiteral("fMwSt"),            QStringLiteral("kSteuerklasse"), QStringLiteral("fEKNetto"),
        QStringLiteral("kAuftragStueckliste"), QStringLiteral("fRabatt")};
    static const QStringList rechnungPos = {
        QStringLiteral("kRechnungPosition"), QStringLiteral("kRechnung"),  QStringLiteral("kAuftrag"),
        QStringLiteral("kAuftragPosition"),  QStringLiteral("kArtikel"),   QStringLiteral("cArtNr"),
        QStringLiteral("cName"),             QStringLiteral("nSort"),      QStringLiteral("nType"),
        QStringLiteral("fAnzahl"),           QStringLiteral("fVKNetto"),   QStringLiteral("fMwSt"),
        QStringLiteral("kSteuerklasse"),     QStringLiteral("fEKNetto"),   QStringLiteral("kStuecklisteRechnungPos"),
        QStringLiteral("fRabatt")};
    static const QStringList eckdatenPos = {QStringLiteral("kRechnungPosition"), QStringLiteral("fVKBruttoGesamt"),
                                            QStringLiteral("fVKNettoGesamt")};
    int deliveryNote = 0;
    for (int i = 0; i < n; ++i) {
        const TStandInPosition& p = inv.Positions.at(i);
        // PartListHead is an index into Positions; a head points to itself and so names its own
        // key, and any index outside 0 to n-1, such as -1, writes 0.
        const bool inPartList = p.PartListHead >= 0 && p.PartListHead < n;
        // A negative Type or TaxClass is stored as NULL.
        const QVariant type = p.Type < 0 ? QVariant() : QVariant(p.Type);
        const QVariant taxClass = p.TaxClass < 0 ? QVariant() : QVariant(p.TaxClass);
        const double net = NetOf(p);
        // Each position goes into order positions, invoice positions and position totals; nSort
        // counts from 1, the discount column is always 0, and the invoice position keeps the order
        // position's key.
        if (!Insert(SlotOrderPos, QStringLiteral("Verkauf.tAuftragPosition"), auftragPos,
                    {keys.OrderPositions.at(i), order, p.ArticleKey, Text(p.ArticleNo), Text(p.Name), i + 1, type,
                     p.Quantity, net, p.VatRate, taxClass, p.PurchasePrice,
                     inPartList ? keys.OrderPositions.at(p.PartListHead) : 0, 0.0})
            || !Insert(SlotInvoicePos, QStringLiteral("Rechnung.tRechnungPosition"), rechnungPos,
                       {keys.Positions.at(i), invoice, order, keys.OrderPositions.at(i), p.ArticleKey,
                        Text(p.ArticleNo), Text(p.Name), i + 1, type, p.Quantity, net, p.VatRate, taxClass,
                        p.PurchasePrice, inPartList ? keys.Positions.at(p.PartListHead) : 0, 0.0})
            || !Insert(SlotInvoicePosTotals, QStringLiteral("Rechnung.tRechnungPositionEckdaten"), eckdatenPos,
                       {keys.Positions.at(i), FromCents(Cents(p.Quantity * p.GrossPrice)),
                        FromCents(Cents(p.Quantity * net))}))
            return {};
        // Only shipped sales get a delivery note, created once for the first position with a
        // storage place and numbered "LS-" plus its key; each such position then gets a
        // delivery-note line keyed to its order position and a stock issue.
        if (p.StoragePlace > 0 && inv.ShippedAt.isValid()) {
            if (deliveryNote == 0) {
                deliveryNote = int(NextKey(QStringLiteral("tLieferschein"), QStringLiteral("kLieferschein")));
                if (!Insert(QStringLiteral("tLieferschein"),
                            {QStringLiteral("kLieferschein"), QStringLiteral("kBestellung"),
                             QStringLiteral("cLieferscheinNr"), QStringLiteral("dErstellt")},
                            {deliveryNote, order, Text(QStringLiteral("LS-%1").arg(deliveryNote)),
                             Date(inv.ShippedAt)}))
                    return {};
            }
            const qint64 lsPos = NextKey(QStringLiteral("tLieferscheinPos"), QStringLiteral("kLieferscheinPos"));
            const qint64 issue = NextKey(QStringLiteral("tWarenLagerAusgang"), QStringLiteral("kWarenLagerAusgang"));
            if (!Insert(QStringLiteral("tLieferscheinPos"),
                        {QStringLiteral("kLieferscheinPos"), QStringLiteral("kLieferschein"),
                         QStringLiteral("kBestellPos"), QStringLiteral("fAnzahl")},
                        {lsPos, deliveryNote, keys.OrderPositions.at(i), p.Quantity})
                || !Insert(QStringLiteral("tWarenLagerAusgang"),
                           {QStringLiteral("kWarenLagerAusgang"), QStringLiteral("kLieferscheinPos"),
                            QStringLiteral("kWarenLagerPlatz"), QStringLiteral("kArtikel"), QStringLiteral("fAnzahl"),
                            QStringLiteral("dErstellt")},
                           {issue, lsPos, p.StoragePlace, p.ArticleKey, p.Quantity, Date(inv.ShippedAt)}))
                return {};
        }
    }

    static const QStringList rechnung = {
        QStringLiteral("kRechnung"),     QStringLiteral("kFirmaHistory"),  QStringLiteral("kKunde"),
        QStringLiteral("cKundennr"),     QStringLiteral("kPlattform"),     QStringLiteral("kShop"),
        QStringLiteral("dErstellt"),     QStringLiteral("dValutadatum"),   QStringLiteral("nZahlungszielTage"),
        QStringLiteral("kZahlungsArt"),  QStringLiteral("cZahlungsart"),   QStringLiteral("kVersandArt"),
        QStringLiteral("cWaehrung"),     QStringLiteral("fWaehrungsfaktor"), QStringLiteral("cExterneAuftragsnummer"),
        QStringLiteral("cKundeUstId"),   QStringLiteral("cUstId"),         QStringLiteral("cVersandlandISO"),
        QStringLiteral("cRechnungsNr"),  QStringLiteral("nIstEntwurf"),    QStringLiteral("nStorno"),
        QStringLiteral("nIstExterneRechnung"), QStringLiteral("kSprache")};
    static const QStringList eckdaten = {QStringLiteral("kRechnung"),      QStringLiteral("nZahlungStatus"),
                                         QStringLiteral("fVkBruttoGesamt"), QStringLiteral("fVkNettoGesamt"),
                                         QStringLiteral("fWert"),           QStringLiteral("fOffenerWert"),
                                         QStringLiteral("dBezahlt")};
    // Payment status 2 marks a paid invoice, whose open value is 0, while an unpaid one has status
    // 0 and the whole gross total open.
    if (!Insert(SlotInvoice, QStringLiteral("Rechnung.tRechnung"), rechnung,
                {invoice, KeyOrNull(history), KeyOrNull(inv.Customer), Text(customerNo), inv.Platform, 0,
                 Date(inv.Created), Date(inv.PaidAt), inv.PaymentTermDays, KeyOrNull(inv.Payment),
                 Text(inv.PaymentName), KeyOrNull(inv.Shipping), Text(inv.Currency), inv.CurrencyFactor,
                 Text(inv.ExternalOrderNo), Text(inv.CustomerVatId), Text(inv.SellerVatId), Text(inv.ShipFrom),
                 Text(inv.InvoiceNo), inv.Draft ? 1 : 0, 0, 0, 1})
        || !InsertAddress(QStringLiteral("Rechnung.tRechnungAdresse"), QStringLiteral("kRechnung"), invoice, 0, delivery)
        || !InsertAddress(QStringLiteral("Rechnung.tRechnungAdresse"), QStringLiteral("kRechnung"), invoice, 1, billing)
        || !Insert(SlotInvoiceTotals, QStringLiteral("Rechnung.tRechnungEckdaten"), eckdaten,
                   {invoice, paid ? 2 : 0, grossTotal, netTotal, grossTotal, paid ? 0.0 : grossTotal,
                    Date(inv.PaidAt)})
        || !Insert(QStringLiteral("Verkauf.tAuftragEckdaten"),
                   {QStringLiteral("kAuftrag"), QStringLiteral("dLetzterVersand"), QStringLiteral("fWertBrutto"),
                    QStringLiteral("fWertNetto"), QStringLiteral("fZahlung"), QStringLiteral("nZahlungStatus")},
                   {order, Date(inv.ShippedAt), FromCents(grossCents), FromCents(netCents),
                    paid ? grossTotal : 0.0, paid ? 2 : 0}))
        return {};

    // Shipment info is written only for shipped sales; the ident code is a fixed prefix followed
    // by the order key padded with zeros to ten digits, so order 42 ends in 0000000042.
    if (inv.ShippedAt.isValid()
        && !Insert(QStringLiteral("tVersandInfo"),
                   {QStringLiteral("kVersandInfo"), QStringLiteral("kBestellung"), QStringLiteral("dVersanddatum"),
                    QStringLiteral("cIdentCode")},
                   {NextKey(QStringLiteral("tVersandInfo"), QStringLiteral("kVersandInfo")), order,
                    Date(inv.ShippedAt), Text(QStringLiteral("00340434%1").arg(order, 10, 10, QLatin1Char('0')))}))
        return {};
    // A paid invoice gets one payment row for its whole gross total, an override included.
    if (paid
        && !Insert(QStringLiteral("tZahlung"),
                   {QStringLiteral("kZahlung"), QStringLiteral("kBestellung"), QStringLiteral("kRechnung"),
                    QStringLiteral("kZahlungsart"), QStringLiteral("cName"), QStringLiteral("dDatum"),
                    QStringLiteral("fBetrag")},
                   {NextKey(QStringLiteral("tZahlung"), QStringLiteral("kZahlung")), order, invoice,
                    KeyOrNull(inv.Payment), Text(inv.PaymentName), Date(inv.PaidAt), grossTotal}))
        return {};
    // Bank data given for the payment is stored against the order key.
    if (inv.PaymentBankData) {
        const TStandInBankAccount& b = *inv.PaymentBankData;
        if (!Insert(QStringLiteral("tinetzahlungsinfo"),
                    {QStringLiteral("kInetZahlungsInfo"), QStringLiteral("kBestellung"), QStringLiteral("cBankName"),
                     QStringLiteral("cBLZ"), QStringLiteral("cKontoNr"), QStringLiteral("cInhaber"),
                     QStringLiteral("cIBAN"), QStringLiteral("cBIC")},
                    {NextKey(QStringLiteral("tinetzahlungsinfo"), QStringLiteral("kInetZahlungsInfo")), order,
                     Text(b.BankName), Text(b.BLZ), Text(b.AccountNo), Text(b.Holder), Text(b.IBAN), Text(b.BIC)}))
            return {};
    }
    // Each attribute value lands in the one column that fits its data type, and the other three
    // stay NULL: a QString goes to cWertVarchar, an int to nWertInt. A failed attribute lookup
    // ends the call.
    for (const TStandInOrderAttribute& a : inv.Attributes) {
        const int dataType = DataTypeOf(a.Value);
        const int attribute = AttributeKey(a.Name, dataType);
        if (attribute == 0)
            return {};
        const qint64 key = NextKey(QStringLiteral("Verkauf.tAuftragAttribut"), QStringLiteral("kAuftragAttribut"));
        QVariant intValue, decValue, textValue, dateValue;
        switch (dataType) {
        case 0: intValue = a.Value.toLongLong(); break;
        case 1: decValue = a.Value.toDouble(); break;
        case 3: dateValue = Date(a.Value.toDateTime()); break;
        default: textValue = Text(a.Value.toString()); break;
        }
        if (!Insert(QStringLiteral("Verkauf.tAuftragAttribut"),
                    {QStringLiteral("kAuftragAttribut"), QStringLiteral("kAuftrag"), QStringLiteral("kAttribut")},
                    {key, order, attribute})
            || !Insert(QStringLiteral("Verkauf.tAuftragAttributSprache"),
                       {QStringLiteral("kAuftragAttribut"), QStringLiteral("kSprache"), QStringLiteral("nWertInt"),
                        QStringLiteral("fWertDecimal"), QStringLiteral("cWertVarchar"),
                        QStringLiteral("dWertDateTime")},
                       {key, 0, intValue, decValue, textValue, dateValue}))
            return {};
    }

    // Cached for AddCreditNote, which refers to positions by index, and for MakeOlderGeneration,
    // which skips drafts; GrossCents follows the invoice's total, an override included.
    TInvoiceCache cache;
    cache.Order = order;
    cache.Draft = inv.Draft;
    cache.Company = inv.Company;
    cache.Customer = inv.Customer;
    cache.Platform = inv.Platform;
    cache.Currency = inv.Currency;
    cache.CurrencyFactor = inv.CurrencyFactor;
    cache.InvoiceAddress = billing;
    cache.CustomerNo = customerNo;
    cache.Positions = inv.Positions;
    cache.PositionKeys = keys.Positions;
    cache.OrderPositionKeys = keys.OrderPositions;
    cache.GrossCents = Cents(grossTotal);
    m_Invoices.insert(invoice, cache);
    keys.Invoice = invoice;
    keys.Order = order;
    return keys;
}

qint64 TStandInWriter::InvoiceGrossCents(int invoiceKey) const
{
    // An invoice not written by this writer yields the GrossCents of a default-constructed cache
    // entry.
    return m_Invoices.value(invoiceKey).GrossCents;
}

// Writes a credit note with its billing address, positions and header. With Invoice above 0 that
// invoice must have been written by this writer, and unset fields of the note fall back to it;
// with 0 the note stands alone. Returns the new key, or 0 on failure.
int TStandInWriter::AddCreditNote(const TStandInCreditNote& note)
{
    TInvoiceCache inv;
    if (note.Invoice > 0) {
        auto it = m_Invoices.find(note.Invoice);
        if (it == m_Invoices.end()) {
            Fail(QStringLiteral("Invoice %1 was not written by this writer").arg(note.Invoice));
            return 0;
        }
        inv = it.value();
    }
    // Company and customer count as set above 0 and platform from 0 up, so -1 takes the invoice's;
    // currency falls back to the invoice's and then EUR, the factor to the invoice's and then 1.0.
    const int company = note.Company > 0 ? note.Company : inv.Company;
    const int customer = note.Customer > 0 ? note.Customer : inv.Customer;
    const int platform = note.Platform >= 0 ? note.Platform : inv.Platform;
    const QString currency = !note.Currency.isEmpty() ? note.Currency
                             : !inv.Currency.isEmpty() ? inv.Currency
                                                       : QStringLiteral("EUR");
    const double factor = note.CurrencyFactor > 0 ? note.CurrencyFactor
                          : note.Invoice > 0     ? inv.CurrencyFactor
                                                 : 1.0;
    TStandInAddress address = inv.InvoiceAddress;
    QString customerNo = inv.CustomerNo;
    // A note without invoice takes address and number from the customer cache; a customer missing
    // there gives empty ones.
    if (note.Invoice == 0 && customer > 0) {
        const auto c = m_Customers.value(customer);
        address = c.Address;
        customerNo = c.CustomerNo;
    }

    const int credit = int(NextKey(QStringLiteral("tGutschrift"), QStringLiteral("kGutschrift")));
    // Every credit note gets its own billing-address row, drawn from the same counter as other
    // trechnungsadresse keys.
    const int billing = int(NextKey(QStringLiteral("trechnungsadresse"), QStringLiteral("kRechnungsAdresse")));
    static const QStringList ra = {
        QStringLiteral("kRechnungsAdresse"), QStringLiteral("kKunde"),  QStringLiteral("cKundenNr"),
        QStringLiteral("cFirma"),            QStringLiteral("cAnrede"), QStringLiteral("cTitel"),
        QStringLiteral("cVorname"),          QStringLiteral("cName"),   QStringLiteral("cStrasse"),
        QStringLiteral("cPLZ"),              QStringLiteral("cOrt"),    QStringLiteral("cLand"),
        QStringLiteral("cISO"),              QStringLiteral("cTel"),    QStringLiteral("cFax"),
        QStringLiteral("cMail"),             QStringLiteral("cZusatz"), QStringLiteral("cZHaenden"),
        QStringLiteral("cAdressZusatz")};
    if (!Insert(QStringLiteral("trechnungsadresse"), ra,
                {billing, KeyOrNull(customer), Text(customerNo), Text(address.Company), Text(address.Salutation),
                 Text(address.Title), Text(address.FirstName), Text(address.LastName), Text(address.Street),
                 Text(address.PostCode), Text(address.City), Text(address.Country), Text(address.ISO),
                 Text(address.Phone), Text(address.Fax), Text(address.Mail), Text(address.Extra), Text(QString()),
                 Text(address.Extra)}))
        return 0;

    // Rows to write: credited invoice positions (a part-list head brings its
    // components along) and free positions.
    struct TRow
    {
        // The position as written on the invoice, or the free position.
        TStandInPosition Pos;
        // Quantity credited, which may differ from the position's own.
        double Quantity;
        // Key of the credited invoice position, 0 for a free one, which KeyOrNull writes as NULL.
        int InvoicePosKey;
        // Key of the matching order position, 0 for a free one.
        int OrderPosKey;
        int Head;  // index into rows of the part-list head, -1 none
    };
    QList<TRow> rows;
    for (const TStandInCreditPosition& cp : note.Positions) {
        // A non-negative InvoicePosition is an index into the invoice's positions, and a negative
        // one writes the Free position instead; without a linked invoice the position list is
        // empty, so any index fails.
        if (cp.InvoicePosition >= 0) {
            if (cp.InvoicePosition >= inv.Positions.size()) {
                Fail(QStringLiteral("Credit note position %1 not on the invoice").arg(cp.InvoicePosition));
                return 0;
            }
            const TStandInPosition& src = inv.Positions.at(cp.InvoicePosition);
            // A negative quantity credits the whole invoice quantity.
            const double quantity = cp.Quantity < 0 ? src.Quantity : cp.Quantity;
            // A part-list head points to itself; its components follow it in rows, all naming the
            // head's row, and the head names its own.
            const bool head = src.PartListHead == cp.InvoicePosition;
            const int headRow = head ? int(rows.size()) : -1;
            rows.append({src, quantity, inv.PositionKeys.at(cp.InvoicePosition),
                         inv.OrderPositionKeys.at(cp.InvoicePosition), headRow});
            if (head) {
                for (int j = 0; j < inv.Positions.size(); ++j) {
                    const TStandInPosition& comp = inv.Positions.at(j);
                    if (j == cp.InvoicePosition || comp.PartListHead != cp.InvoicePosition)
                        continue;
                    // Components scale with the credited share of the head: a head of 2 with 6
                    // components, credited once, gives 6 × 1 / 2 = 3, and with a head quantity of
                    // 0 the component's full quantity is used.
                    const double qty = src.Quantity != 0 ? comp.Quantity * quantity / src.Quantity : comp.Quantity;
                    rows.append({comp, qty, inv.PositionKeys.at(j), inv.OrderPositionKeys.at(j), headRow});
                }
            }
        } else {
            rows.append({cp.Free, cp.Quantity, 0, 0, -1});
        }
    }
    // Keys are drawn for all rows first, so each row can name its head's key by row index.
    QList<qint64> rowKeys;
    for (int i = 0; i < rows.size(); ++i)
        rowKeys << NextKey(QStringLiteral("tGutschriftPos"), QStringLiteral("kGutschriftPos"));
    qint64 grossCents = 0;
    qint64 netCents = 0;
    static const QStringList gp = {
        QStringLiteral("kGutschriftPos"),    QStringLiteral("tGutschrift_kGutschrift"), QStringLiteral("kRechnungPosition"),
        QStringLiteral("kBestellPos"),       QStringLiteral("tArtikel_kArtikel"),       QStringLiteral("kGutschriftStueckliste"),
        QStringLiteral("cArtNr"),            QStringLiteral("cString"),                 QStringLiteral("nAnzahl"),
        QStringLiteral("fVKPreis"),          QStringLiteral("fVKNetto"),                QStringLiteral("fRabatt"),
        QStringLiteral("fMwSt"),             QStringLiteral("nSort"),                   QStringLiteral("nType")};
    for (int i = 0; i < rows.size(); ++i) {
        const TRow& r = rows.at(i);
        const double net = NetOf(r.Pos);
        grossCents += Cents(r.Quantity * r.Pos.GrossPrice);
        netCents += Cents(r.Quantity * net);
        // fVKPreis carries the gross price and fVKNetto the net price; nSort follows row order
        // from 1.
        if (!Insert(QStringLiteral("tGutschriftPos"), gp,
                    {rowKeys.at(i), credit, KeyOrNull(r.InvoicePosKey), KeyOrNull(r.OrderPosKey), r.Pos.ArticleKey,
                     r.Head >= 0 ? rowKeys.at(r.Head) : 0, Text(r.Pos.ArticleNo), Text(r.Pos.Name), r.Quantity,
                     r.Pos.GrossPrice, net, 0.0, r.Pos.VatRate, i + 1,
                     r.Pos.Type < 0 ? QVariant() : QVariant(r.Pos.Type)}))
            return 0;
    }
    // The header's VAT amount is gross cents minus net cents, so 2380 − 2000 = 380 gives 3.80; a
    // GrossTotal override only sets fPreis and leaves that amount as computed.
    const double gross = note.GrossTotal ? *note.GrossTotal : FromCents(grossCents);
    static const QStringList gu = {
        QStringLiteral("kGutschrift"), QStringLiteral("cGutschriftNr"), QStringLiteral("kRechnung"),
        QStringLiteral("kKunde"),      QStringLiteral("kFirma"),        QStringLiteral("kPlattform"),
        QStringLiteral("kRechnungsAdresse"), QStringLiteral("dErstellt"), QStringLiteral("fPreis"),
        QStringLiteral("fMwSt"),       QStringLiteral("cWaehrung"),     QStringLiteral("fFaktor"),
        QStringLiteral("cErloeskonto"), QStringLiteral("cText"),        QStringLiteral("nStorno"),
        QStringLiteral("kSprache")};
    if (!Insert(QStringLiteral("tGutschrift"), gu,
                {credit, Text(note.CreditNoteNo), KeyOrNull(note.Invoice), KeyOrNull(customer), KeyOrNull(company),
                 KeyOrNull(platform), billing, Date(note.Created), gross, FromCents(grossCents - netCents),
                 Text(currency), factor, Text(note.RevenueAccount), Text(QString()), 0, 1}))
        return 0;
    return credit;
}

// Records the cancellation, linking the credit note when its key is above 0, then sets nStorno on
// the invoice, which the migration copies into tRechnung; the order's own nStorno is left as
// written.
bool TStandInWriter::AddCancellation(int invoiceKey, const QDateTime& when, int creditNoteKey)
{
    return Insert(QStringLiteral("Rechnung.tRechnungStorno"),
                  {QStringLiteral("kRechnung"), QStringLiteral("dStorniert"), QStringLiteral("kStornoGutschrift"),
                   QStringLiteral("cKommentar")},
                  {invoiceKey, Date(when), KeyOrNull(creditNoteKey), Text(QString())})
        && Exec(QStringLiteral("UPDATE \"Rechnung.tRechnung\" SET nStorno = 1 WHERE kRechnung = ?"), {invoiceKey});
}

bool TStandInWriter::AddCashBookEntry(const QDateTime& when, double amount, const QString& text)
{
    // Cash book rows always go to kKasse 1 with nTyp 0.
    return Insert(QStringLiteral("POS_KassenBuch"),
                  {QStringLiteral("kKassenBuch"), QStringLiteral("kKasse"), QStringLiteral("dDatum"),
                   QStringLiteral("fBetrag"), QStringLiteral("cText"), QStringLiteral("nTyp")},
                  {NextKey(QStringLiteral("POS_KassenBuch"), QStringLiteral("kKassenBuch")), 1, Date(when), amount,
                   Text(text), 0});
}
