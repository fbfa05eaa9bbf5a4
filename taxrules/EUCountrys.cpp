/*
 * Holds four in-memory country tables (own, EU, foreign and ID countries), loads them from and
 * saves them to an XML file under the client group that Storage supplies, and works out the tax
 * target of a sale from its ship-from and ship-to codes, VAT id, postal code and date. Hooks on
 * the tables fill in defaults after a post and raise the table's Tag to 1 as the changed mark.
 * LoadTables completes the EU and own tables with defaults and sets OwnISO. GetTaxTarget first
 * tries GetSpecialTerritory, then combines FindOwnCountry, FindForeignCountry and
 * IsEUCountryOnDate, which scan the rows on every call.
 */
#include "taxrules/EUCountrys.h"

#include "base/COMObj.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/ConstTables.h"
#include "base/DayNumbers.h"
#include "settings/SalesReadSettings.h"
#include "base/MemTable.h"
#include "base/Log.h"
#include "base/MemTableXML.h"

#include <algorithm>

namespace {

// Tax targets returned by the rules below; FillCountryList appends both as the last choices.
const QString EU = QStringLiteral("EU");
const QString ThirdCountry = QStringLiteral("Drittl.");

struct TZipRange {
    int Low;
    int High;
};

// Inclusive ranges of postal codes that IsCanaryIslandsZip compares against.
const TZipRange CanaryRanges[] = {
    {35000, 35020}, {35070, 35071}, {35080, 35080}, {35100, 35100}, {35106, 35110}, {35118, 35120},
    {35128, 35130}, {35139, 35149}, {35240, 35250}, {35269, 35280}, {35333, 35349}, {35412, 35432},
    {35500, 35500}, {35507, 35508}, {35510, 35520}, {35530, 35530}, {35539, 35539}, {35542, 35542},
    {35544, 35544}, {35550, 35561}, {35570, 35572}, {35580, 35580}, {35600, 35613}, {38001, 38350},
    {38355, 38360}, {38410, 38429}, {38440, 38460}, {38580, 38589}, {38594, 38616}, {38639, 38652},
    {38660, 38679}, {38685, 38689}, {38710, 38713}, {38730, 38739}, {38750, 38759}, {38810, 38813},
    {38840, 38870}, {38911, 38913},
};

// The settings the country rules read.
bool HelgolandAsThirdCountry(const TSalesReadSettings& settings)
{
    // False when the settings carry no such sub-settings object.
    return settings.DATEV && settings.DATEV->HelgolandAsThirdCountry;
}

// The dash form of combined targets ("AT-EU"): in force unless the ERP setting
// "OrderLedger" is stored as 0 (the settings then hold 1).
bool DashForm(const TSalesReadSettings& settings)
{
    return settings.JTL.OrderLedger == 0;
}

// After insert, post and delete: the table counts as changed (unless it is being read).
void MarkChanged(TMemTable& table)
{
    // Only a zero Tag becomes 1, so any other Tag value already set is left as it is.
    if (table.Tag() == 0)
        table.SetTag(1);
}

QString OwnCode(const TMemRecord& row)
{
    // A row with NewISO filled in reports that code in place of its ISO.
    const QString newIso = row.AsString(QStringLiteral("NewISO"));
    return newIso.isEmpty() ? row.AsString(QStringLiteral("ISO")) : newIso;
}

// Rows that CheckEUCountries writes into an empty EU table; an empty Postal becomes the ISO code
// in AppendEUCountry.
struct TEUDefault {
    const char* ISO;
    const char* Country;
    const char* Postal;
};

} // namespace

