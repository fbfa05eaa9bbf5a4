#pragma once
#include <QString>

class TXMLConfig;

// The folder that stands for "no folder chosen" (the root of the file system).
QString RootFolder();

struct RDutyPay {
    QString Directory = RootFolder();
    bool GetTarics = false;
    bool NoAllEUCountries = false;
    bool OnlyDomesticSales = false;
};

struct RAmaVat {
    QString Directory = RootFolder();
    QString IncoTermsBill = QStringLiteral("DAP");
    QString IncoTermsVoucher = QStringLiteral("XXX");
    QString DefaultTaric = QStringLiteral("99999000723");
};

struct RProforma {
    QString Title;
    bool FilenameWithPrefix = false;
    QString Directory = RootFolder();
};

struct RTaxora {
    // Folder of the CSV export for the Taxora service.
    QString Directory;
};

// EU export settings (section "EUExport"). The folders live in the file-path
// settings file, the other values in the main settings file. The member
// initialisers are the defaults (a missing key of the main file gives them).
class TGloEUExport
{
public:

    RDutyPay DutyPay;
    RAmaVat AmaVat;
    RProforma ProForma;
    bool CurOutOfERP = false;
    qint32 ComminglingDebtor = 65000;
    qint32 ComminglingCreditor = 70000;
    QString SKUFilter;
    RTaxora Taxora;

    // Base is "<Client>/EUExport/".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
    // defaultFolder: the settings object's XML folder; empty means the root folder.
    // A Taxora folder that is the default and does not exist yet is created.
    void LoadFolders(const TXMLConfig& config, const QString& base, const QString& defaultFolder);
    void SaveFolders(TXMLConfig& config, const QString& base) const;
    // The values of a default-constructed object.
    void SetDefaults();
};
