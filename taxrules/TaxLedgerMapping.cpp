/*
 * Matches a tax case (T_TaxData) against the client's ledger rules and builds the default rule
 * sets. Rules are read from TAXLEDGER in ID order into RLedgerMapping rows; FindLedger runs three
 * passes over them and takes the first rule that Fits, so an earlier row wins over a later one.
 * Fits keeps facts of the case (its day, whether the origin is in the EU) in a TCaseFacts shared
 * by all passes, so each is worked out once per search. BuildTaxCases, BuildOSSCases and
 * BuildPurchaseTaxCases append generated rules to Rows and can hand them to a target that stores
 * them.
 */
#include "taxrules/TaxLedgerMapping.h"

#include "base/COMObj.h"
#include "settings/GloDATEV.h"
#include "base/DayNumbers.h"
#include "settings/SalesReadSettings.h"
#include "base/Log.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/EUVatRateTable.h"
#include "settings/DATEVVorlauf.h"

#include "taxrules/DBConfig.h"
#include "base/MemTable.h"
#include "settings/QuantitativeThresholdValues.h"

#include "base/Formats.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cmath>
#include <optional>

namespace {

// The floor drops the time part, so any time on a day gives the same day number as its midnight.
int WholeDay(const QDateTime& date)
{
    return int(std::floor(DateTimeToDays(date)));
}

int StoredDay(const QVariant& value)
{
    // A null, invalid or unreadable date becomes 0, the value ValidOnDay takes as an open bound.
    if (value.isNull() || !value.isValid())
        return 0;
    const QDate date = StoredDateToDate(value);
    return date.isValid() ? DateToDays(date) : 0;
}

QString Text(const QSqlRecord& record, const char* column)
{
    return record.value(QLatin1String(column)).toString();
}

int Integer(const QSqlRecord& record, const char* column)
{
    return record.value(QLatin1String(column)).toInt();
}

int LedgerOrderRelationSetting(const TSalesReadSettings& settings)
{
    // Without DATEV settings the platform relation is used, which Fits handles in its default
    // branch.
    return settings.DATEV ? settings.DATEV->Sales.LedgerOrderRelation : int(lorPlatform);
}

} // namespace

void T_TaxData::Reset()
{
    // The ids are set to -1, so an unknown group matches only a rule whose group is 0 (any).
    Vat = 0;
    Kost1 = QStringLiteral("0");
    Kost2 = QStringLiteral("0");
    TaxClass = -1;
    ShipFrom.clear();
    ShipTo.clear();
    TaxTarget.clear();
    HasVatId = false;
    GoodsGroupId = -1;
    PlatformId = -1;
    Date = QDateTime();
    DocType = 0;
    CustomerGroupId = -1;
    Currency.clear();
}

RLedgerMapping RLedgerMapping::FromRecord(const QSqlRecord& record)
{
    RLedgerMapping r;
    // Percent to tenths, halves to the even neighbour.
    r.Vat = qint16(std::nearbyint(record.value(QStringLiteral("VAT")).toDouble() * 10.0));
    r.SourceISO = Text(record, "SOURCEISO");
    r.TargetISO = Text(record, "TARGETISO");
    r.TaxISO = Text(record, "TAXISO");
    const int ustId = Integer(record, "USTID");
    r.VatIdMode = VatIdModeOfColumn(ustId);
    // A null USTID is read as either, whatever VatIdModeOfColumn makes of the 0 that toInt returns
    // for it.
    if (record.value(QStringLiteral("USTID")).isNull())
        r.VatIdMode = VatIdEither;
    r.Ledger = Text(record, "LEDGER");
    r.Issue = Text(record, "ISSUE");
    r.Issue2 = Text(record, "ISSUE2");
    r.Automatic = Integer(record, "AUTOMATIC") != 0;
    r.GoodsGroupId = Integer(record, "IGOODSGROUP");
    r.GoodsGroup = Text(record, "SGOODSGROUP");
    r.CustomerGroupId = Integer(record, "ICUSTGROUP");
    r.PlatformId = Integer(record, "PLATFORMID");
    r.Platform = Text(record, "PLATFORM");
    r.Remark = Text(record, "REMARK");
    // The EU class is not stored: it is derived from ISEU and from whether the rule requires a VAT
    // id.
    r.EUClass = EUClassFromFlags(Integer(record, "ISEU") != 0, r.VatIdMode == VatIdRequired);
    r.Currency = Text(record, "CUR");
    r.DocType = qint16(Integer(record, "DOCTYPE"));
    r.ValidFrom = StoredDay(record.value(QStringLiteral("VALIDFROM")));
    r.ValidTo = StoredDay(record.value(QStringLiteral("VALIDTO")));
    r.Company = Text(record, "SCOMPANY");
    r.Storage = Text(record, "SSTORAGE");
    return r;
}

