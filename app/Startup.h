#pragma once
#include <memory>

class TDMMain;
class TFOMain;
class TGlobalLocal;
class TInstanceLock;

// The program's start-up and end around the message loop: the settings object,
// the data module (with the ERP connection test), the main window.
class TStartup
{
public:
    TStartup();
    ~TStartup();

    // Everything before the message loop. False when the program ends before the
    // main window is shown (the program already running with the same settings
    // folder, missing library, damaged settings, the connection dialog left); ExitCode() then says with which code.
    bool Start();
    // The program's own start: the ERP probe, which counts every invoice of the
    // ERP, runs once the main window is shown instead of before it; the window
    // then fills in the company the probe finds. Set before Start().
    void SetProbeAfterShown(bool later) { m_probeAfterShown = later; }
    // After the message loop: the main window's and the data module's end.
    void Finish();

    int ExitCode() const { return m_exitCode; }
    TDMMain* DataModule() const { return m_dm.get(); }
    TFOMain* MainWindow() const { return m_window.get(); }

private:
    std::unique_ptr<TGlobalLocal> m_settings;
    // Held from the start to the end: one program per settings folder.
    std::unique_ptr<TInstanceLock> m_instance;
    std::unique_ptr<TDMMain> m_dm;
    std::unique_ptr<TFOMain> m_window;
    int m_exitCode = 0;
    bool m_probeAfterShown = false;
};
