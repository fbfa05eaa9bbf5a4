// A second process for the tests of what happens when two programs meet:
//   bellwyn_faultprobe lock FOLDER      takes the program's lock of the settings
//                                       folder, prints "locked" and waits for the
//                                       end of its input (or to be killed)
//   bellwyn_faultprobe configdb FOLDER  opens (creates, upgrades) the configuration
//                                       database in FOLDER, prints "ok" or "failed"
// Every message the program would show goes to the standard error output.
#include "base/InstanceLock.h"
#include "base/Log.h"
#include "base/UserMessage.h"
#include "taxrules/ConfigDatabase.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

namespace {
// What the logic tells the user goes to standard error, where the test reads it.
QString PrintMessage(const TUserMessage& message)
{
    std::cerr << "MESSAGE " << message.Caption.toStdString() << ": " << message.Text.toStdString() << std::endl;
    return message.Buttons.isEmpty() ? QString() : message.Buttons.first();
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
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
            TConfigDatabase config(args.at(2), QStringLiteral("MarrowbyConfig.db"), QStringLiteral("Corrant"), &PrintMessage);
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