bool RLedgerMapping::ValidOn(const QDateTime& date) const
{
    // Most rules hold on every day: the day of the date (a local time's
    // conversion) is worked out only for a rule with bounds.
    if (!Bounded())
        return true;
    return ValidOnDay(WholeDay(date));
}

bool RLedgerMapping::ValidOnDay(int d) const
{
    // A bound of 0 is open. Example: ValidFrom 0, ValidTo 100 passes every day up to and including
    // 100; with both set the range is closed at both ends.
    if (!Bounded())
        return true;
    if (ValidFrom == 0)
        return d <= ValidTo;
    if (ValidTo == 0)
        return d >= ValidFrom;
    return ValidFrom <= d && d <= ValidTo;
}

bool LoadTaxLedgerRows(TDBConfig& config, int& count, ARLedgerMapping& rows, bool load)
{
    // With load false nothing is read: count and rows keep what they hold and the result is true.
    if (!load)
        return true;
    count = 0;
    rows.clear();
    QString error;
    // The rows are read on a connection of their own, whose transaction is rolled back once the
    // query is done.
    std::unique_ptr<TConfigConnection> reader = config.NewConnection(&error);
    bool ok = reader != nullptr;
    if (reader) {
        QSqlQuery query(reader->Database());
        query.setForwardOnly(true);
        ok = reader->Select(query,
                            QStringLiteral("Select * from TAXLEDGER\nwhere (CLIENT = :CLIENT)\nORDER BY ID"),
                            {{QStringLiteral("CLIENT"), config.Client}}, &error);
        while (ok && query.next()) {
            rows.push_back(RLedgerMapping::FromRecord(query.record()));
            // Count follows each row, so when reading stops early it still equals the number of
            // rows held.
            count = int(rows.size());
        }
        query.finish();
        reader->Rollback();
    }
    // On failure rows can hold the part read so far; the reason is logged.
    if (!ok)
        WriteLog(QStringLiteral("Steuerzuordnung: die Regeln konnten nicht gelesen werden: ") + error);
    return ok;
}

TTaxLedgerMapping::TTaxLedgerMapping(const TEUCountrys* countries) : m_countries(countries) {}

void TTaxLedgerMapping::AddRow(const RLedgerMapping& row)
{
    Rows.push_back(row);
    Count = int(Rows.size());
}

void TTaxLedgerMapping::Clear()
{
    Rows.clear();
    Count = 0;
}

bool TTaxLedgerMapping::LoadRows(TDBConfig& config)
{
    return LoadTaxLedgerRows(config, Count, Rows, true);
}

QString TTaxLedgerMapping::HomeISO() const
{
    return m_countries ? m_countries->OwnISO : QString();
}

