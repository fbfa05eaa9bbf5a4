#include "taxrules/ConfigDBTaxLedgerServices.h"

#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/Log.h"
#include "settings/Prompt.h"
#include "taxrules/CachedTable.h"
#include "taxrules/DBConfig.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

std::unique_ptr<ICurrencyRateQuestion>& InstalledQuestion()
{
    static std::unique_ptr<ICurrencyRateQuestion> question;
    return question;
}

bool CalcForeignCurrency()
{
    return GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->CalcForeignCurrency;
}

// The hourglass of the caller gives way to the normal cursor while the user is asked.
class TNormalCursor
{
public:
    explicit TNormalCursor(bool active) : m_active(active && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~TNormalCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_active;
};

} // namespace

ICurrencyRateQuestion* CurrencyRateQuestion()
{
    return InstalledQuestion().get();
}

std::unique_ptr<ICurrencyRateQuestion> SetCurrencyRateQuestion(std::unique_ptr<ICurrencyRateQuestion> question)
{
    std::unique_ptr<ICurrencyRateQuestion> previous = std::move(InstalledQuestion());
    InstalledQuestion() = std::move(question);
    return previous;
}

TConfigDBTaxLedgerServices::TConfigDBTaxLedgerServices(TDBConfig* config) : m_config(config) {}

double TConfigDBTaxLedgerServices::GetCurrencyFactor(const QString& currency, int monthIndex, int& direction,
                                                     bool hourglassOn, const QString& baseCurrency, bool force)
{
    if (!m_config || !(CalcForeignCurrency() || force))
        return 0.0;

    double result = 0.0;
    bool found = false;
    {
        QString error;
        std::unique_ptr<TConfigConnection> reader = m_config->NewConnection(&error);
        if (reader) {
            QSqlQuery query(reader->Database());
            if (reader->Select(query,
                               QStringLiteral("Select * from TAXCURRENCY\nwhere (MONTHYEAR = :MONTHYEAR)\nand (CUR = :CUR)"),
                               {{QStringLiteral("MONTHYEAR"), monthIndex}, {QStringLiteral("CUR"), SqlText(currency)}},
                               &error)
                && query.next()) {
                found = query.value(QStringLiteral("CUR")).toString() == currency;
                result = query.value(QStringLiteral("FACTOR")).toDouble();
            }
            query.finish();
            reader->Rollback();
        }
    }
    if (found)
        return result;
    result = 0.0;

    ICurrencyRateQuestion* question = CurrencyRateQuestion();
    if (!question)
        return 0.0;
    TNormalCursor cursor(hourglassOn);
    int chosen = direction;
    double rate = 0.0;
    if (!question->Ask(monthIndex, currency, baseCurrency, chosen, rate))
        return 0.0;
    result = rate;
    direction = chosen;
    if (result == 0.0) {
        MessageDlg(QStringLiteral("Einstellungen"), QStringLiteral("Ein Kurs mit dem Wert 0 kann nicht abgespeichert werden!"),
                   TMsgDlgType::Warning, {Btn::OK});
        return 0.0;
    }

    QString error;
    const bool stored =
        m_config->ExecSQL(QStringLiteral("INSERT INTO TAXCURRENCY (\"CUR\", \"MONTHYEAR\", \"DATERANGE\", \"FACTOR\") "
                                         "values (:CUR, :MONTHYEAR, :DATERANGE, :FACTOR)"),
                          {{QStringLiteral("CUR"), SqlText(currency)},
                           {QStringLiteral("MONTHYEAR"), monthIndex},
                           {QStringLiteral("DATERANGE"), MonthIndexToText(monthIndex, false)},
                           {QStringLiteral("FACTOR"), result}},
                          &error)
        && m_config->Commit(&error);
    if (!stored) {
        m_config->Rollback();
        WriteLog(QStringLiteral("Kurs %1 %2 konnte nicht gespeichert werden: %3")
                     .arg(currency, MonthIndexToText(monthIndex, false), error));
        ShowMessageBox(QStringLiteral("Einstellungen"),
                       QStringLiteral("Der Kurs konnte nicht gespeichert werden:\n%1").arg(error), TMsgDlgType::Error);
    }
    m_config->Close();
    return result;
}

bool TConfigDBTaxLedgerServices::HasLedgerRows(bool sales)
{
    if (!m_config)
        return false;
    const QString table = sales ? QStringLiteral("TAXLEDGER") : QStringLiteral("TAXLEDGERPURCHASE");
    QString error;
    std::unique_ptr<TConfigConnection> reader = m_config->NewConnection(&error);
    if (!reader)
        return false;
    bool result = false;
    {
        QSqlQuery query(reader->Database());
        if (reader->Select(query, QStringLiteral("select count(*) as ANZAHL from ") + table
                                      + QStringLiteral("\nwhere (CLIENT = :CLIENT)"),
                           {{QStringLiteral("CLIENT"), m_config->Client}}, &error)
            && query.next())
            result = query.value(QStringLiteral("ANZAHL")).toLongLong() > 0;
        query.finish();
    }
    reader->Rollback();
    return result;
}

bool TConfigDBTaxLedgerServices::LoadSimpleLedgerRows()
{
    SimpleRows.clear();
    SimpleCount = 0;
    if (!m_config)
        return false;
    QString error;
    std::unique_ptr<TConfigConnection> reader = m_config->NewConnection(&error);
    bool ok = reader != nullptr;
    if (reader) {
        QSqlQuery query(reader->Database());
        ok = reader->Select(query, QStringLiteral("Select * from TAXLEDGERSIMPLE\nwhere (CLIENT = :CLIENT)\nORDER BY ID"),
                            {{QStringLiteral("CLIENT"), m_config->Client}}, &error);
        while (ok && query.next()) {
            const QSqlRecord r = query.record();
            RLedgerSimple row;
            row.Ledger = r.value(QStringLiteral("LEDGER")).toString();
            row.ArtNo = r.value(QStringLiteral("ARTNO")).toString();
            row.Issue = r.value(QStringLiteral("ISSUE")).toString();
            const QVariant vat = r.value(QStringLiteral("VAT"));
            row.Vat = vat.isNull() || vat.toString().isEmpty() ? 0.0 : vat.toDouble();
            row.Automatic = r.value(QStringLiteral("AUTOMATIC")).toInt() != 0;
            row.Country = r.value(QStringLiteral("COUNTRY")).toString();
            row.UstId = r.value(QStringLiteral("USTID")).toString();
            const QString source = r.value(QStringLiteral("SOURCEISO")).toString().trimmed().toUpper();
            row.SourceISO = source == QLatin1String("-") || source == QLatin1String("EGAL") ? QString() : source;
            SimpleRows.push_back(row);
            SimpleCount = int(SimpleRows.size());
        }
        query.finish();
        reader->Rollback();
    }
    if (!ok)
        WriteLog(QStringLiteral("Einfache Kontenzuordnung konnte nicht gelesen werden: ") + error);
    return ok;
}
