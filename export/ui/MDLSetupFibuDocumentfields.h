#pragma once
#include <QDialog>
#include <functional>

class QPushButton;
class TFRSetupFibuDocumentfields;
class TOwnPosition;

// The dialog "Belegfelder Verkauf" around the document-field settings frame.
class TMDLSetupFibuDocumentfields : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSetupFibuDocumentfields(QWidget* parent = nullptr);

    // Places the dialog over the main window, fills the choices and loads the stored ones.
    void Init(const TOwnPosition& position);

    // "Änderungen speichern": the frame's choices into the settings, the main settings file written.
    void BBSaveClick();
    // "Änderungen verwerfen": closes and stores nothing (after a refused save
    // the settings get back what they held before it).
    void BBAbortClick();

public slots:
    void reject() override;
    void done(int result) override;

private:
    // Puts back what a save the settings file refused had copied into the
    // settings; a close without a successful save runs it.
    std::function<void()> m_undoRefusedSave;
    TFRSetupFibuDocumentfields* FRSetupFibuDocumentfields1 = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
};
