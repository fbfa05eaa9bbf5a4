/*
 * Keeps the purchase-tax article rows in an in-memory table built in the constructor, with a grid
 * model over it. Load opens the table and can append the rows stored in an XML file for the
 * client. Save writes them back and may then empty the table. Record hooks fill defaults into new
 * rows for source kind 0, and the first post or delete moves the table's tag from 0 to 1.
 * AddDefaultArticles feeds AddArticle, which uses ContainsArticle to skip articles already
 * present. Settings and ConfigDatabase are read by Load and Save, so they must be filled before
 * those calls.
 */
#include "export/AddTax.h"

#include "settings/ConstTables.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"

namespace {

// One constant serves the field definition, the writes and the lookup, so all three use the same
// column name.
const QString kArticle = QStringLiteral("article");

// An empty error text logs nothing, so a failure that reports no message leaves no trace.
void LogTableError(const QString& error)
{
    if (!error.isEmpty())
        WriteLog(QStringLiteral("TAAddTax: ") + error);
}

}

TAddTax::TAddTax(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("AddTax"));
    TAAddTax = new TMemTable(QStringLiteral("TAAddTax"), this);
    TAAddTax->AddField(kArticle, TFieldType::String, 100);
    TAAddTax->AddField(QStringLiteral("tax"), TFieldType::Float);
    TAAddTax->AddField(QStringLiteral("bruttonetto"), TFieldType::Boolean);
    TAAddTax->AddField(QStringLiteral("automatic"), TFieldType::Boolean);
    TAAddTax->AddField(QStringLiteral("ledger"), TFieldType::Integer);
    TAAddTax->AddField(QStringLiteral("minus"), TFieldType::Boolean);
    TAAddTax->AddField(QStringLiteral("CostUnit"), TFieldType::Integer);
    TAAddTax->AddField(QStringLiteral("taxcode"), TFieldType::Integer);
    // Append triggers this hook, so AddArticle's rows get the defaults before their own values are
    // written.
    TAAddTax->OnNewRecord = [this](TMemTable&) { TAAddTaxNewRecord(); };
    TAAddTax->OnAfterPost = [this](TMemTable&) { TAAddTaxAfterEdit(); };
    TAAddTax->OnAfterDelete = [this](TMemTable&) { TAAddTaxAfterEdit(); };
    DSAddTax1 = new TMemTableModel(TAAddTax, this);
    DSAddTax1->setObjectName(QStringLiteral("DSAddTax1"));
}

TAddTax::~TAddTax() = default;

void TAddTax::TAAddTaxNewRecord()
{
    // Only source kind 0 gets defaults; for other kinds a new row keeps whatever the table itself
    // sets.
    if (Settings.SourceKind != 0)
        return;
    TAAddTax->SetValue(QStringLiteral("bruttonetto"), true);
    TAAddTax->SetValue(QStringLiteral("minus"), false);
    TAAddTax->SetValue(QStringLiteral("automatic"), false);
}

void TAddTax::TAAddTaxAfterEdit()
{
    // The tag only moves from 0 to 1; any other value is left unchanged.
    if (TAAddTax->Tag() == 0)
        TAAddTax->SetTag(1);
}

void TAddTax::Load(const QString& fileName, bool loadRows, TUserMessages* notices)
{
    // The table is opened even when no rows are loaded, so AddArticle and ContainsArticle can work
    // on an empty table.
    TAAddTax->Open();
    if (!loadRows)
        return;
    if (Settings.VATService) {
        // Clients with sales tax-ledger rules book their additional costs by those rules.
        TConfigDBTaxLedgerServices ledger(ConfigDatabase);
        // With a configuration database that has ledger rows, the table stays open but empty.
        // Without ConfigDatabase the stored rows are loaded.
        if (ConfigDatabase && ledger.HasLedgerRows(true))
            return;
    }
    QString error;
    // Only a negative result counts as failure; the error text is then logged.
    if (LoadTableFromXml(fileName, *TAAddTax, Settings.Client, &error, notices) < 0)
        LogTableError(error);
}

void TAddTax::Save(const QString& fileName, bool keepRows)
{
    // NoSave skips only the writing; the clearing below still follows keepRows.
    if (!Settings.NoSave) {
        QString error;
        if (!SaveTableToXml(fileName, *TAAddTax, Settings.Client, false, true, false, QString(), &error))
            LogTableError(error);
    }
    if (!keepRows)
        ClearDataset(TAAddTax);
}

void TAddTax::AddDefaultArticles(int unused)
{
    Q_UNUSED(unused);
    const qint32 kind = Settings.SourceKind;
    QStringList articles;
    // Source kind 6 gets two fixed codes, kind 0 gets the codes from GetAdditionalPositionCodes,
    // and any other kind gets none.
    if (kind == 6) {
        articles << QStringLiteral("az_shipping") << QStringLiteral("az_wrap");
    } else if (kind == 0) {
        int count = 0;
        GetAdditionalPositionCodes(articles, kind, count);
    }
    // AddArticle skips codes already present, so calling this again adds no duplicate rows.
    for (const QString& article : std::as_const(articles))
        AddArticle(article, false);
}

void TAddTax::AddArticle(const QString& article, bool minus)
{
    // This check runs before Open; ContainsArticle reports false while the table is closed.
    if (ContainsArticle(article))
        return;
    TAAddTax->Open();
    TAAddTax->Append();
    TAAddTax->SetValue(kArticle, article);
    TAAddTax->SetValue(QStringLiteral("minus"), minus);
    // The post fires OnAfterPost, so adding an article sets the table's tag.
    TAAddTax->Post();
}

bool TAddTax::ContainsArticle(const QString& article)
{
    if (!TAAddTax->Active())
        return false;
    // A linear scan with exact, case-sensitive comparison.
    for (int i = 0; i < TAAddTax->RecordCount(); ++i)
        if (TAAddTax->RecordAt(i).AsString(kArticle) == article)
            return true;
    return false;
}
