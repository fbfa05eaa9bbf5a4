#pragma once
#include <QString>

class TXMLConfig;

struct RDutyPay {
    QString Directory;
    bool GetTarics = false;
    bool NoAllEUCountries = false;
    bool OnlyDomesticSales = false;
};

struct RAmaVat {
    QString Directory;
    QString IncoTermsBill;
    QString IncoTermsVoucher;
    QString DefaultTaric;
};

struct RProforma {
    QString Title;
    bool FilenameWithPrefix = false;
    QString Directory;
};

struct RTaxora {
    // Folder of the CSV export for the Taxora service.
    QString Directory;
};

// EU export settings (section "EUExport"). The folders live in the file-path
// settings file, the other values in the main settings file.
class TGloEUExport
{
public:
    TGloEUExport() { SetDefaults(); }

    RDutyPay DutyPay;
    RAmaVat AmaVat;
    RProforma ProForma;
    bool CurOutOfERP = false;
    qint32 ComminglingDebtor = 0;
    qint32 ComminglingCreditor = 0;
    QString SKUFilter;
    RTaxora Taxora;

    // Base is "<Client>/EUExport/".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
    // defaultFolder: the settings object's XML folder; empty means the root folder.
    // A Taxora folder that is the default and does not exist yet is created.
    void LoadFolders(const TXMLConfig& config, const QString& base, const QString& defaultFolder);
    void SaveFolders(TXMLConfig& config, const QString& base) const;
    void SetDefaults();
};

// The folder that stands for "no folder chosen" (the root of the file system).
QString RootFolder();
