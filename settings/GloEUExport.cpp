#include "settings/GloEUExport.h"

#include "settings/KeyValues.h"
#include "settings/XMLConfig.h"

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

void TGloEUExport::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyReader r(config, base);
    SKUFilter = r.Text(QStringLiteral("AmaVATReport/SKUFilter"));
    CurOutOfERP = r.Bool(QStringLiteral("CurOutOfERP"), false);
    AmaVat.IncoTermsBill = r.Text(QStringLiteral("AmaVat/IncoTerms/Bill"), QStringLiteral("DAP"));
    AmaVat.IncoTermsVoucher = r.Text(QStringLiteral("AmaVat/IncoTerms/Voucher"), QStringLiteral("XXX"));
    AmaVat.DefaultTaric = r.Text(QStringLiteral("AmaVat/DefaultTaric"), QStringLiteral("99999000723"));
    DutyPay.GetTarics = r.Bool(QStringLiteral("DutyPay/GetTarics"), true);
    DutyPay.NoAllEUCountries = r.Bool(QStringLiteral("DutyPay/NoAllEUCountries"), false);
    DutyPay.OnlyDomesticSales = r.Bool(QStringLiteral("DutyPay/OnlyDomesticSales"), false);
    ProForma.Title = r.Text(QStringLiteral("ProForma/Title"), QStringLiteral("Pro-Forma Rechnung (Invoice)"));
    ProForma.FilenameWithPrefix = r.Bool(QStringLiteral("ProForma/FilenameWithPrefix"), false);
    ComminglingDebtor = r.Int(QStringLiteral("Commingling/Debtor"), 65000);
    ComminglingCreditor = r.Int(QStringLiteral("Commingling/Creditor"), 70000);
}

void TGloEUExport::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base);
    w.Bool(QStringLiteral("CurOutOfERP"), CurOutOfERP);
    w.Text(QStringLiteral("AmaVat/IncoTerms/Bill"), AmaVat.IncoTermsBill);
    w.Text(QStringLiteral("AmaVat/IncoTerms/Voucher"), AmaVat.IncoTermsVoucher);
    w.Text(QStringLiteral("AmaVat/DefaultTaric"), AmaVat.DefaultTaric);
    w.Text(QStringLiteral("AmaVATReport/SKUFilter"), SKUFilter);
    w.Bool(QStringLiteral("DutyPay/GetTarics"), DutyPay.GetTarics);
    w.Bool(QStringLiteral("DutyPay/NoAllEUCountries"), DutyPay.NoAllEUCountries);
    w.Bool(QStringLiteral("DutyPay/OnlyDomesticSales"), DutyPay.OnlyDomesticSales);
    w.Text(QStringLiteral("ProForma/Title"), ProForma.Title);
    w.Bool(QStringLiteral("ProForma/FilenameWithPrefix"), ProForma.FilenameWithPrefix);
    w.Int(QStringLiteral("Commingling/Debtor"), ComminglingDebtor);
    w.Int(QStringLiteral("Commingling/Creditor"), ComminglingCreditor);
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