bool TTaxLedgerMapping::Fits(const RLedgerMapping& rule, const T_TaxData& taxCase, const TEUCheck& euCheck,
                             TPass pass, const QString& target, int ledgerOrderRelation, TCaseFacts& facts) const
{
    // The rate first: it tells most rules apart at the least cost.
    if (rule.Vat != taxCase.Vat)
        return false;
    // The case's day is worked out only for a rule with bounds and then kept in facts for every
    // later rule and pass.
    if (rule.Bounded()) {
        if (!facts.HasDay) {
            facts.Day = WholeDay(taxCase.Date);
            facts.HasDay = true;
        }
        if (!rule.ValidOnDay(facts.Day))
            return false;
    }
    // The reduced pass ignores the origin and the group: only rate, validity, target, currency,
    // document type and VAT id count.
    if (pass != TPass::Reduced) {
        // A source "EU" matches any origin that is an EU member on the case's day, checked at
        // midnight; the answer is kept in facts.
        if (rule.SourceISO == QLatin1String("EU")) {
            if (!facts.HasShipFromInEU) {
                QDateTime day = taxCase.Date;
                if (day.isValid())
                    day.setTime(QTime(0, 0));
                facts.ShipFromInEU = euCheck.IsEUMember(taxCase.ShipFrom, day);
                facts.HasShipFromInEU = true;
            }
            if (!facts.ShipFromInEU)
                return false;
        } else if (rule.SourceISO != taxCase.ShipFrom) {
            return false;
        }
    }
    if (rule.TargetISO != target)
        return false;
    if (pass != TPass::Reduced) {
        bool group = false;
        // The relation chooses which one group column is compared; 0 or an empty company in the
        // rule matches any case.
        switch (ledgerOrderRelation) {
        case lorCustomerGroup:
            group = rule.CustomerGroupId == 0 || rule.CustomerGroupId == taxCase.CustomerGroupId;
            break;
        case lorGoodsGroup:
            group = rule.GoodsGroupId == 0 || rule.GoodsGroupId == taxCase.GoodsGroupId;
            break;
        case lorCompany:
            group = rule.Company.isEmpty() || rule.Company == taxCase.Company;
            break;
        default:
            group = rule.PlatformId == 0 || rule.PlatformId == taxCase.PlatformId;
            break;
        }
        if (!group)
            return false;
    }
    // A rule without a currency matches every currency.
    if (!rule.Currency.isEmpty() && rule.Currency != taxCase.Currency)
        return false;
    // Document type 0 on either side matches any. Example: a case of type 2 fails a rule of type 1
    // but passes a rule of type 0.
    if (taxCase.DocType != 0 && rule.DocType != 0 && taxCase.DocType != rule.DocType)
        return false;
    // Any mode other than required or forbidden passes with or without a VAT id.
    switch (rule.VatIdMode) {
    case VatIdRequired:
        return taxCase.HasVatId;
    case VatIdForbidden:
        return !taxCase.HasVatId;
    default:
        return true;
    }
}

void TTaxLedgerMapping::FindLedger(QString& ledger, T_TaxData& taxCase, const TEUCheck& euCheck, QString& issue,
                                   QString& issue2, TEUClass& euClass, const TSalesReadSettings& settings) const
{
    // Only reads the order relation from the settings and searches with it.
    FindLedger(ledger, taxCase, euCheck, issue, issue2, euClass, LedgerOrderRelationSetting(settings));
}

