#pragma once
#include <QDialog>

class QPushButton;
class QTableView;
class TMemTable;
class TOSSGridModel;

// "Korrekturen der OSS Meldungen": the corrections of earlier quarters, to be
// confirmed ("Korrekturen können gemeldet werden") or refused.
class TMDLOSSCorrections : public QDialog
{
    Q_OBJECT
public:
    TMDLOSSCorrections(TMemTable& corrections, QWidget* parent = nullptr);

    TOSSGridModel* Model = nullptr;

private:
    QTableView* DBGrid1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SBAbort = nullptr;
    QPushButton* BBCostunitSetupHelp = nullptr;
};
