#include "settings/GloEUExport.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

#include <QDir>

QString RootFolder()
{
    return QDir::rootPath();
}

void TGloEUExport::SetDefaults()
{
    DutyPay.Directory = RootFolder();
    DutyPay.GetTarics = false;
    DutyPay.NoAllEUCountries = false;
    DutyPay.OnlyDomesticSales = false;
    AmaVat.Directory = RootFolder();
    AmaVat.IncoTermsBill = QStringLiteral("DAP");
    AmaVat.IncoTermsVoucher = QStringLiteral("XXX");
    AmaVat.DefaultTaric = QStringLiteral("99999000723");
    ProForma.Title.clear();
    ProForma.FilenameWithPrefix = false;
    ProForma.Directory = RootFolder();
    CurOutOfERP = false;
    ComminglingDebtor = 65000;
    ComminglingCreditor = 70000;
    SKUFilter.clear();
    Taxora.Directory.clear();
}

namespace {
template <class TKeys, class TEUExport>
void EUExportKeys(TKeys& k, TEUExport& e)
{
    k.Bool(QStringLiteral("CurOutOfERP"), e.CurOutOfERP, false);
    k.Text(QStringLiteral("AmaVat/IncoTerms/Bill"), e.AmaVat.IncoTermsBill, QStringLiteral("DAP"));
    k.Text(QStringLiteral("AmaVat/IncoTerms/Voucher"), e.AmaVat.IncoTermsVoucher, QStringLiteral("XXX"));
    k.Text(QStringLiteral("AmaVat/DefaultTaric"), e.AmaVat.DefaultTaric, QStringLiteral("99999000723"));
    k.Text(QStringLiteral("AmaVATReport/SKUFilter"), e.SKUFilter);
    k.Bool(QStringLiteral("DutyPay/GetTarics"), e.DutyPay.GetTarics, true);
    k.Bool(QStringLiteral("DutyPay/NoAllEUCountries"), e.DutyPay.NoAllEUCountries, false);
    k.Bool(QStringLiteral("DutyPay/OnlyDomesticSales"), e.DutyPay.OnlyDomesticSales, false);
    k.Text(QStringLiteral("ProForma/Title"), e.ProForma.Title, QStringLiteral("Pro-Forma Rechnung (Invoice)"));
    k.Bool(QStringLiteral("ProForma/FilenameWithPrefix"), e.ProForma.FilenameWithPrefix, false);
    k.Int(QStringLiteral("Commingling/Debtor"), e.ComminglingDebtor, 65000);
    k.Int(QStringLiteral("Commingling/Creditor"), e.ComminglingCreditor, 70000);
}
}

void TGloEUExport::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base);
    EUExportKeys(k, *this);
}

void TGloEUExport::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    EUExportKeys(k, *this);
}

void TGloEUExport::LoadFolders(const TXMLConfig& config, const QString& base, const QString& defaultFolder)
{
    const QString d = defaultFolder.isEmpty() ? RootFolder() : defaultFolder;
    const TKeyReader r(config, base);
    DutyPay.Directory = r.Text(QStringLiteral("DutyPay/Directory"), d);
    AmaVat.Directory = r.Text(QStringLiteral("AmaVat/Directory"), d);
    ProForma.Directory = r.Text(QStringLiteral("ProForma/Directory"), d);
    Taxora.Directory = r.Text(QStringLiteral("Taxora/Directory"), d);
    if (Taxora.Directory == d && !QDir(d).exists())
        QDir().mkdir(d);
}

void TGloEUExport::SaveFolders(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base);
    w.Text(QStringLiteral("DutyPay/Directory"), DutyPay.Directory);
    w.Text(QStringLiteral("AmaVat/Directory"), AmaVat.Directory);
    w.Text(QStringLiteral("ProForma/Directory"), ProForma.Directory);
    w.Text(QStringLiteral("Taxora/Directory"), Taxora.Directory);
}
