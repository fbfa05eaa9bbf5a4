#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class TFRJTLDBSetup;

// "JTL Datenbank Parameter": asks for the ERP database connection while the ERP
// database does not answer (at start-up and at a failed re-check). Closes with
// mrOk only after a successful connection test; any other close means that the
// caller ends the program.
class TMDLDBSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLDBSettings(QWidget* parent = nullptr);

    void FormCreate();
    // "Konfiguration speichern": stores the values, writes the settings and tests them.
    void SBSaveConfigClick();
    // Names a missing ODBC driver of the stored connection in the dialog and the log.
    void ShowDriverProblem();
    // "Programm beenden".
    void SpeedButton2Click();

    // Set by "Programm beenden".
    bool TerminateRequested() const { return m_terminate; }

private:
    bool m_terminate = false;

    QLabel* LInfo = nullptr;
    // The ODBC driver the stored connection lacks (hidden when none is missing).
    QLabel* LDriverProblem = nullptr;
    TFRJTLDBSetup* FRJTLDBSetup1 = nullptr;
    QPushButton* SBSaveConfig = nullptr;
    QPushButton* SpeedButton2 = nullptr;
};