void TTaxLedgerMapping::FindLedger(QString& ledger, T_TaxData& taxCase, const TEUCheck& euCheck, QString& issue,
                                   QString& issue2, TEUClass& euClass, int ledgerOrderRelation) const
{
    // The outputs are cleared first, so an empty ledger means no rule fitted; euClass is set only
    // by a fitting rule.
    ledger.clear();
    issue.clear();
    issue2.clear();
    // The case is changed for the caller: an empty origin becomes the home country.
    if (taxCase.ShipFrom.isEmpty())
        taxCase.ShipFrom = HomeISO();

    // Searched as UTF-16 texts: no Latin-1 text widened for each search (asked for every position).
    QString collapsed = taxCase.TaxTarget;
    // Example: a target text holding "EU" anywhere becomes "EU"; "EU" is tested first, so a text
    // holding both texts becomes "EU".
    if (collapsed.contains(u"EU"))
        collapsed = QStringLiteral("EU");
    else if (collapsed.contains(u"Drittl."))
        collapsed = QStringLiteral("Drittl.");

    // The passes in order: the real destination, the collapsed target, then the real destination
    // with origin and group ignored.
    const struct {
        TPass Pass;
        const QString& Target;
    } passes[] = {{TPass::ShipTo, taxCase.ShipTo}, {TPass::CollapsedTarget, collapsed}, {TPass::Reduced, taxCase.ShipTo}};

    TCaseFacts facts;
    // A pass runs only while no ledger is found; within a pass the first fitting rule ends it. A
    // fitting rule with an empty ledger ends its pass but not the search.
    for (const auto& pass : passes) {
        if (!ledger.isEmpty())
            break;
        for (const RLedgerMapping& rule : Rows) {
            // The rate rules out most rules: looked at here, without a call of Fits for each.
            if (rule.Vat != taxCase.Vat)
                continue;
            if (Fits(rule, taxCase, euCheck, pass.Pass, pass.Target, ledgerOrderRelation, facts)) {
                ledger = rule.Ledger;
                issue = rule.Issue;
                issue2 = rule.Issue2;
                euClass = rule.EUClass;
                break;
            }
        }
    }
    // Blanks and control characters are trimmed from both issue texts, also when nothing was
    // found.
    issue = TrimBlanksAndControls(issue);
    issue2 = TrimBlanksAndControls(issue2);
}

void TTaxLedgerMapping::FindTaxCountry(QString& taxCountry, const TEUCheck& euCheck, const QString& shipFrom,
                                       const QString& shipTo, const QString& currency, const QDateTime& date,
                                       bool hasVatId, const QString& postalCode, const QString& defaultTarget,
                                       const TSalesReadSettings& settings) const
{
    // An empty origin is the home country, as in FindLedger.
    const QString from = shipFrom.isEmpty() ? HomeISO() : shipFrom;
    taxCountry.clear();
    if (m_countries) {
        const bool toInEU = m_countries->IsEUCountryOnDate(shipTo, date, false);
        // A special territory decides the tax country on its own; no rule is looked at then.
        if (m_countries->GetSpecialTerritory(from, toInEU, shipTo, hasVatId, postalCode, taxCountry, settings))
            return;
    }
    // Otherwise the caller's default target is the result; the loop below only logs.
    taxCountry = defaultTarget;

    // Diagnostics only: name the rule whose tax country would have been taken.
    if (!settings.DebugFull)
        return;
    // The EU membership check is made at midnight of the date, while ValidOn takes the date as
    // given.
    QDateTime day = date;
    if (day.isValid())
        day.setTime(QTime(0, 0));
    // Only the first rule that matches on validity, origin, destination and currency is logged; it
    // does not change the result.
    for (const RLedgerMapping& rule : Rows) {
        if (!rule.ValidOn(date))
            continue;
        const bool source = rule.SourceISO == QLatin1String("EU") ? euCheck.IsEUMember(from, day)
                                                                   : rule.SourceISO == from;
        if (!source || rule.TargetISO != shipTo)
            continue;
        if (!rule.Currency.isEmpty() && rule.Currency != currency)
            continue;
        WriteLog(QStringLiteral("FindTaxCountry %1->%2: Regel %3 (Steuerland %4), verwendet: %5")
                     .arg(from, shipTo, rule.Remark, rule.TaxISO, taxCountry));
        return;
    }
}

// ---- Default rules --------------------------------------------------------

