/*
 * Hosts the settings frame in a scrolling dialog and writes its values through the global settings
 * object. Init fills and loads the frame, and the save button copies the frame into the settings
 * and writes the settings file. Before the first save attempt, a snapshot of every setting the
 * frame writes is captured. done restores it whenever the dialog closes without a successful
 * write, so a refused write leaves no half-applied values in memory.
 */
#include "export/ui/MDLSetupFibuDocumentfields.h"

#include "export/ui/FRSetupFibuDocumentfields.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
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

    // The frame is created without a parent; setWidget hands its ownership to the scroll area.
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
    // With neither button set as auto-default, the Return key presses neither save nor discard.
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
    // The choices are filled before Load, because Load only selects among existing items.
    FRSetupFibuDocumentfields1->FillChoices();
    FRSetupFibuDocumentfields1->Load();
}

void TMDLSetupFibuDocumentfields::BBSaveClick()
{
    if (!GlobalLocal)
        return;
    // The snapshot is taken only once, so a second attempt after a refused write still restores
    // the values from before the first attempt.
    if (!m_undoRefusedSave) {
        // The whole JTL settings are copied, but only the DATEV fields the frame writes, plus
        // ConfigChanged.
        const TGloJTL jtl = *GlobalLocal->JTL;
        const TGloDATEV& d = *GlobalLocal->DATEV;
        m_undoRefusedSave = [jtl, setDocField1 = d.XMLParameter.SetDocField1, field1 = d.Belegfeld1,
                             field2 = d.Belegfeld2, text = d.BelegText, paymentInfo = d.BelegTextPaymentInfo,
                             purchasePrice = d.BelegTextPurchasePrice, changed = GlobalLocal->ConfigChanged] {
            if (!GlobalLocal)
                return;
            *GlobalLocal->JTL = jtl;
            TGloDATEV& d = *GlobalLocal->DATEV;
            d.XMLParameter.SetDocField1 = setDocField1;
            d.Belegfeld1 = field1;
            d.Belegfeld2 = field2;
            d.BelegText = text;
            d.BelegTextPaymentInfo = paymentInfo;
            d.BelegTextPurchasePrice = purchasePrice;
            GlobalLocal->ConfigChanged = changed;
        };
    }
    FRSetupFibuDocumentfields1->Save();
    // ConfigChanged is set before the write; after a refused write, the snapshot puts it back when
    // the dialog closes.
    GlobalLocal->ConfigChanged = true;
    // A failed write was shown by the settings object; the dialog stays open.
    if (!GlobalLocal->SaveConfig())
        return;
    // The snapshot is cleared before done, so the successful save is not undone.
    m_undoRefusedSave = nullptr;
    done(mrOk);
}

void TMDLSetupFibuDocumentfields::done(int result)
{
    // Every close other than mrOk, including Escape and the window's close through reject,
    // restores the snapshot if there is one.
    if (result != mrOk && m_undoRefusedSave)
        m_undoRefusedSave();
    m_undoRefusedSave = nullptr;
    QDialog::done(result);
}

void TMDLSetupFibuDocumentfields::BBAbortClick()
{
    done(mrCancel);
}

void TMDLSetupFibuDocumentfields::reject()
{
    done(mrCancel);
}
