/*
 * Keeps two per-client configuration tables: platform exclusions and payment targets. It also
 * defines the four schema steps that create and extend those tables. The second step fills the
 * payment targets from the import settings file for clients 1 to 50. The cached datasets are
 * opened through the base class helpers, filtered by DBConfig->Client, and are given generated
 * modify statements. Lookups for exclusions, payment targets and due dates use a separate
 * connection from NewConnection and read rows directly. The translated text shows up in the type
 * lookup and the user warnings.
 */
#include "taxrules/ConfigDBERPOptions.h"

#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "taxrules/DBConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
using L = QLatin1String;

QString tr(const char* text)
{
    return QCoreApplication::translate("unclassconfigdbJTL", text);
}

// Keeps only the digit characters, so "30 days" gives "30", and text without digits gives an empty
// string.
QString DigitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}
}  // namespace

TConfigDBERPOptions::TConfigDBERPOptions(TDBConfig* config)
    : TCommonConfigDB(config)
{
    ModuleName = QStringLiteral("JTL");

    TAPaymentTargetType.Name = QStringLiteral("TAPaymentTargetType");
    // The numbers 0, 1 and 2 are the TYP values that GetDueDate switches on.
    TAPaymentTargetType.Add(0, tr("keine Übertragung"));
    TAPaymentTargetType.Add(1, tr("immer"));
    TAPaymentTargetType.Add(2, tr("Nur das Zahlungsziel aus der Rechnung"));

    PlatformExclude = std::make_unique<TCachedTable>(QStringLiteral("PlatFormEx"));
    PaymentTarget = std::make_unique<TCachedTable>(QStringLiteral("PaymentTarget"));
    // Each new row is assigned to the current client, and a new payment target starts with no
    // discount. The lambda captures this, so it relies on DBConfig being set when rows are added.
    const auto newRecord = [this](TCachedTable& t) {
        t.FieldByName(QStringLiteral("CLIENT")).SetValue(DBConfig->Client);
        if (t.Name() == QStringLiteral("PaymentTarget"))
            t.FieldByName(QStringLiteral("DISCOUNT")).SetValue(0);
    };
    PlatformExclude->OnNewRecord = newRecord;
    PaymentTarget->OnNewRecord = newRecord;

    m_platformSource = std::make_unique<TCachedTableModel>(PlatformExclude.get());
    m_paymentSource = std::make_unique<TCachedTableModel>(PaymentTarget.get());
    m_typeSource = std::make_unique<TLookupModel>(&TAPaymentTargetType);

    // The steps are built last because the step-2 action captures this and calls
    // ImportPaymentTargets.
    BuildSteps();
}

TConfigDBERPOptions::~TConfigDBERPOptions()
{
    // The models are released in the body, which runs before the datasets they wrap are destroyed.
    m_platformSource.reset();
    m_paymentSource.reset();
}

void TConfigDBERPOptions::BuildSteps()
{
    m_steps = {
        {1,
         {L("CREATE TABLE \"PLATFORMEXCLUDE\"( \"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"NPLATFORM\" integer, \"CID\" varchar(255), \"CNAME\" varchar(255), \"NINET\" integer, "
            "\"CWAEHRUNG\" varchar(5), \"EXCLUDE\" boolean)"),
          L("CREATE INDEX \"PLATFORMEXCLUDE_CLIENT\" ON \"PLATFORMEXCLUDE\"( \"CLIENT\" );"),
          L("CREATE INDEX \"PLATFORMEXCLUDE_NPLATFORM\" ON \"PLATFORMEXCLUDE\"( \"NPLATFORM\" );")},
         {}},
        {2,
         {L("CREATE TABLE \"PAYMENTTARGET\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"PID\" integer, \"PNAME\" varchar(255), \"TYP\" integer, \"PAYMENTTARGET\" integer)"),
          L("CREATE INDEX \"PAYMENTTARGET_CLIENT\" ON \"PAYMENTTARGET\"( \"CLIENT\" );"),
          L("CREATE INDEX \"PAYMENTTARGET_PID\" ON \"PAYMENTTARGET\"( \"PID\" );")},
         [this](QString& error) {
             // The first client whose import fails ends the step, and RunStep rolls back the rows
             // already inserted along with the table.
             for (int client = 1; client <= 50; ++client)
                 if (!ImportPaymentTargets(client, error))
                     return false;
             return true;
         }},
        {3,
         {L("ALTER TABLE \"PAYMENTTARGET\" ADD \"DISCOUNT\" REAL"), L("UPDATE \"PAYMENTTARGET\" Set \"DISCOUNT\" = 0")},
         {}},
        {4,
         {L("ALTER TABLE \"PAYMENTTARGET\" ADD \"TERMSOFPAYMENT\" VARCHAR(3)"),
          L("UPDATE \"PAYMENTTARGET\" Set \"TERMSOFPAYMENT\" = ''")},
         {}},
    };
}

