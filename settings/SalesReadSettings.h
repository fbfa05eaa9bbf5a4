#pragma once
#include "settings/GloJTL.h"
#include "settings/GlobalModul.h"

#include <QString>

class TFlags;
class TGloDATEV;

// The settings a sales read and the tax rules work with: the caller (the
// program's shell) fills them from the client's settings, the edition and the
// start switches, and the read takes nothing else. They travel in the read's
// context (TSalesReadContext::Settings).
struct TSalesReadSettings {
    // The ERP-side settings of the client (connection, selection, checks).
    TGloJTL JTL;
    // The client's accounting settings: the caller's object, which outlives the
    // read; null when there are none (no accounting options then apply).
    const TGloDATEV* DATEV = nullptr;
    TEditionSwitches Edition;
    bool Blind = false;     // "-BLIND": customers by number, not by name
    bool Debug = false;     // "-DEBUG": the statements go to the log
    bool DebugFull = false; // "-DEBUGFULL": every statement and rule decision to the log
    bool NoSave = false;    // "-NOSAVE": no settings file is written
    // The period the program was started for ("-YEAR"/"-MONTH"); 0 the current one.
    quint16 Year = 0;
    quint16 Month = 0;
    // The current client's key, its group in the main settings file.
    QString Client = QStringLiteral("Client01");
    // The main settings file and the number of clients in it (the ledger rules' import).
    QString ConfigFileName;
    qint32 ClientCount = 0;

    // The values of the client's ERP and accounting settings, the edition and the
    // start switches; the client and period are set by the caller.
    static TSalesReadSettings From(const TGloJTL& jtl, const TGloDATEV* datev, const TEditionSwitches& edition,
                                   const TFlags& flags);
};