TEUCountrys::TEUCountrys()
    : m_id(std::make_unique<TMemTable>(QStringLiteral("TAIDCountries"))),
      m_own(std::make_unique<TMemTable>(QStringLiteral("TAOwnCountries"))),
      m_eu(std::make_unique<TMemTable>(QStringLiteral("TAEUCountries"))),
      m_foreign(std::make_unique<TMemTable>(QStringLiteral("TAForeignCountries")))
{
    m_own->AddField(QStringLiteral("ISO"), TFieldType::String, 2);
    m_own->AddField(QStringLiteral("Country"), TFieldType::String, 100);
    m_own->AddField(QStringLiteral("Postal"), TFieldType::String, 3);
    m_own->AddField(QStringLiteral("NewISO"), TFieldType::String, 2);

    m_eu->AddField(QStringLiteral("ISO"), TFieldType::String, 2);
    m_eu->AddField(QStringLiteral("Country"), TFieldType::String, 100);
    m_eu->AddField(QStringLiteral("Postal"), TFieldType::String, 3);
    m_eu->AddField(QStringLiteral("threshold"), TFieldType::Integer);
    m_eu->AddField(QStringLiteral("thresholdCur"), TFieldType::String, 100);
    m_eu->AddField(QStringLiteral("exitDate"), TFieldType::Date);

    m_id->AddField(QStringLiteral("ISO"), TFieldType::String, 2);
    m_id->AddField(QStringLiteral("ID"), TFieldType::Integer);

    m_foreign->AddField(QStringLiteral("ISO"), TFieldType::String, 2);
    m_foreign->AddField(QStringLiteral("Country"), TFieldType::String, 100);
    m_foreign->AddField(QStringLiteral("Postal"), TFieldType::String, 3);
    m_foreign->AddField(QStringLiteral("Schwelle"), TFieldType::Boolean);
    m_foreign->AddField(QStringLiteral("SchwelleOWN"), TFieldType::Boolean);
    m_foreign->AddField(QStringLiteral("KPMG"), TFieldType::Boolean);

    // The foreign table's post hook set here is replaced by the one assigned below; the EU table
    // gets only the delete hook here.
    for (TMemTable* table : {m_id.get(), m_own.get(), m_foreign.get()}) {
        table->OnAfterPost = MarkChanged;
        table->OnAfterDelete = MarkChanged;
    }
    m_eu->OnAfterDelete = MarkChanged;

    // An EU row posted without a threshold gets the default of its country.
    m_eu->OnAfterPost = [](TMemTable& table) {
        // DefaultThreshold gives 0 for an unknown code, which is still a valid value, so the
        // second pass through this hook ends in MarkChanged instead of repeating.
        if (table.Value(QStringLiteral("threshold")).isValid()) {
            MarkChanged(table);
            return;
        }
        QString note;
        const int threshold = DefaultThreshold(table.Value(QStringLiteral("ISO")).toString(), note);
        table.Edit();
        table.SetValue(QStringLiteral("threshold"), threshold);
        table.SetValue(QStringLiteral("thresholdCur"), note.isEmpty() ? QVariant() : QVariant(note));
        table.Post(); // runs this hook again, now with a threshold
    };

    // A new foreign country: its sales are taxed in it, shipments from it are not
    // domestic sales; the KPMG mark is on.
    m_foreign->OnAfterPost = [](TMemTable& table) {
        const QString fields[] = {QStringLiteral("Schwelle"), QStringLiteral("SchwelleOWN"), QStringLiteral("KPMG")};
        const bool defaults[] = {true, false, true};
        // Only fields still without a value get their default; values already given, even false
        // ones, are kept, and the re-post finds all three set and only marks the table changed.
        bool missing = false;
        for (const QString& f : fields)
            missing = missing || !table.Value(f).isValid();
        if (missing) {
            table.Edit();
            for (int i = 0; i < 3; ++i) {
                if (!table.Value(fields[i]).isValid())
                    table.SetValue(fields[i], defaults[i]);
            }
            table.Post();
            return;
        }
        MarkChanged(table);
    };

    for (TMemTable* table : {m_id.get(), m_own.get(), m_eu.get(), m_foreign.get()})
        table->Open();

    m_dsOwn = std::make_unique<TMemTableModel>(m_own.get());
    m_dsForeign = std::make_unique<TMemTableModel>(m_foreign.get());
    m_dsEU = std::make_unique<TMemTableModel>(m_eu.get());
}

