#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TOwnPosition;

// "Taxora Einstellungen": the output folder of the Taxora CSV export
// (Taxora/Directory in the file-path settings). "Änderungen speichern" stores
// it and closes with mrOk, "Änderungen verwerfen" closes with mrCancel and
// stores nothing.
class TMDLSetupEUTaxora : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSetupEUTaxora(QWidget* parent = nullptr);

    // Places the dialog over the main window and shows the stored folder.
    void Init(const TOwnPosition& position);

private:
    void BBSaveClick();
    void BBAbortClick();
    void BBSetupHelpTaxoraClick();
    void ChooseFolder();

    QLabel* LTaxoraPath = nullptr;
    QLineEdit* DETaxoraPath = nullptr;
    QToolButton* DETaxoraPathButton = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
    QPushButton* BBSetupHelpTaxora = nullptr;
};

// Creates the settings dialog over the main window, shows it modally and frees
// it. Returns the modal result (mrOk when the folder was stored).
int ShowTaxoraSettings(QWidget* mainWindow);