namespace {

// The default rules of a side in their order; sales add the registrations
// abroad and the per-country entries after them.
template <typename Add>
void BuildCommonRows(const RKontenrahmen& side, const QString& home, Add add)
{
    static const char* const kInland[4] = {"Keine Ust Inland", "ermässigte Ust Inland", "volle Ust Inland",
                                           "sonst. Ust Inland"};
    static const char* const kEU[4] = {"Keine Ust EU", "ermässigte Ust EU", "volle Ust EU", "sonst. Ust EU"};
    const QString eu = QStringLiteral("EU");
    // Rates 0 to 3 each give an inland rule taxed at home and an EU rule without VAT id also taxed
    // at home; an empty ledger adds no row.
    for (int i = 0; i < 4; ++i)
        add(side.Rates[i].Ledger, QString::fromUtf8(kInland[i]), side.Rates[i].Vat, home, home, home,
            VatIdEither, TEUClass::None);
    for (int i = 0; i < 4; ++i)
        add(side.Rates[i].LedgerEU, QString::fromUtf8(kEU[i]), side.Rates[i].Vat, home, eu, home,
            VatIdForbidden, TEUClass::EU);
}

const QString kIGL = QStringLiteral("EU steuerfrei (IGL mit UstID)");
const QString kThird = QStringLiteral("Drittland steuerfrei");
const QString kThirdTarget = QStringLiteral("Drittl.");

}  // namespace

qint64 AccountLengthFactor(int length)
{
    // Example: length 2 gives 100, so 8320 becomes 832000; a length outside 1 to 4 gives 1.
    qint64 factor = 1;
    if (length >= 1 && length <= 4)
        for (int i = 0; i < length; ++i)
            factor *= 10;
    return factor;
}

bool SalesChartIsSKR04(const TGloDATEV& settings)
{
    // The sales chart counts as SKR04 when the ledger of rate 2, trimmed, begins with '4'.
    return settings.Sales.Rates[2].Ledger.trimmed().startsWith(QLatin1Char('4'));
}

bool ConfirmDefaultRulesAgain(bool hasGenerated, const TAskUser& ask)
{
    // Without generated rules there is nothing to ask: the default rules may be created.
    if (!hasGenerated)
        return true;
    return AskUserYesNo(ask, QStringLiteral("Kontenzuordnung"),
                        QStringLiteral("Es sind bereits automatisch erstellte Kontenzuordnungen vorhanden.\n"
                                       "Sollen die Standard-Kontenzuordnungen trotzdem noch einmal angelegt werden?"));
}

namespace {
// A rule of the default set (marked as made automatically); none without a ledger.
template <typename TRule>
std::optional<TRule> GeneratedRule(const QString& ledger, const QString& remark, int vat, const QString& source,
                                   const QString& target, const QString& taxIso, int vatIdMode, TEUClass euClass)
{
    // An account left empty in the settings gives no rule at all.
    if (ledger.isEmpty())
        return std::nullopt;
    TRule r;
    r.Ledger = ledger;
    r.Remark = remark;
    r.Vat = qint16(vat);
    r.SourceISO = source;
    r.TargetISO = target;
    r.TaxISO = taxIso;
    r.VatIdMode = vatIdMode;
    r.EUClass = euClass;
    r.Automatic = true;
    return r;
}
}  // namespace

void TTaxLedgerMapping::AddGenerated(const QString& ledger, const QString& remark, int vat, const QString& source,
                                     const QString& target, const QString& taxIso, int vatIdMode, TEUClass euClass)
{
    if (const auto r = GeneratedRule<RLedgerMapping>(ledger, remark, vat, source, target, taxIso, vatIdMode, euClass))
        AddRow(*r);
}

