#pragma once
#include <QString>
#include <QStringList>

class TXMLConfig;

// The command-line switches and the display options kept in the main settings file.
class TFlags
{
public:
    // Sets the defaults, then reads the command line (TAppEnv::Arguments()).
    TFlags();
    explicit TFlags(const QStringList& arguments);

    // Reads the switches from a list of parameters (without the program name).
    void ReadCommandLine(const QStringList& arguments);

    // Display options below Base, the path of the section "STAMMDATEN" ending in "/".
    // A missing key gives the member's initial value.
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;

    bool operator==(const TFlags&) const = default;

    bool Admin = false;
    bool ErrorLog = false;
    bool LocalIni = false;
    bool LocalConfig = false;
    bool Debug = false;
    bool DebugFull = false;
    bool Trace = false;
    bool Beta = false;
    // The edition with accounting, set at start-up from the installation defaults
    // ([Edition] Accounting), not from the command line.
    bool Accounting = false;
    // The accounting functions are offered: in the edition with accounting, or with "-BETA".
    bool AccountingFunctions() const { return Accounting || Beta; }
    bool Blind = false;
    bool NoDatabase = false;
    bool ShowHelp = true;
    QString Logs;
    bool NoSave = false;
    bool NoUpdateCheck = false;
    bool English = false;
    bool Batch = false;
    bool Offline = false;
    bool Update = false;
    bool ShowModuls = false;
    bool Test = false;
    bool SplitTDB = false;
    bool SingleAmazon = false;
    bool Vune = false;
    int ExcelOutput = 0;
    bool Upload = false;
    bool Download = false;
    bool Close = false;
    bool Dev = false;
    bool TransferTrackingCodes = false;
};
