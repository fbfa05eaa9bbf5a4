/*
 * A modal dialog that edits a single setting, the export folder held in the EU export block of the
 * global local settings. The constructor builds and wires the widgets. Init must run before exec,
 * because only Init loads the stored folder, places the dialog and reveals the help button. Saving
 * writes the edited text back, flags the file-path configuration as changed, asks it to save and
 * closes with mrOk. Aborting closes with mrCancel and leaves the settings untouched.
 * ShowTaxoraSettings runs these steps in order for a caller.
 */
#include "taxora/ui/MDLSetupEUTaxora.h"

#include "taxora/ui/MDLTaxora.h"
#include "settings/GloEUExport.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/UrlOpener.h"
#include "base/ui/ModalFormTypes.h"

#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TMDLSetupEUTaxora::TMDLSetupEUTaxora(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSetupEUTaxora"));
    setWindowTitle(tr("Taxora Einstellungen"));

    auto* divider = new QHBoxLayout;
    divider->addWidget(new QLabel(tr("Optionen"), this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    divider->addWidget(line, 1);

    LTaxoraPath = new QLabel(tr("Export Pfad"), this);
    LTaxoraPath->setObjectName(QStringLiteral("LTaxoraPath"));
    DETaxoraPath = new QLineEdit(this);
    DETaxoraPath->setObjectName(QStringLiteral("DETaxoraPath"));
    LTaxoraPath->setBuddy(DETaxoraPath);
    DETaxoraPathButton = new QToolButton(this);
    DETaxoraPathButton->setObjectName(QStringLiteral("DETaxoraPathButton"));
    DETaxoraPathButton->setText(QStringLiteral("..."));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(DETaxoraPath, 1);
    pathRow->addWidget(DETaxoraPathButton);

    BBSave = new QPushButton(tr("Änderungen speichern"), this);
    BBSave->setObjectName(QStringLiteral("BBSave"));
    BBAbort = new QPushButton(tr("Änderungen verwerfen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    BBSetupHelpTaxora = new QPushButton(tr("Benötigen Sie Hilfe ?"), this);
    BBSetupHelpTaxora->setObjectName(QStringLiteral("BBSetupHelpTaxora"));
    // Hidden until Init runs, so a dialog shown without Init offers no help button.
    BBSetupHelpTaxora->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BBSave);
    buttons->addWidget(BBAbort);
    buttons->addStretch(1);
    buttons->addWidget(BBSetupHelpTaxora);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(divider);
    layout->addWidget(LTaxoraPath);
    layout->addLayout(pathRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupEUTaxora::BBSaveClick);
    connect(BBAbort, &QPushButton::clicked, this, &TMDLSetupEUTaxora::BBAbortClick);
    connect(BBSetupHelpTaxora, &QPushButton::clicked, this, &TMDLSetupEUTaxora::BBSetupHelpTaxoraClick);
    connect(DETaxoraPathButton, &QToolButton::clicked, this, &TMDLSetupEUTaxora::ChooseFolder);

    // 810 by 469, centred on the screen until Init places it.
    resize(810, 469);
    // primaryScreen can return null when no screen is available; the centring is then skipped and
    // the dialog keeps the position Qt chooses.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TMDLSetupEUTaxora::Init(const TOwnPosition& position)
{
    // Without a main window to go by the dialog keeps its own size.
    if (position.Width > 0 && position.Height > 0)
        position.PlaceDialog(this);
    // Both the settings object and its EU export block may be absent; the path field then stays
    // empty, and saving later stores nothing.
    if (GlobalLocal && GlobalLocal->EUExport)
        DETaxoraPath->setText(GlobalLocal->EUExport->Taxora.Directory);
    BBSetupHelpTaxora->setVisible(true);
}

void TMDLSetupEUTaxora::BBSaveClick()
{
    // With no settings object or no EU export block nothing is written, yet the dialog still
    // closes with mrOk as if the folder had been saved.
    if (GlobalLocal && GlobalLocal->EUExport) {
        GlobalLocal->EUExport->Taxora.Directory = DETaxoraPath->text();
        GlobalLocal->FilesConfigChanged = true;
        // A write error is shown by the settings object, and its change flag
        // stays set so that the next save writes the folder.
        GlobalLocal->SaveFilesConfig();
    }
    done(mrOk);
}

void TMDLSetupEUTaxora::BBAbortClick()
{
    done(mrCancel);
}

void TMDLSetupEUTaxora::BBSetupHelpTaxoraClick()
{
    // Takes the help page address from the export dialog's knowledge-base helper, so both dialogs
    // build their addresses the same way.
    OpenWebPage(TMDLTaxora::KnowledgeBaseAddress(QStringLiteral("taxora-einstellungen")));
}

void TMDLSetupEUTaxora::ChooseFolder()
{
    // The folder picker starts at whatever the field holds; a cancelled picker returns an empty
    // string, which leaves the field unchanged.
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("DATEV Export Pfad"), DETaxoraPath->text());
    if (!chosen.isEmpty())
        DETaxoraPath->setText(chosen);
}

int ShowTaxoraSettings(QWidget* mainWindow)
{
    // The position is taken from the main window before the dialog exists; when it has no width or
    // height, Init leaves the centred size and position alone.
    const TOwnPosition position(mainWindow);
    TMDLSetupEUTaxora dialog(mainWindow);
    dialog.Init(position);
    // The dialog lives on the stack and is freed when this returns; the value is whatever code was
    // passed to done, mrOk after saving and mrCancel after aborting.
    return dialog.exec();
}