TEUCountrys::~TEUCountrys()
{
    // The models are released in the destructor body, which runs before the member tables are
    // destroyed.
    m_dsOwn.reset();
    m_dsForeign.reset();
    m_dsEU.reset();
}

// Returns row positions sorted by ISO code with a stable, case-sensitive QString comparison, so
// rows of one code keep their table order. Example: codes FR, AT, FR give positions 1, 0, 2.
std::vector<int> TEUCountrys::IsoOrder(const TMemTable& table)
{
    const int n = table.RecordCount();
    std::vector<int> order(static_cast<size_t>(n));
    std::vector<QString> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[size_t(i)] = i;
        keys[size_t(i)] = table.RecordAt(i).AsString(QStringLiteral("ISO"));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    return order;
}

bool TEUCountrys::LoadTables(const QString& fileName, TUserMessages* notices)
{
    // Without a Storage callback a default-constructed storage is used.
    const TCountryTableStorage storage = Storage ? Storage() : TCountryTableStorage();
    const QString& group = storage.Client;
    bool ok = true;
    for (TMemTable* table : {m_eu.get(), m_own.get(), m_foreign.get(), m_id.get()}) {
        // Cancel drops an unposted edit before the table is emptied and reloaded; a failed load
        // only clears ok, and the remaining tables are still read.
        table->Cancel();
        table->EmptyTable();
        QString error;
        if (LoadTableFromXml(fileName, *table, group, &error, notices) < 0)
            ok = false;
        // CheckEUCountries runs after every EU load, even a failed one; SaveConfig is called only
        // when it changed the table and a callback is set.
        if (table == m_eu.get() && CheckEUCountries(storage.BMD) && storage.SaveConfig)
            storage.SaveConfig();
        if (table == m_own.get())
            EnsureHomeCountry();
    }
    // OwnISO comes from the first own row in ISO order and is empty only when the own table still
    // has no rows.
    const std::vector<int> order = IsoOrder(*m_own);
    OwnISO = order.empty() ? QString() : m_own->RecordAt(order.front()).AsString(QStringLiteral("ISO"));
    return ok;
}

bool TEUCountrys::SaveTables(const QString& fileName, TUserMessages* errors)
{
    const TCountryTableStorage storage = Storage ? Storage() : TCountryTableStorage();
    const QString& group = storage.Client;
    bool ok = true;
    for (TMemTable* table : {m_eu.get(), m_own.get(), m_foreign.get(), m_id.get()}) {
        table->CheckBrowseMode();
        // With NoSave nothing is written, but the table is still emptied below.
        if (!storage.NoSave) {
            QString error;
            if (!SaveTableToXml(fileName, *table, group, false, true, false, QString(), &error)) {
                ok = false;
                const QString text = QStringLiteral("Die Tabelle %1 konnte nicht in %2 gespeichert werden.\n%3")
                                         .arg(table->Name(), fileName, error);
                if (errors)
                    errors->append({QStringLiteral("Einstellungen"), text, TMsgDlgType::Error});
                else
                    WriteLog(text);
                continue; // keep the rows: nothing of them is lost
            }
        }
        // Each table that was saved, and every table under NoSave, is left empty, so the data has
        // to be read again through LoadTables.
        table->EmptyTable();
    }
    return ok;
}

void TEUCountrys::FillCountryList(QStringList& list, bool withThirdCountries) const
{
    list.clear();
    for (int pos : IsoOrder(*m_own)) {
        const TMemRecord row = m_own->RecordAt(pos);
        if (row.AsString(QStringLiteral("NewISO")).isEmpty())
            list << row.AsString(QStringLiteral("ISO"));
    }
    // Own rows with NewISO set are left out above. Foreign codes are upper-cased only after
    // sorting, so with foreign rows CH and at, CH sorts first because uppercase letters sort
    // before lowercase; with own DE the list is DE, CH, AT, EU.
    for (int pos : IsoOrder(*m_foreign))
        list << m_foreign->RecordAt(pos).AsString(QStringLiteral("ISO")).toUpper();
    list << EU;
    if (withThirdCountries)
        list << ThirdCountry;
}

