/*
 * Builds the choice lists of the rule grids and the helpers that the sales and purchase rule
 * editors share: comma-list filters, the rate in tenths, defaults and normalisation before a post,
 * the input check, and copying values between rows. RuleValues reads one storage row into a map
 * keyed by column name, and SetRuleValues writes such a map into the current row. PostRuleValues
 * and CopyRuleValues chain the two, PostRuleValues adding a post. Every writer needs the target
 * row to be in editing already.
 */
#include "taxrules/TaxLedgerLookups.h"

#include <QDate>

#include <QCoreApplication>
#include <cmath>

namespace {
// All texts of these lists are looked up under the fixed context "UNFUNCTAXLEDGER", as no class
// here supplies one.
QString tr(const char* text)
{
    return QCoreApplication::translate("UNFUNCTAXLEDGER", text);
}
}  // namespace

TLookupTable CreateVatIdLookup(const QString& name)
{
    TLookupTable table(name);
    // The keys are the values stored in USTID; 2 is the value SetNewRuleDefaults and
    // ApplyRuleBeforePost write for a rule that ignores the VAT id.
    table.Add(1, tr("ja"));
    table.Add(0, tr("nein"));
    table.Add(2, tr("egal"));
    return table;
}

TLookupTable CreateDocTypeLookup(const QString& name)
{
    TLookupTable table(name);
    table.Add(0, tr("alle"));
    table.Add(1, tr("Rechnung"));
    table.Add(2, tr("Gutschrift"));
    return table;
}

