/*
 * Holds the command-line switches and a few display options. The constructors apply the member
 * initialisers and then set each switch found in the arguments. Load later reads the display
 * options from the settings file and leaves an ErrorLog switch that is already on untouched. Save
 * writes only the help and grid-output options.
 */
#include "settings/Flags.h"

#include "base/AppEnv.h"
#include "base/XMLConfig.h"

#include <utility>

TFlags::TFlags()
    : TFlags(TAppEnv::Arguments())
{
}

TFlags::TFlags(const QStringList& arguments)
{
    ReadCommandLine(arguments);
}

namespace {
// Upper-cases the letters a to z only, as the switch comparison does.
QString UpperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        // Only a to z change, so the comparison does not depend on the locale or on letters
        // outside ASCII.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}
}

void TFlags::ReadCommandLine(const QStringList& arguments)
{
    const std::pair<const char*, bool TFlags::*> switches[] = {
        {"-ADMIN", &TFlags::Admin},
        {"-LOCALCONFIG", &TFlags::LocalConfig},
        {"-LOCALINI", &TFlags::LocalIni},
        {"-DEBUG", &TFlags::Debug},
        {"-DEBUGFULL", &TFlags::DebugFull},
        {"-TRACE", &TFlags::Trace},
        {"-NOUPDATECHECK", &TFlags::NoUpdateCheck},
        {"-NOSAVE", &TFlags::NoSave},
        {"-NODATABASE", &TFlags::NoDatabase},
        {"-BETA", &TFlags::Beta},
        {"-ENGLISH", &TFlags::English},
        {"-ERRORLOG", &TFlags::ErrorLog},
        {"-BLIND", &TFlags::Blind},
        {"-OFFLINE", &TFlags::Offline},
        {"-UPDATE", &TFlags::Update},
        {"-SHOWMODULS", &TFlags::ShowModuls},
        {"-TEST", &TFlags::Test},
        {"-SPLITTDB", &TFlags::SplitTDB},
        {"-SINGLEAMAZON", &TFlags::SingleAmazon},
        {"-UPLOAD", &TFlags::Upload},
        {"-DOWNLOAD", &TFlags::Download},
        {"-TRANSFERTRACKINGCODES", &TFlags::TransferTrackingCodes},
        {"-CLOSE", &TFlags::Close},
        {"-VUNE", &TFlags::Vune},
        {"-DEV", &TFlags::Dev},
        {"-BATCH", &TFlags::Batch},
    };
    for (const QString& arg : arguments) {
        const QString param = UpperAscii(arg);
        for (const auto& [text, field] : switches) {
            // The whole argument must match: "-DEBUGX" sets nothing, and unknown arguments are
            // ignored.
            if (param == QLatin1String(text)) {
                this->*field = true;
                // "-LOCALCONFIG" also turns on the local settings file switch.
                if (field == &TFlags::LocalConfig)
                    LocalIni = true;
                break;
            }
        }
    }
}

namespace {
// The display options' keys below the section; switches are kept as 1 and 0.
const QString cErrorLogKey = QStringLiteral("ErrorLog/Value");
const QString cLogsKey = QStringLiteral("Logs/Value");
const QString cShowHelpKey = QStringLiteral("Showhelp/Value");
const QString cExcelOutputKey = QStringLiteral("ExcelOutPut/Value");

int SwitchNumber(bool on)
{
    return on ? 1 : 0;
}

// The grid output is kept as "Excel" (1, the spreadsheet program) or "File" (0).
QString ExcelOutputText(int output)
{
    return output == 1 ? QStringLiteral("Excel") : QStringLiteral("File");
}

int ExcelOutputFromText(const QString& text)
{
    return text == ExcelOutputText(1) ? 1 : 0;
}

// The options without a command-line switch: the defaults of the keys.
const TFlags& Defaults()
{
    // Built with an empty argument list so that no switch leaks into the defaults; the local
    // static is built once, on first use.
    static const TFlags defaults{QStringList()};
    return defaults;
}
}

void TFlags::Load(const TXMLConfig& config, const QString& base)
{
    const TFlags& d = Defaults();
    // A switch given on the command line wins; the stored value can only turn it on, and any
    // stored number other than 1 reads as off.
    if (!ErrorLog)
        ErrorLog = config.GetValue(base + cErrorLogKey, SwitchNumber(d.ErrorLog)) == 1;
    Logs = config.GetValue(base + cLogsKey, d.Logs);
    ShowHelp = config.GetValue(base + cShowHelpKey, SwitchNumber(d.ShowHelp)) == 1;
    // Any stored text other than "Excel" reads as 0.
    ExcelOutput = ExcelOutputFromText(config.GetValue(base + cExcelOutputKey, ExcelOutputText(d.ExcelOutput)));
}

void TFlags::Save(TXMLConfig& config, const QString& base) const
{
    // ErrorLog and Logs are read by Load but not written here.
    config.SetValue(base + cShowHelpKey, SwitchNumber(ShowHelp));
    config.SetValue(base + cExcelOutputKey, ExcelOutputText(ExcelOutput));
}