void TTaxLedgerMapping::BuildOSSCases(const TGloDATEV& settings)
{
    const QString home = HomeISO();
    // Example: an SKR04 chart with VersionAttribute 2 gives 4320 × 100 = "432000"; without a
    // forerun the factor is 1 and the account is "4320" or "8320".
    const QString ledger = QString::number((SalesChartIsSKR04(settings) ? 4320 : 8320)
                                         * AccountLengthFactor(settings.Forerun ? settings.Forerun->VersionAttribute : 0));
    const QDate start(2021, 7, 1);
    const int validFrom = DateToDays(start);
    const REUVat* table = EUVatRateTable();
    for (int i = 0; i < EUVatRateCount; ++i) {
        const QString country = QString::fromLatin1(table[i].ISO);
        // No rule for the home country itself: its sales are covered by the inland rules.
        if (country == home)
            continue;
        // Every rate the country had since the start, so that a sale keeps its
        // account on either side of a rate change.
        for (const qint32 vat : EUVatRatesSince(country, start)) {
            RLedgerMapping r;
            r.Vat = qint16(vat);
            r.SourceISO = home;
            r.TargetISO = country;
            r.TaxISO = country;
            r.VatIdMode = VatIdForbidden;
            r.Ledger = ledger;
            r.Issue = QStringLiteral("240");
            r.Automatic = true;
            r.EUClass = TEUClass::EU;
            r.ValidFrom = validFrom;
            r.Remark = QStringLiteral("Eigene Land -> EU (%1)").arg(country);
            AddRow(r);
        }
    }
}

bool TTaxLedgerMapping::BuildTaxCases(const TGloDATEV& settings, ISalesRuleTarget* target, const TAskUser& ask)
{
    const QString home = HomeISO();
    const QString eu = QStringLiteral("EU");
    const RKontenrahmen& s = settings.Sales;
    auto add = [this](const QString& ledger, const QString& remark, int vat, const QString& source,
                      const QString& to, const QString& taxIso, int mode, TEUClass euClass) {
        AddGenerated(ledger, remark, vat, source, to, taxIso, mode, euClass);
    };
    BuildCommonRows(s, home, add);
    // Rates 4 and 5 give further inland and EU rules with the same remarks as the reduced and the
    // full rate.
    add(s.Rates[4].Ledger, QStringLiteral("ermässigte Ust Inland"), s.Rates[4].Vat, home, home, home,
        VatIdEither, TEUClass::None);
    add(s.Rates[4].LedgerEU, QStringLiteral("ermässigte Ust EU"), s.Rates[4].Vat, home, eu, home,
        VatIdForbidden, TEUClass::EU);
    add(s.Rates[5].Ledger, QStringLiteral("volle Ust Inland"), s.Rates[5].Vat, home, home, home,
        VatIdEither, TEUClass::None);
    add(s.Rates[5].LedgerEU, QStringLiteral("volle Ust EU"), s.Rates[5].Vat, home, eu, home,
        VatIdForbidden, TEUClass::EU);
    // The intra-EU tax-free rule requires a VAT id and has rate 0.
    add(s.TaxFree[0], kIGL, 0, home, eu, home, VatIdRequired, TEUClass::IntraEUDelivery);
    add(s.ThirdCountryFree, kThird, 0, home, kThirdTarget, home, VatIdEither, TEUClass::None);
    // Helgoland gets a third-country rule of its own under the target "HLG".
    if (settings.HelgolandAsThirdCountry)
        add(s.ThirdCountryFree, kThird + QStringLiteral(" Helgoland"), 0, home, QStringLiteral("HLG"), home,
            VatIdEither, TEUClass::None);

    // Each foreign country flagged SchwelleOWN, taken in ISO order, gets the four inland rules
    // with that country as origin and home as destination, marked as EU.
    if (m_countries && m_countries->TAForeignCountries()) {
        static const char* const kInland[4] = {"Keine Ust Inland", "ermässigte Ust Inland", "volle Ust Inland",
                                               "sonst. Ust Inland"};
        const TMemTable& foreign = *m_countries->TAForeignCountries();
        for (int pos : TEUCountrys::IsoOrder(foreign)) {
            const TMemRecord row = foreign.RecordAt(pos);
            if (!row.AsBoolean(QStringLiteral("SchwelleOWN")))
                continue;
            const QString c = row.AsString(QStringLiteral("ISO"));
            for (int i = 0; i < 4; ++i)
                add(s.Rates[i].Ledger, QString::fromUtf8(kInland[i]), s.Rates[i].Vat, c, home, home,
                    VatIdEither, TEUClass::EU);
        }
    }

    if (settings.Thresholds) {
        const TQuantitativeThresholdValues& t = *settings.Thresholds;
        // At most entries 0 to 50 are read, even when cCount is larger; entries not in use are
        // skipped.
        for (int i = 0; i < TQuantitativeThresholdValues::cCount && i <= 50; ++i) {
            if (!t.InUse[i])
                continue;
            const QString iso = t.ISO[i];
            // Per country: rules from any EU origin into it, rules from it into the EU without VAT
            // id, then its B2B and third-country rules, all taxed in that country.
            for (int k = 0; k < 4; ++k)
                add(t.Ledger[i][k],
                    QStringLiteral("Ust %1% %2").arg(FormatFloatDE(t.Vat[i][k] / 10.0, 1, false), iso),
                    t.Vat[i][k], eu, iso, iso, VatIdEither, TEUClass::None);
            for (int k = 0; k < 4; ++k)
                add(t.Ledger[i][k], QStringLiteral("Ust %1% EU ohne UstID").arg(FormatFloatDE(t.Vat[i][k] / 10.0, 1, false)),
                    t.Vat[i][k], iso, eu, iso, VatIdForbidden, TEUClass::IntraEUDelivery);
            add(t.LedgerEUB2B[i], kIGL, 0, iso, eu, iso, VatIdRequired, TEUClass::None);
            add(t.Ledgerthirdcountry[i], kThird, 0, iso, kThirdTarget, iso, VatIdEither, TEUClass::None);
        }
    }

    // Rows is not cleared before building, so rows already held are handed on along with the new
    // ones; without a target they stay only in Rows.
    if (!target)
        return true;
    return target->AddGeneratedRules(Count, Rows, ask);
}

