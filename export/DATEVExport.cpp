#include "export/DATEVExport.h"

#include "export/FibuPaymentData.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/Prompt.h"

namespace {

bool DigitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}

int LetterIndex(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return 0;
    const QChar c = t.at(0);
    if (c < QLatin1Char('a') || c > QLatin1Char('z'))
        return 0;
    return c.unicode() - 'a' + 1;
}

bool ResolvePersonalAccount(qint64& account, const QString& accountTemplate, int month,
                            const QString& email, const QString& name,
                            qint64 defaultCollectiveAccount, qint32 fallbackAccount)
{
    QString text = accountTemplate.toUpper();
    bool replaced = false;
    if (text.contains(QLatin1String("%MONAT%")) && month > 0) {
        text.replace(QLatin1String("%MONAT%"), TwoDigits(month));
        replaced = true;
    } else if (text.contains(QLatin1String("%MAIL%")) && !email.isEmpty()) {
        text.replace(QLatin1String("%MAIL%"), TwoDigits(LetterIndex(email)));
        replaced = true;
    } else if (text.contains(QLatin1String("%NAME%")) && !name.isEmpty()) {
        text.replace(QLatin1String("%NAME%"), TwoDigits(LetterIndex(name)));
        replaced = true;
    }

    if (replaced) {
        bool ok = false;
        const qint32 value = text.trimmed().toInt(&ok);
        if (!ok) {
            account = fallbackAccount;
            return false;
        }
        account = value;
        return true;
    }

    bool ok = false;
    const qint64 value = DigitsOnly(text) ? text.toLongLong(&ok) : 0;
    account = ok ? value : defaultCollectiveAccount;
    return false;
}

TDATEVExport::TDATEVExport(const TFibuPaymentData& batch, const QStringList* pdfFiles)
{
    if (batch.Period) {
        FirstMonthIndex = batch.Period->LowMonth;
        LastMonthIndex = batch.Period->HighMonth;
    }
    BatchKind = batch.SourceKind;
    if (pdfFiles)
        for (const QString& name : *pdfFiles)
            Files.AddFile(name, FibuFileKind::DocumentPDF);
}

TDATEVExport::~TDATEVExport() = default;

void TDATEVExport::ShowMessage(const QString& text)
{
    MessageDlg(QStringLiteral("DATEV-Export"), text, TMsgDlgType::Error, {Btn::OK});
}

void TDATEVExport::GetDocumentNumbers(const QString& auftragNo, const QString& rechNo, const QString& orderNo,
                                      const QString& inetOrderNo, int kind, QString& order, QString& invoice,
                                      QString& third)
{
    order = auftragNo;
    invoice = rechNo;
    third = kind == 2 ? orderNo : inetOrderNo;
}

void FixVATIDCountryPrefix(QString& text)
{
    const bool mlToNl = GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->ConvertMLtoNL;
    if (text == QLatin1String("GR"))
        text = QStringLiteral("EL");
    else if (text == QLatin1String("SL"))
        text = QStringLiteral("SI");
    else if (text == QLatin1String("IR"))
        text = QStringLiteral("IE");
    else if (text == QLatin1String("ML") && mlToNl)
        text = QStringLiteral("NL");
    if (text.size() == 2) {
        const bool codes = !GlobalLocal || !GlobalLocal->DATEV || GlobalLocal->DATEV->EUCountryCodes;
        if (!TCommonFibuFuncs::IsEUCountry(text) || !codes)
            text.clear();
    }
}