int TEUCountrys::FirstInIsoOrder(const TMemTable& table)
{
    // The row IsoOrder puts first: the least code, the first row of the table among equal ones.
    int first = -1;
    QString least;
    for (int i = 0; i < table.RecordCount(); ++i) {
        QString iso = table.RecordAt(i).AsString(QStringLiteral("ISO"));
        // Gives -1 for an empty table, and finds IsoOrder's first row without building and sorting
        // the whole order.
        if (first < 0 || iso < least) {
            first = i;
            least = std::move(iso);
        }
    }
    return first;
}

namespace {

// A row's field as text, as TMemRecord::AsString gives it (an empty text
// without the field), by the field's position: for the look-ups the read asks
// for every document, which find the field once and not for every row.
QString FieldText(const TMemTable& table, const TMemRecord& row, int field)
{
    return field >= 0 && row.IsValid() ? MemField::ValueToText(table.FieldDef(field), row.Value(field)) : QString();
}

// Whether a row's field reads as `code` (its FieldText): a text field's value
// is compared where it lies, without a copy of it made as text (the look-ups
// compare the field of every row of their table, for every document).
bool FieldTextIs(const TMemTable& table, const TMemRecord& row, int field, const QString& code)
{
    if (field >= 0 && row.IsValid() && table.FieldDef(field).DataType == TFieldType::String) {
        const QVariant value = row.Value(field);
        // Only a value stored as a QString takes the direct comparison; any other type goes
        // through FieldText.
        if (value.metaType() == QMetaType::fromType<QString>())
            return *static_cast<const QString*>(value.constData()) == code;
    }
    return FieldText(table, row, field) == code;
}

} // namespace

bool TEUCountrys::IsEUCountryOnDate(const QString& code, const QDateTime& date, bool byVehicleCode) const
{
    const QString key = byVehicleCode ? QStringLiteral("Postal") : QStringLiteral("ISO");
    // A row answers true while its exit day number is above the date's day number minus 1, so the
    // exit day itself still counts. Example: with exit day 100, dates at 100.0 or 100.9 give 99.0
    // or 99.9, which are below 100, so the result is true; a date at 101.0 gives 100.0, so the
    // result is false.
    const double dayBefore = DateTimeToDays(date) - 1.0;
    // Without such a field the index is -1, FieldTextIs never matches and the answer is false. The
    // code is compared as stored, case-sensitively.
    const int keyField = m_eu->FindField(key);
    // Any row of the code that has not left by then answers: the rows are taken
    // as they lie (the read asks this for every document).
    for (int pos = 0; pos < m_eu->RecordCount(); ++pos) {
        const TMemRecord row = m_eu->RecordAt(pos);
        if (!FieldTextIs(*m_eu, row, keyField, code))
            continue;
        const QDate exit = row.AsDate(QStringLiteral("exitDate"));
        if (!exit.isValid() || double(DateToDays(exit)) > dayBefore)
            return true;
    }
    return false;
}