void TConfigDBERPOptions::DeriveFields()
{
    // The guard matches EnsureFieldDefs, and the lookup field is added only when the fields were
    // actually loaded.
    if (PaymentTarget->HasPersistentFields() || PaymentTarget->Active())
        return;
    DBConfig->LoadTableFieldDefs(QStringLiteral("PAYMENTTARGET"), QStringLiteral("QUPaymentTarget"), *PaymentTarget);
    if (PaymentTarget->HasPersistentFields())
        PaymentTarget->AddLookupField(QStringLiteral("QUPaymentTargetLTYP"), QStringLiteral("LTYP"),
                                      QStringLiteral("TYP"), &TAPaymentTargetType);
}

bool TConfigDBERPOptions::PreparePlatformExclude()
{
    if (!AttachDataset(*PlatformExclude))
        return false;
    PlatformExclude->SQL = QStringList{QStringLiteral("Select * from PLATFORMEXCLUDE"),
                                       QStringLiteral("where (CLIENT = :CLIENT)"), QStringLiteral("ORDER BY NPLATFORM")};
    PlatformExclude->Params = {{QStringLiteral("CLIENT"), DBConfig->Client}};
    if (!PrepareModifySQL(QStringLiteral("PLATFORMEXCLUDE"), *PlatformExclude))
        return false;
    if (!PlatformExclude->Open()) {
        m_lastError = PlatformExclude->LastError();
        return false;
    }
    return true;
}

bool TConfigDBERPOptions::PreparePaymentTarget()
{
    DBConfig->Connect();
    // The platform exclusions are opened as part of preparing the payment targets, and a failure
    // there stops the payment-target setup.
    if (!PreparePlatformExclude())
        return false;
    // This runs before AttachDataset closes an open PaymentTarget. An open dataset therefore keeps
    // the fields it has.
    DeriveFields();
    if (!AttachDataset(*PaymentTarget))
        return false;
    PaymentTarget->SQL = QStringList{QStringLiteral("Select * from PAYMENTTARGET"),
                                     QStringLiteral("where (CLIENT = :CLIENT)"), QStringLiteral("ORDER BY PID")};
    PaymentTarget->Params = {{QStringLiteral("CLIENT"), DBConfig->Client}};
    return PrepareModifySQL(QStringLiteral("PAYMENTTARGET"), *PaymentTarget);
}

bool TConfigDBERPOptions::OpenPaymentTarget()
{
    if (!PreparePaymentTarget())
        return false;
    if (!PaymentTarget->Open()) {
        m_lastError = PaymentTarget->LastError();
        return false;
    }
    return true;
}

bool TConfigDBERPOptions::ClosePaymentTarget(bool post)
{
    // When post is false, the pending changes are not applied before the close.
    if (post && !ApplyDataset(*PaymentTarget))
        return false;
    PaymentTarget->Close();
    return true;
}

