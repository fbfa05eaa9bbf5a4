#include "export/ui/MDLSetupFibuDocumentfields.h"

#include "export/ui/FRSetupFibuDocumentfields.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/ModalFormTypes.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TMDLSetupFibuDocumentfields::TMDLSetupFibuDocumentfields(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSetupFibuDocumentfields"));
    setWindowTitle(QStringLiteral("Belegfelder Verkauf"));

    FRSetupFibuDocumentfields1 = new TFRSetupFibuDocumentfields;
    FRSetupFibuDocumentfields1->setObjectName(QStringLiteral("FRSetupFibuDocumentfields1"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(FRSetupFibuDocumentfields1);

    BBSave = new QPushButton(QStringLiteral("Änderungen speichern"), this);
    BBSave->setObjectName(QStringLiteral("BBSave"));
    BBAbort = new QPushButton(QStringLiteral("Änderungen verwerfen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    BBSave->setAutoDefault(false);
    BBAbort->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BBSave);
    buttons->addWidget(BBAbort);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    resize(980, 700);

    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuDocumentfields::BBSaveClick);
    connect(BBAbort, &QPushButton::clicked, this, &TMDLSetupFibuDocumentfields::BBAbortClick);
}

void TMDLSetupFibuDocumentfields::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    FRSetupFibuDocumentfields1->FillChoices();
    FRSetupFibuDocumentfields1->Load();
}

void TMDLSetupFibuDocumentfields::BBSaveClick()
{
    if (!GlobalLocal)
        return;
    FRSetupFibuDocumentfields1->Save();
    GlobalLocal->ConfigChanged = true;
    // A failed write was shown by the settings object; the dialog stays open.
    if (!GlobalLocal->SaveConfig())
        return;
    done(mrOk);
}

void TMDLSetupFibuDocumentfields::BBAbortClick()
{
    done(mrCancel);
}

void TMDLSetupFibuDocumentfields::reject()
{
    done(mrCancel);
}