bool TEUCountrys::GetSpecialTerritory(const QString& shipFrom, bool shipFromInEU, const QString& shipTo,
                                      bool hasVatId, const QString& postalCode, QString& target,
                                      const TSalesReadSettings& settings) const
{
    // The target is cleared first, so it is empty whenever false is returned; the checks run in
    // this order and the first one that matches decides.
    target.clear();
    for (const QLatin1String country : {QLatin1String("ES"), QLatin1String("IT"), QLatin1String("FR")}) {
        // The same country at both ends with a VAT id gives, for example, "ES-EU". This check
        // comes before the postal-code checks, so an ES-to-ES sale with a VAT id and a postal code
        // in CanaryRanges still gets "ES-EU".
        if (shipTo == country && shipFrom == country && hasVatId) {
            target = QString(country) + QLatin1String("-EU");
            return true;
        }
    }
    // This runs before the DE-to-DE rule, so with the setting on, a DE-to-DE shipment from the EU
    // to this postal code gets the third-country target, not "DE".
    if (HelgolandAsThirdCountry(settings) && shipFromInEU && shipTo == QLatin1String("DE")
        && postalCode == QLatin1String("27498")) {
        target = ThirdCountry;
        return true;
    }
    if (shipTo == QLatin1String("DE") && shipFrom == QLatin1String("DE")) {
        target = QStringLiteral("DE");
        return true;
    }
    if (shipTo == QLatin1String("ES") && IsCanaryIslandsZip(postalCode)) {
        target = ThirdCountry;
        return true;
    }
    if (shipTo == QLatin1String("IT")) {
        static const QStringList sanMarino = {QStringLiteral("47890"), QStringLiteral("47891"), QStringLiteral("47892"),
                                              QStringLiteral("47893"), QStringLiteral("47894"), QStringLiteral("47895"),
                                              QStringLiteral("47896")};
        if (postalCode == QLatin1String("23030") || sanMarino.contains(postalCode)) {
            target = ThirdCountry;
            return true;
        }
    }
    if (shipTo == QLatin1String("GB")
        && (postalCode.startsWith(QLatin1String("GY")) || postalCode.startsWith(QLatin1String("JE")))) {
        target = ThirdCountry;
        return true;
    }
    return false;
}

QString TEUCountrys::FindForeignCountry(const QString& code, bool& schwelle, bool& schwelleOwn) const
{
    // Both flags are reset, so they read false when the code is not found and an empty text is
    // returned.
    schwelle = false;
    schwelleOwn = false;
    // Of the rows of the code (in any case) the one first in code order: the
    // least code as written, the first row of the table among equal ones.
    int found = -1;
    QString foundIso;
    for (int pos = 0; pos < m_foreign->RecordCount(); ++pos) {
        QString iso = m_foreign->RecordAt(pos).AsString(QStringLiteral("ISO"));
        // Only the table's code is upper-cased, so a code passed in with lowercase letters never
        // matches.
        if (iso.toUpper() == code && (found < 0 || iso < foundIso)) {
            found = pos;
            foundIso = std::move(iso);
        }
    }
    if (found < 0)
        return QString();
    const TMemRecord row = m_foreign->RecordAt(found);
    schwelle = row.AsBoolean(QStringLiteral("Schwelle"));
    schwelleOwn = row.AsBoolean(QStringLiteral("SchwelleOWN"));
    return foundIso.toUpper();
}

QString TEUCountrys::FindOwnCountry(const QString& code) const
{
    // The rows of one code keep their table order in code order: the first row of the table is the one.
    const int isoField = m_own->FindField(QStringLiteral("ISO"));
    for (int pos = 0; pos < m_own->RecordCount(); ++pos) {
        const TMemRecord row = m_own->RecordAt(pos);
        if (FieldTextIs(*m_own, row, isoField, code))
            return OwnCode(row);
    }
    return QString();
}

QString TEUCountrys::ForeignTaxTarget(const QString& fromForeign, const QString& to, const QDateTime& date,
                                      bool dashForm) const
{
    // Worked case: from CH, to FR with FR not in the foreign table and an EU member on the date.
    // With the dash form on, the result is "CH-EU"; without it, EU. A destination in the foreign
    // table with Schwelle set gives its own code, upper-cased.
    bool s2 = false;
    bool so2 = false;
    const QString t = FindForeignCountry(to, s2, so2);
    const bool toInEU = IsEUCountryOnDate(to, date, false);
    if (!t.isEmpty()) {
        if (s2)
            return t;
        if (toInEU)
            return dashForm ? fromForeign + QStringLiteral("-EU") : EU;
        return fromForeign;
    }
    if (toInEU)
        return dashForm ? fromForeign + QStringLiteral("-EU") : EU;
    return dashForm ? fromForeign + QStringLiteral("-") + ThirdCountry : ThirdCountry;
}

