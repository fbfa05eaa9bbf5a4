#pragma once
#include "taxrules/CachedTable.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QString>
#include <QVector>

// The choice lists of the ledger-rule grids.

// VAT-id condition of a rule: 1 "ja", 0 "nein", 2 "egal".
TLookupTable CreateVatIdLookup(const QString& name);
// Document type of a rule: 0 "alle", 1 "Rechnung", 2 "Gutschrift".
TLookupTable CreateDocTypeLookup(const QString& name);

// A list filter of entries joined by "," ("DE,AT"). An entry passes only when
// it equals one of the list's entries: "AT" passes "DE,AT", "T" does not.
bool ListFilterHas(const QString& filter, const QString& entry);
// Appends the entry to a non-empty filter that does not hold it yet, so a row
// just posted stays visible.
void ListFilterAdd(QString& filter, const QString& entry);

// A VAT rate in percent as tenths of a percent, halves to the even neighbour.
int VatTenths(double percent);

class TCachedTable;
// The rules that the sales and the purchase rules share: a null AUTOMATIC
// becomes true, a null USTID 2, a null VAT 0; an empty TAXISO is derived from
// the target (the source for the targets "EU" and "Drittl.") and the three
// country columns are upper-cased (the target text "Drittl." stays as it is,
// the lookup compares it as written); a TAXISO the user entered is left alone.
void ApplyRuleBeforePost(TCachedTable& rule);

// What makes a sales or purchase rule no rule: no country at all (tax
// country, from and to empty) or a validity that ends before it begins. The
// text for the user, or empty when the rule is sound.
QString RuleInputError(const TCachedTable& rules, int storageRow);

// The values a new sales or purchase rule starts with: the client, any VAT id
// (2), an automatic account, any goods group, any document type, no EU VAT.
void SetNewRuleDefaults(TCachedTable& rule, int client);

// Adds a persistent field named prefix + suffix over the column.
void AddRuleField(TCachedTable& table, const QString& prefix, const QString& suffix, const QString& column,
                  TCachedFieldType type, int size = 0, const QString& displayFormat = QString(),
                  const QString& editFormat = QString());

// Copies every column but ID and CLIENT (lookup columns left out) of storage
// row from into the current row of target, which must be in editing; dates
// that hold nothing stay null.
void CopyRuleValues(const TCachedTable& source, int fromStorageRow, TCachedTable& target);
// The values of every column but ID and CLIENT of a storage row, by column.
QVariantMap RuleValues(const TCachedTable& table, int storageRow);
// Writes values (as RuleValues gives them) into the current row in editing.
void SetRuleValues(TCachedTable& table, const QVariantMap& values);
// Writes values into the current row in editing and posts it. A row that
// cannot be posted is cancelled: false, with the reason in error.
bool PostRuleValues(TCachedTable& table, const QVariantMap& values, QString& error);

// Writes what a generated sales or purchase rule (RLedgerMapping,
// RLedgerMappingPur) has in common into the row in editing: rate, countries,
// VAT-id condition, keys, remark, EU account and currency, as an automatic
// rule for every document type. The ledger account is the caller's: the
// tables keep it as text or as a number.
template <class TGeneratedRule>
void SetGeneratedRuleValues(TCachedTable& rule, const TGeneratedRule& r)
{
    auto set = [&rule](const char* column, const QVariant& value) {
        rule.FieldByName(QLatin1String(column)).SetValue(value);
    };
    set("ISSUE", r.Issue);
    set("VAT", r.Vat / 10.0);
    set("SOURCEISO", r.SourceISO);
    set("TARGETISO", r.TargetISO);
    set("TAXISO", r.TaxISO);
    set("USTID", VatIdColumnValue(r.VatIdMode));
    set("REMARK", r.Remark);
    set("AUTOMATIC", true);
    set("ISEU", IsEU(r.EUClass));
    set("CUR", r.Currency);
    set("DOCTYPE", 0);
}