bool ListFilterHas(const QString& filter, const QString& entry)
{
    // Example: filter " de , AT" with entry "at" gives true, because both sides are trimmed and
    // compared without regard to case. A blank entry never passes, not even against an empty
    // filter.
    const QString wanted = entry.trimmed();
    if (wanted.isEmpty())
        return false;
    const QStringList entries = filter.split(QLatin1Char(','));
    for (const QString& e : entries)
        if (e.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ListFilterAdd(QString& filter, const QString& entry)
{
    // An empty filter shows everything, so adding to it would narrow it to one country; it stays
    // empty. Blank entries and entries already listed are skipped, so repeated posts do not grow
    // the list.
    if (filter.isEmpty() || entry.trimmed().isEmpty() || ListFilterHas(filter, entry))
        return;
    filter += QLatin1Char(',') + entry.trimmed();
}

int VatTenths(double percent)
{
    // Example: 19.0 gives 190 and 7.0 gives 70. Under the default rounding mode 0.25 gives 2.5,
    // which rounds to 2.
    return int(std::nearbyint(percent * 10.0));
}

void ApplyRuleBeforePost(TCachedTable& rule)
{
    auto field = [&rule](const char* name) { return rule.FieldByName(QLatin1String(name)); };
    if (field("AUTOMATIC").IsNull())
        field("AUTOMATIC").SetValue(true);
    if (field("USTID").IsNull())
        field("USTID").SetValue(2);
    if (field("VAT").IsNull())
        field("VAT").SetValue(0.0);
    // Source and target are upper-cased only in this branch, so a rule that already had a tax
    // country keeps all three as written. Example: source "de", target "at" gives TAXISO "AT";
    // target "EU" gives "DE". The test against "EU" is case-sensitive, so a target "eu" is taken
    // as the tax country.
    if (field("TAXISO").AsString().isEmpty()) {
        const QString target = field("TARGETISO").AsString();
        const bool collective = target == QLatin1String("EU") || target == QLatin1String("Drittl.");
        field("TAXISO").SetValue(collective ? field("SOURCEISO").AsString() : target);
        // Upper-cased in a second step so that the source taken for a collective target is
        // upper-cased as well.
        field("TAXISO").SetValue(field("TAXISO").AsString().toUpper());
        if (!field("SOURCEISO").IsNull())
            field("SOURCEISO").SetValue(field("SOURCEISO").AsString().toUpper());
        // "Drittl." is a tax-target text that the lookup compares as written.
        if (!field("TARGETISO").IsNull() && target != QLatin1String("Drittl."))
            field("TARGETISO").SetValue(target.toUpper());
    }
}

QString RuleInputError(const TCachedTable& rules, int storageRow)
{
    // The values come from the storage row, not from the edit buffer. Trimming makes a blank value
    // count as empty.
    auto text = [&](const char* field) { return rules.RowValue(storageRow, QLatin1String(field)).toString().trimmed(); };
    const QString ledger = text("LEDGER");
    // The row is shown counted from 1.
    const QString which = QStringLiteral("Die Regel in Zeile %1 (Sachkonto %2)")
                              .arg(storageRow + 1)
                              .arg(ledger.isEmpty() ? QStringLiteral("ohne") : ledger);
    if (text("TAXISO").isEmpty() && text("SOURCEISO").isEmpty() && text("TARGETISO").isEmpty())
        return which + QStringLiteral(" nennt kein Land. Bitte \"Steuerpflichtig in\", \"geliefert aus\" oder "
                                      "\"geliefert nach\" angeben.");
    const QDate from = rules.RowValue(storageRow, QStringLiteral("VALIDFROM")).toDate();
    const QDate to = rules.RowValue(storageRow, QStringLiteral("VALIDTO")).toDate();
    // The dates are compared only when both are given; a rule open at either end passes.
    if (from.isValid() && to.isValid() && from > to)
        return which + QStringLiteral(" gilt ab dem %1, aber nur bis zum %2. Bitte \"gültig ab\" und "
                                      "\"gültig bis\" prüfen.")
                           .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")));
    return QString();
}

void SetNewRuleDefaults(TCachedTable& rule, int client)
{
    rule.FieldByName(QStringLiteral("CLIENT")).SetValue(client);
    rule.FieldByName(QStringLiteral("USTID")).SetValue(2);
    rule.FieldByName(QStringLiteral("AUTOMATIC")).SetValue(true);
    rule.FieldByName(QStringLiteral("IGOODSGROUP")).SetValue(0);
    rule.FieldByName(QStringLiteral("DOCTYPE")).SetValue(0);
    rule.FieldByName(QStringLiteral("ISEU")).SetValue(false);
}

void AddRuleField(TCachedTable& table, const QString& prefix, const QString& suffix, const QString& column,
                  TCachedFieldType type, int size, const QString& displayFormat, const QString& editFormat)
{
    TCachedFieldDef def;
    def.ComponentName = prefix + suffix;
    def.FieldName = column;
    def.Type = type;
    def.Size = size;
    def.DisplayFormat = displayFormat;
    def.EditFormat = editFormat;
    table.AddField(def);
}

QVariantMap RuleValues(const TCachedTable& table, int storageRow)
{
    QVariantMap values;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TCachedFieldDef& def = table.FieldDef(i);
        // Fields that are not data, auto-increment keys and ID and CLIENT (in any case) are
        // skipped, so a copied row keeps the target's own key and client.
        if (!def.IsData() || def.Type == TCachedFieldType::AutoInc
            || def.FieldName.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
            || def.FieldName.compare(QLatin1String("CLIENT"), Qt::CaseInsensitive) == 0)
            continue;
        values.insert(def.FieldName, table.RowValue(storageRow, def.FieldName));
    }
    return values;
}

void SetRuleValues(TCachedTable& table, const QVariantMap& values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Columns the target table does not have are dropped without notice, so a map can be
        // written into a table with fewer columns.
        if (table.FieldIndex(it.key()) < 0)
            continue;
        const QVariant& v = it.value();
        // A date that holds nothing is cleared, never written as day 0.
        if (v.typeId() == QMetaType::QDate && !v.toDate().isValid())
            table.FieldByName(it.key()).Clear();
        else
            table.FieldByName(it.key()).SetValue(v);
    }
}

bool PostRuleValues(TCachedTable& table, const QVariantMap& values, QString& error)
{
    SetRuleValues(table, values);
    // The error is taken before the edit is cancelled, and the cancel means a failed row is not
    // left in editing.
    if (table.Post())
        return true;
    error = table.LastError();
    table.Cancel();
    return false;
}

void CopyRuleValues(const TCachedTable& source, int fromStorageRow, TCachedTable& target)
{
    SetRuleValues(target, RuleValues(source, fromStorageRow));
}