void TEUCountrys::GetTaxTarget(QString& taxTarget, bool hasVatId, bool withForeignCountries, const QString& shipTo,
                               const QString& shipFrom, bool shipFromInEU, const QString& postalCode,
                               const QDateTime& date, bool shipToIsVehicleCode,
                               const TSalesReadSettings& settings) const
{
    // A ship-to given as a vehicle code is turned into an ISO code before any rule sees it.
    QString to = shipToIsVehicleCode ? VehicleCodeToISO(shipTo) : shipTo;
    QString from = shipFrom;
    const bool dashForm = DashForm(settings);

    // A special territory decides on its own; GetSpecialTerritory has already written taxTarget.
    if (GetSpecialTerritory(from, shipFromInEU, to, hasVatId, postalCode, taxTarget, settings))
        return;

    const int firstOwn = FirstInIsoOrder(*m_own);
    // An empty ship-from falls back to the first own row in ISO order, using its NewISO when that
    // is set.
    if (from.isEmpty() && firstOwn >= 0)
        from = OwnCode(m_own->RecordAt(firstOwn));

    QString homeISO;
    // homeISO is set only when the own table has exactly one row; with several rows it stays
    // empty, and the VAT-id rule below then answers from-EU for any non-empty from.
    if (m_own->RecordCount() == 1)
        homeISO = m_own->RecordAt(0).AsString(QStringLiteral("ISO"));

    if (homeISO == QLatin1String("CH") && from == QLatin1String("CH") && to == QLatin1String("LI")) {
        taxTarget = QStringLiteral("CH");
        return;
    }

    // Example with the single own row DE: a VAT-id sale from DE to FR, an EU member on the date,
    // gives EU; from AT to FR gives "AT-EU". The dash setting is not consulted here.
    if (hasVatId && to != from && IsEUCountryOnDate(to, date, false)) {
        taxTarget = from != homeISO ? from + QStringLiteral("-EU") : EU;
        return;
    }

    const QString toOwn = FindOwnCountry(to);
    QString fromOwn = FindOwnCountry(from);
    // s starts true so that, when no foreign lookup changes it, the final check keeps an
    // own-country target; so is read only in the foreign branch.
    bool s = true;
    bool so = false;

    // Ship-from is not an own country and foreign countries are considered, so the result depends
    // on whether from is in the foreign table.
    if (withForeignCountries && fromOwn.isEmpty()) {
        fromOwn = FindForeignCountry(from, s, so);
        if (!fromOwn.isEmpty()) {
            // to equals toOwn only when to is an own row whose OwnCode is itself; a row with
            // NewISO set makes this false.
            if (to == toOwn) {
                // With SchwelleOWN set, a VAT id gives from-EU and no VAT id gives the own code;
                // without SchwelleOWN the dash setting chooses between fromOwn-EU and EU.
                if (so)
                    taxTarget = hasVatId ? from + QStringLiteral("-EU") : toOwn;
                else
                    taxTarget = dashForm ? fromOwn + QStringLiteral("-EU") : EU;
            } else if (to == from) {
                taxTarget = to;
            } else {
                taxTarget = ForeignTaxTarget(fromOwn, to, date, dashForm);
            }
        } else if (to == toOwn) {
            taxTarget = toOwn;
        } else {
            taxTarget = IsEUCountryOnDate(to, date, false) ? EU : ThirdCountry;
        }
        return;
    }

    // Ship-from is an own country, or foreign countries are off. Example with the foreign row CH
    // and Schwelle set: to CH gives "CH". With Schwelle cleared, s is false and CH, not an EU
    // member, gives the third-country target. A destination found nowhere is EU or third country
    // depending on the date.
    taxTarget = toOwn;
    if (withForeignCountries && taxTarget.isEmpty())
        taxTarget = FindForeignCountry(to, s, so);
    if (taxTarget.isEmpty() || !s)
        taxTarget = IsEUCountryOnDate(to, date, false) ? EU : ThirdCountry;
}