bool TConfigDBERPOptions::ApplyPlatformExclude()
{
    return SaveDatasets({PlatformExclude.get()});
}

bool TConfigDBERPOptions::ApplyTables()
{
    // Both datasets go through one SaveDatasets call, so they are written together or not at all.
    return SaveDatasets({PaymentTarget.get(), PlatformExclude.get()});
}

bool TConfigDBERPOptions::GetExcludedPlatforms(QString& list)
{
    list.clear();
    QString error;
    auto reader = DBConfig->NewConnection(&error);
    if (!reader) {
        // No database file yet: nothing is excluded.
        return !QFileInfo::exists(DBConfig->Path);
    }
    QStringList numbers;
    {
        QSqlQuery q(reader->Database());
        if (!reader->Select(q,
                            QStringLiteral("Select * from PLATFORMEXCLUDE\nwhere (CLIENT = :CLIENT)\nORDER BY NPLATFORM"),
                            {{QStringLiteral("CLIENT"), DBConfig->Client}}, &error)) {
            WriteLog(QStringLiteral("Config-DB PLATFORMEXCLUDE: ") + error);
            return false;
        }
        const int exclude = q.record().indexOf(QStringLiteral("EXCLUDE"));
        const int platform = q.record().indexOf(QStringLiteral("NPLATFORM"));
        // Rows (3, exclude 1), (5, exclude 0) and (7, exclude 1) give "3,7".
        while (q.next())
            if (q.value(exclude).toLongLong() != 0)
                numbers << QString::number(q.value(platform).toLongLong());
    }
    list = numbers.join(',');
    return true;
}

bool TConfigDBERPOptions::LookupPaymentTarget(const QString& paymentKey, int& type, int& days, double& discount,
                                       QString& terms)
{
    type = 0;
    days = 0;
    discount = 0;
    terms.clear();
    // Each early false return leaves the outputs at the zero values set above.
    if (paymentKey.isEmpty())
        return false;
    QString error;
    auto reader = DBConfig->NewConnection(&error);
    if (!reader)
        return false;
    QSqlQuery q(reader->Database());
    if (!reader->Select(q, QStringLiteral("Select * from PAYMENTTARGET where (CLIENT = :CLIENT) and (PID = :PID)"),
                        {{QStringLiteral("CLIENT"), DBConfig->Client}, {QStringLiteral("PID"), SqlText(paymentKey)}},
                        &error)) {
        WriteLog(QStringLiteral("Config-DB PAYMENTTARGET: ") + error);
        return false;
    }
    if (!q.next())
        return false;
    const QSqlRecord rec = q.record();
    type = q.value(rec.indexOf(QStringLiteral("TYP"))).toInt();
    days = q.value(rec.indexOf(QStringLiteral("PAYMENTTARGET"))).toInt();
    // The columns are found by name, so a file at version 2 returns a discount of 0 and empty
    // terms.
    const int discountColumn = rec.indexOf(QStringLiteral("DISCOUNT"));
    const int termsColumn = rec.indexOf(QStringLiteral("TERMSOFPAYMENT"));
    discount = discountColumn >= 0 ? q.value(discountColumn).toDouble() : 0.0;
    terms = termsColumn >= 0 ? q.value(termsColumn).toString() : QString();
    // A discount of 150 or -5 becomes 0, so only values from 0 to 100 pass through.
    if (discount > 100 || discount < 0)
        discount = 0;
    return true;
}

