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
            if (param == QLatin1String(text)) {
                this->*field = true;
                if (field == &TFlags::LocalConfig)
                    LocalIni = true;
                break;
            }
        }
    }
}

void TFlags::Load(const TXMLConfig& config, const QString& base)
{
    if (!ErrorLog)
        ErrorLog = config.GetValue(base + "ErrorLog/Value", 0) == 1;
    Logs = config.GetValue(base + "Logs/Value", QString());
    ShowHelp = config.GetValue(base + "Showhelp/Value", 0) == 1;
    ExcelOutput = config.GetValue(base + "ExcelOutPut/Value", QStringLiteral("Excel")) == QLatin1String("Excel") ? 1 : 0;
}

void TFlags::Save(TXMLConfig& config, const QString& base) const
{
    config.SetValue(base + "Showhelp/Value", ShowHelp ? 1 : 0);
    config.SetValue(base + "ExcelOutPut/Value", ExcelOutput == 1 ? QStringLiteral("Excel") : QStringLiteral("File"));
}