int TEUCountrys::DefaultThreshold(const QString& iso, QString& note)
{
    // The note is cleared first, so it stays empty unless one of the lists below sets it; a code
    // in none of the lists gets 0.
    note.clear();
    static const QStringList standard = {"BE", "EE", "FI", "GR", "IE", "IT", "LV", "MT",
                                         "AT", "PT", "SK", "SI", "ES", "HU", "CY"};
    if (standard.contains(iso))
        return 35000;
    if (iso == QLatin1String("FR")) {
        note = QStringLiteral("bis 2015: 100.000 EUR");
        return 35000;
    }
    if (iso == QLatin1String("DE") || iso == QLatin1String("LU") || iso == QLatin1String("NL"))
        return 100000;
    struct TForeign {
        const char* ISO;
        int Threshold;
        const char* Note;
    };
    static const TForeign foreign[] = {
        {"BG", 35791, "70.000 BGN"},  {"DK", 37557, "280.000 DKK"}, {"HR", 35413, "270.000 HRK"},
        {"LT", 37212, "125.000 LTL"}, {"PL", 37571, "160.000 PLN"}, {"RO", 26600, "118.000 RON"},
        {"SE", 34179, "320.000 SEK"}, {"CZ", 42048, "1.140.000 CZK"}, {"GB", 97292, "70.000 GBP"},
    };
    for (const TForeign& f : foreign) {
        if (iso == QLatin1String(f.ISO)) {
            note = QString::fromUtf8(f.Note);
            return f.Threshold;
        }
    }
    return 0;
}

void TEUCountrys::AppendEUCountry(const QString& iso, const QString& country, const QString& postal)
{
    // The threshold is set here, so the EU post hook finds it valid and only marks the table
    // changed; the note is written only when it is not empty.
    QString note;
    const int threshold = DefaultThreshold(iso, note);
    m_eu->Append();
    m_eu->SetValue(QStringLiteral("ISO"), iso);
    m_eu->SetValue(QStringLiteral("Country"), country);
    m_eu->SetValue(QStringLiteral("Postal"), postal.isEmpty() ? iso : postal);
    m_eu->SetValue(QStringLiteral("threshold"), threshold);
    if (!note.isEmpty())
        m_eu->SetValue(QStringLiteral("thresholdCur"), note);
    if (iso == QLatin1String("GB"))
        m_eu->SetValue(QStringLiteral("exitDate"), QDate(2020, 12, 31));
    m_eu->Post();
}