void TTaxLedgerMappingPur::AddGenerated(const QString& ledger, const QString& remark, int vat, const QString& source,
                                        const QString& target, const QString& taxIso, int vatIdMode, TEUClass euClass)
{
    const auto r = GeneratedRule<RLedgerMappingPur>(ledger, remark, vat, source, target, taxIso, vatIdMode, euClass);
    if (!r)
        return;
    Rows.push_back(*r);
    Count = int(Rows.size());
}

bool TTaxLedgerMappingPur::BuildPurchaseTaxCases(const TGloDATEV& settings, IPurchaseRuleTarget* target,
                                                 const TAskUser& ask)
{
    const QString home = m_countries ? m_countries->OwnISO : QString();
    const QString eu = QStringLiteral("EU");
    const RKontenrahmen& p = settings.Purchase;
    auto add = [this](const QString& ledger, const QString& remark, int vat, const QString& source,
                      const QString& to, const QString& taxIso, int mode, TEUClass euClass) {
        AddGenerated(ledger, remark, vat, source, to, taxIso, mode, euClass);
    };
    BuildCommonRows(p, home, add);
    // Purchase tax-free rules carry the rate of the same index; only the first is marked as an
    // intra-EU delivery.
    add(p.TaxFree[0], kIGL, p.Rates[0].Vat, home, eu, home, VatIdRequired, TEUClass::IntraEUDelivery);
    for (int i = 1; i <= 3; ++i)
        add(p.TaxFree[i], kIGL, p.Rates[i].Vat, home, eu, home, VatIdRequired, TEUClass::None);
    add(p.ThirdCountryFree, kThird, 0, home, kThirdTarget, home, VatIdEither, TEUClass::None);

    if (!target)
        return true;
    return target->AddGeneratedPurchaseRules(Count, Rows, ask);
}