QDateTime TConfigDBERPOptions::GetDueDate(int termDays, bool directDebit, const QDateTime& documentDate,
                                   const QString& paymentKey, double& discount, QString& terms)
{
    discount = 0;
    terms.clear();
    int type = 0;
    int rowDays = 0;
    const bool found = LookupPaymentTarget(paymentKey, type, rowDays, discount, terms);
    if (found) {
        // An invalid QDateTime means there is no due date. Type 1 prefers the document's days and
        // falls back to the row's days: with termDays 0 and 14 stored days, the result is the
        // document date plus 14.
        switch (type) {
        case 1:
            if (termDays > 0)
                return documentDate.addDays(termDays);
            if (rowDays > 0)
                return documentDate.addDays(rowDays);
            return QDateTime();
        case 2:
            // With direct debit and termDays 0, the due date is the document date itself.
            if (termDays > 0 || directDebit)
                return documentDate.addDays(termDays);
            return QDateTime();
        default:
            // Any other type, including 0, returns no due date, and the discount and terms found
            // for the row are cleared.
            discount = 0;
            terms.clear();
            return QDateTime();
        }
    }
    // With no matching row, the same rule as type 2 applies, and discount and terms stay cleared
    // from the lookup.
    if (termDays > 0 || directDebit)
        return documentDate.addDays(termDays);
    return QDateTime();
}

bool TConfigDBERPOptions::ImportPaymentTargets(int client, QString& error)
{
    TMemTable terms(QStringLiteral("TAJTLPaymentTarget"));
    terms.AddField(QStringLiteral("Payment"), TFieldType::String, 100);
    terms.AddField(QStringLiteral("ID"), TFieldType::Integer);
    terms.AddField(QStringLiteral("PaymentTargetCheck"), TFieldType::Boolean);
    terms.AddField(QStringLiteral("PaymentTargetDays"), TFieldType::Integer);
    error.clear();
    TUserMessages notices;
    // Client 7 reads the group "Client07".
    const QString group = QString::asprintf("Client%02d", client);
    const int loaded = LoadTableFromXml(DBConfig->ImportSettingsFile(), terms, group, &error, &notices);
    // Notices from loading are shown even when the load failed.
    TellUser(DBConfig->Tell, notices);
    if (loaded < 0)
        return false;
    terms.First();
    // Only the first row decides whether the days column is written at all. When the table is
    // empty, no insert runs and the import succeeds.
    const bool daysPresent =
        !terms.Eof() && !DigitsOf(terms.FieldByName(QStringLiteral("PaymentTargetDays")).AsString()).isEmpty();
    const QString sql = daysPresent
        ? QStringLiteral("INSERT INTO \"PAYMENTTARGET\" (\"CLIENT\", \"PID\", \"PNAME\", \"TYP\",\"PAYMENTTARGET\") "
                         "values (:CLIENT, :PID, :PNAME, :TYP, :PAYMENTTARGET)")
        : QStringLiteral("INSERT INTO \"PAYMENTTARGET\" (\"CLIENT\", \"PID\", \"PNAME\", \"TYP\") "
                         "values (:CLIENT, :PID, :PNAME, :TYP)");
    for (; !terms.Eof(); terms.Next()) {
        const TField id = terms.FieldByName(QStringLiteral("ID"));
        // Rows with a blank ID are skipped and produce no row.
        if (id.AsString().trimmed().isEmpty())
            continue;
        QVariantMap params{
            {QStringLiteral("CLIENT"), client},
            {QStringLiteral("PID"), id.AsLargeInt()},
            {QStringLiteral("PNAME"), SqlText(terms.FieldByName(QStringLiteral("Payment")).AsString())},
            {QStringLiteral("TYP"), terms.FieldByName(QStringLiteral("PaymentTargetCheck")).AsBoolean() ? 1 : 0},
        };
        if (daysPresent) {
            // A row without days keeps the column empty.
            const TField days = terms.FieldByName(QStringLiteral("PaymentTargetDays"));
            params.insert(QStringLiteral("PAYMENTTARGET"), days.IsNull() ? QVariant() : QVariant(days.AsLargeInt()));
        }
        // The inserts go through DBConfig inside the step's transaction; the first failing insert
        // ends the import with its reason in error.
        if (!DBConfig->ExecSQL(sql, params, &error))
            return false;
    }
    return true;
}