bool TEUCountrys::CheckEUCountries(bool bmdEdition)
{
    m_eu->CheckBrowseMode();
    // find rebuilds IsoOrder on each call, so rows appended in the meantime are seen; it gives the
    // first row of the code in ISO order, or -1.
    auto find = [this](const QString& iso) {
        for (int pos : IsoOrder(*m_eu)) {
            if (m_eu->RecordAt(pos).AsString(QStringLiteral("ISO")) == iso)
                return pos;
        }
        return -1;
    };

    // An empty table gets the full default list and true is returned. DE is added only when
    // bmdEdition is true, AT only when it is false, and codes already present are skipped.
    if (m_eu->RecordCount() == 0) {
        static const TEUDefault defaults[] = {
            {"BE", "Belgien", "B"},       {"BG", "Bulgarien", ""},   {"DK", "Dänemark", ""},
            {"DE", "Deutschland", "D"},   {"EE", "Estland", "EST"},  {"FI", "Finnland", "FIN"},
            {"FR", "Frankreich", "F"},    {"GR", "Griechenland", ""}, {"IE", "Irland", "IRL"},
            {"IT", "Italien", "I"},       {"HR", "Kroatien", ""},    {"LV", "Lettland", ""},
            {"LT", "Litauen", ""},        {"LU", "Luxemburg", "L"},  {"MT", "Malta", "M"},
            {"NL", "Niederlande", "ML"},  {"XI", "Nordirland", ""},  {"AT", "Österreich", "A"},
            {"PL", "Polen", ""},          {"PT", "Portugal", ""},    {"RO", "Rumänien", ""},
            {"SE", "Schweden", "S"},      {"SK", "Slowakei", ""},    {"SI", "Slowenien", "SLO"},
            {"ES", "Spanien", "E"},       {"CZ", "Tschechien", ""},  {"HU", "Ungarn", "H"},
            {"GB", "Vereinigtes Königreich", "GB"}, {"CY", "Zypern", ""},
        };
        const bool bmd = bmdEdition;
        for (const TEUDefault& d : defaults) {
            const QString iso = QLatin1String(d.ISO);
            if (iso == QLatin1String("DE") && !bmd)
                continue;
            if (iso == QLatin1String("AT") && bmd)
                continue;
            if (find(iso) >= 0)
                continue;
            AppendEUCountry(iso, QString::fromUtf8(d.Country), QString::fromUtf8(d.Postal));
        }
        return true;
    }

    // A table that already has rows is repaired instead: an FR threshold above 35001 is set back
    // to 35000 with its note, a missing XI row is added, and a GB row without an exit date gets
    // one with threshold 0. The result tells whether any of these changed the table.
    bool changed = false;
    const int fr = find(QStringLiteral("FR"));
    if (fr >= 0 && m_eu->RecordAt(fr).AsInteger(QStringLiteral("threshold")) > 35001) {
        // Edit works on the current record, so the cursor is first moved to the found row, given
        // as position + 1.
        m_eu->SetRecNo(fr + 1);
        m_eu->Edit();
        m_eu->SetValue(QStringLiteral("threshold"), 35000);
        m_eu->SetValue(QStringLiteral("thresholdCur"), QStringLiteral("bis 2015: 100.000 EUR"));
        m_eu->Post();
        changed = true;
    }
    if (find(QStringLiteral("XI")) < 0) {
        m_eu->Append();
        m_eu->SetValue(QStringLiteral("ISO"), QStringLiteral("XI"));
        m_eu->SetValue(QStringLiteral("Country"), QStringLiteral("Nordirland"));
        m_eu->SetValue(QStringLiteral("Postal"), QStringLiteral("XI"));
        // The threshold is given as 0 so the post hook does not fill in a default; thresholdCur
        // stays empty.
        m_eu->SetValue(QStringLiteral("threshold"), 0);
        m_eu->Post();
        changed = true;
    }
    const int gb = find(QStringLiteral("GB"));
    if (gb >= 0 && !m_eu->RecordAt(gb).AsDate(QStringLiteral("exitDate")).isValid()) {
        m_eu->SetRecNo(gb + 1);
        m_eu->Edit();
        m_eu->SetValue(QStringLiteral("exitDate"), QDate(2020, 12, 31));
        m_eu->SetValue(QStringLiteral("threshold"), 0);
        m_eu->SetValue(QStringLiteral("thresholdCur"), QStringLiteral("ab 2021: 0 GBP"));
        m_eu->Post();
        changed = true;
    }
    return changed;
}

void TEUCountrys::EnsureHomeCountry()
{
    m_own->CheckBrowseMode();
    // Only an empty own table gets the single DE row; its post marks the table changed through the
    // hook.
    if (m_own->RecordCount() > 0)
        return;
    m_own->Append();
    m_own->SetValue(QStringLiteral("ISO"), QStringLiteral("DE"));
    m_own->SetValue(QStringLiteral("Country"), QStringLiteral("Deutschland"));
    m_own->SetValue(QStringLiteral("Postal"), QStringLiteral("D"));
    m_own->Post();
}

bool IsCanaryIslandsZip(const QString& postalCode)
{
    // Input with no digits, or whose digits do not convert to a number, gives false. The ranges
    // are inclusive, so 38100 lies in 38001 to 38350 and gives true.
    const QString digits = KeepDigits(postalCode, false);
    if (digits.isEmpty())
        return false;
    bool ok = false;
    const qlonglong zip = digits.toLongLong(&ok);
    if (!ok)
        return false;
    for (const TZipRange& range : CanaryRanges) {
        if (zip >= range.Low && zip <= range.High)
            return true;
    }
    return false;
}
