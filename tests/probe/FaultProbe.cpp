// A second process for the tests of what happens when two programs meet:
//   bellwyn_faultprobe lock FOLDER      takes the program's lock of the settings
//                                       folder, prints "locked" and waits for the
//                                       end of its input (or to be killed)
//   bellwyn_faultprobe configdb FOLDER  opens (creates, upgrades) the configuration
//                                       database in FOLDER, prints "ok" or "failed"
// Every message the program would show goes to the standard error output.
#include "settings/base/InstanceLock.h"
#include "settings/base/Log.h"
#include "settings/base/Prompt.h"
#include "taxrules/ConfigDatabase.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

namespace {
class TErrorPrompt : public IPrompt
{
public:
    QString Ask(const QString& caption, const QString& text, TMsgDlgType, const QStringList& buttons) override
    {
        std::cerr << "MESSAGE " << caption.toStdString() << ": " << text.toStdString() << std::endl;
        return buttons.isEmpty() ? QString() : buttons.first();
    }
};
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    SetPrompt(std::make_unique<TErrorPrompt>());
    SetLogFolder(args.at(2));
    const QString mode = args.at(1);
    if (mode == QLatin1String("lock")) {
        TInstanceLock lock(args.at(2));
        if (!lock.Acquire()) {
            std::cout << "busy" << std::endl;
            return 1;
        }
        std::cout << "locked" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (mode == QLatin1String("configdb")) {
        bool failed = false;
        {
            TConfigDatabase config(args.at(2), QStringLiteral("MarrowbyConfig.db"), QStringLiteral("Corrant"));
            // No older settings to import, one client.
            config.SetImportSettings(args.value(3), 1);
            config.InitModules();
            failed = config.Failed() || !config.UpgradeErrors().isEmpty();
        }
        std::cout << (failed ? "failed" : "ok") << std::endl;
        return failed ? 1 : 0;
    }
    return 2;
}
