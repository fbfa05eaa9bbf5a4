/*
 * Reads and writes the EU export settings. Load and Save run one shared key list, with the
 * defaults taken from a default-constructed TGloEUExport, so the member initialisers are the only
 * place the defaults are set. The four export folders are handled apart by LoadFolders and
 * SaveFolders, against a config and base passed to those calls.
 */
#include "settings/GloEUExport.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

#include <QDir>

// QDir::rootPath, used here as the folders' member initialiser and as LoadFolders' fallback when
// no folder is passed.
QString RootFolder()
{
    return QDir::rootPath();
}

// Assigning a fresh object resets every member to its initialiser, the folders included.
void TGloEUExport::SetDefaults()
{
    *this = TGloEUExport();
}

namespace {
// Load passes a non-const object and Save a const one, so one list of keys keeps both directions
// in step; d supplies each key's default.
template <class TKeys, class TEUExport>
void EUExportKeys(TKeys& k, TEUExport& e, const TGloEUExport& d)
{
    k.Bool(QStringLiteral("CurOutOfERP"), e.CurOutOfERP, d.CurOutOfERP);
    k.Text(QStringLiteral("AmaVat/IncoTerms/Bill"), e.AmaVat.IncoTermsBill, d.AmaVat.IncoTermsBill);
    k.Text(QStringLiteral("AmaVat/IncoTerms/Voucher"), e.AmaVat.IncoTermsVoucher, d.AmaVat.IncoTermsVoucher);
    k.Text(QStringLiteral("AmaVat/DefaultTaric"), e.AmaVat.DefaultTaric, d.AmaVat.DefaultTaric);
    // The SKU filter sits under "AmaVATReport", apart from the other "AmaVat" keys.
    k.Text(QStringLiteral("AmaVATReport/SKUFilter"), e.SKUFilter, d.SKUFilter);
    k.Bool(QStringLiteral("DutyPay/GetTarics"), e.DutyPay.GetTarics, d.DutyPay.GetTarics);
    k.Bool(QStringLiteral("DutyPay/NoAllEUCountries"), e.DutyPay.NoAllEUCountries, d.DutyPay.NoAllEUCountries);
    k.Bool(QStringLiteral("DutyPay/OnlyDomesticSales"), e.DutyPay.OnlyDomesticSales, d.DutyPay.OnlyDomesticSales);
    k.Text(QStringLiteral("ProForma/Title"), e.ProForma.Title, d.ProForma.Title);
    k.Bool(QStringLiteral("ProForma/FilenameWithPrefix"), e.ProForma.FilenameWithPrefix, d.ProForma.FilenameWithPrefix);
    k.Int(QStringLiteral("Commingling/Debtor"), e.ComminglingDebtor, d.ComminglingDebtor);
    k.Int(QStringLiteral("Commingling/Creditor"), e.ComminglingCreditor, d.ComminglingCreditor);
}
}

void TGloEUExport::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base);
    EUExportKeys(k, *this, TGloEUExport());
}

void TGloEUExport::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    EUExportKeys(k, *this, TGloEUExport());
}

void TGloEUExport::LoadFolders(const TXMLConfig& config, const QString& base, const QString& defaultFolder)
{
    // An empty defaultFolder falls back to the root folder, for example "/" on Unix.
    const QString d = defaultFolder.isEmpty() ? RootFolder() : defaultFolder;
    const TKeyReader r(config, base);
    DutyPay.Directory = r.Text(QStringLiteral("DutyPay/Directory"), d);
    AmaVat.Directory = r.Text(QStringLiteral("AmaVat/Directory"), d);
    ProForma.Directory = r.Text(QStringLiteral("ProForma/Directory"), d);
    Taxora.Directory = r.Text(QStringLiteral("Taxora/Directory"), d);
    // Only the Taxora folder is created, and only when it equals the default (key missing or
    // stored with that value) and does not exist yet; QDir::mkdir makes one level, not missing
    // parents.
    if (Taxora.Directory == d && !QDir(d).exists())
        QDir().mkdir(d);
}

// Writes the four folders only; nothing is created on disk here.
void TGloEUExport::SaveFolders(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base);
    w.Text(QStringLiteral("DutyPay/Directory"), DutyPay.Directory);
    w.Text(QStringLiteral("AmaVat/Directory"), AmaVat.Directory);
    w.Text(QStringLiteral("ProForma/Directory"), ProForma.Directory);
    w.Text(QStringLiteral("Taxora/Directory"), Taxora.Directory);
}
