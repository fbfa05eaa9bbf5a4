/*
 * Builds a dialog that shows a caller-supplied table of corrections in one grid and ends with
 * accept or reject, so the caller learns from the exec result whether the corrections are to be
 * reported. The grid model reads the table directly, and nothing here edits or copies its rows.
 */
#include "oss/ui/MDLOSSCorrections.h"

#include "base/ui/DMImages.h"
#include "oss/ui/OSSGridModel.h"
#include "settings/KnowledgeBase.h"
#include "base/UrlOpener.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TMDLOSSCorrections::TMDLOSSCorrections(TMemTable& corrections, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLOSSCorrections"));
    setWindowTitle(QStringLiteral("Korrekturen der OSS Meldungen"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Korrekturen"), this);
    auto* boxLayout = new QVBoxLayout(box);
    // Each column entry gives caption, table field and display format; the three amount columns
    // use "0.00" for two decimals, while year, quarter, country and remark are shown as stored.
    Model = new TOSSGridModel({{"Jahr", "YEAR", ""},
                               {"Quartal", "Q", ""},
                               {"Land", "ISO", ""},
                               {"gemeldeter Wert", "VALUEOLD", "0.00"},
                               {"Änderung", "VALUEDIF", "0.00"},
                               {"schon gemeldete Änderungen", "VALUEOLDDIF", "0.00"},
                               {"neuer Wert", "VALUENEW", "0.00"},
                               {"Bemerkung", "REMARK", ""}},
                              this);
    Model->SetErrorMarker(QStringLiteral("REMARK"), QString());
    // The model keeps a pointer to the caller's table, so that table must outlive the dialog.
    Model->SetTable(&corrections);
    DBGrid1 = NewOSSGrid(QStringLiteral("DBGrid1"), Model, box);
    boxLayout->addWidget(DBGrid1);
    layout->addWidget(box, 1);
    auto* buttons = new QHBoxLayout;
    SpeedButton1 = new QPushButton(DMImages::Image(DMImages::TImageList::Buttons, 16), QStringLiteral("Korrekturen können gemeldet werden"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SBAbort = new QPushButton(DMImages::Image(DMImages::TImageList::Buttons, 14), QStringLiteral("Korrekturen nicht melden"), this);
    SBAbort->setObjectName(QStringLiteral("SBAbort"));
    BBCostunitSetupHelp = new QPushButton(DMImages::Image(DMImages::TImageList::Buttons, 15), QStringLiteral("Benötigen Sie Hilfe ?"), this);
    BBCostunitSetupHelp->setObjectName(QStringLiteral("BBCostunitSetupHelp"));
    BBCostunitSetupHelp->setStyleSheet(QStringLiteral("background-color: #FFFF8C; color: black;"));
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SBAbort);
    buttons->addWidget(BBCostunitSetupHelp, 1);
    layout->addLayout(buttons);
    // Confirming maps to accept and the abort button to reject; the dialog reports nothing itself
    // and leaves the rest to whoever called exec.
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(SBAbort, &QPushButton::clicked, this, &QDialog::reject);
    connect(BBCostunitSetupHelp, &QPushButton::clicked, this,
            [] { OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=fibu:oss:corrections")); });
    resize(1000, 360);
}
