/*
 * Asks the user to correct or confirm a folder. Init puts the purpose into the heading and the
 * folder into DirEdit, and the "..." button browses for a folder into that edit. The save button
 * copies the edit into Path before closing with mrYes. ShowCheckPathDialog runs the dialog modally
 * over the active window and writes Path back to the caller's folder only on that answer.
 */
#include "base/ui/MDLCheckPath.h"

#include "base/AskPath.h"
#include "base/ModalResult.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TMDLCheckPath::TMDLCheckPath(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLCheckPath"));
    setWindowTitle(tr("Folgender Pfad existiert nicht, bitte überprüfen Sie diesen"));
    setMinimumWidth(560);

    LTitle = new QLabel(this);
    LTitle->setObjectName(QStringLiteral("LTitle"));
    LTitle->setWordWrap(true);

    DirEdit = new QLineEdit(this);
    DirEdit->setObjectName(QStringLiteral("DirEdit"));
    DirEditButton = new QToolButton(this);
    DirEditButton->setObjectName(QStringLiteral("DirEditButton"));
    DirEditButton->setText(QStringLiteral("..."));

    BBSave = new QPushButton(tr("Pfad anlegen oder speichern"), this);
    BBSave->setObjectName(QStringLiteral("BBSave"));
    BBSave->setDefault(true);
    BBAbort = new QPushButton(tr("Änderungen verwerfen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));

    auto* edit = new QHBoxLayout;
    edit->addWidget(DirEdit, 1);
    edit->addWidget(DirEditButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BBSave);
    buttons->addWidget(BBAbort);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LTitle);
    layout->addLayout(edit);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(BBSave, &QPushButton::clicked, this, &TMDLCheckPath::BBSaveClick);
    connect(BBAbort, &QPushButton::clicked, this, &TMDLCheckPath::BBAbortClick);
    connect(DirEditButton, &QToolButton::clicked, this, &TMDLCheckPath::ChooseDirectory);

    // Centred on the screen.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TMDLCheckPath::Init(const QString& path, const QString& purpose)
{
    LTitle->setText(tr("Sie können hier den Pfad (%1) anpassen").arg(purpose));
    // Path already holds the given folder, so it has a value even before "Pfad anlegen oder
    // speichern" is clicked.
    Path = path;
    DirEdit->setText(path);
}

void TMDLCheckPath::BBSaveClick()
{
    // The edit is read at click time, so a typed or browsed folder is taken as it stands, an empty
    // one included.
    Path = DirEdit->text();
    done(mrYes);
}

void TMDLCheckPath::BBAbortClick()
{
    done(mrNo);
}

void TMDLCheckPath::ChooseDirectory()
{
    // The browse dialog starts at the folder currently in the edit. Its empty result on cancel
    // leaves the edit unchanged.
    const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), DirEdit->text());
    if (!chosen.isEmpty())
        DirEdit->setText(chosen);
}

int ShowCheckPathDialog(QString& folder, const QString& purpose)
{
    TMDLCheckPath dialog(QApplication::activeWindow());
    dialog.Init(folder, purpose);
    const int result = dialog.exec();
    // Any other result, such as closing the window, counts as mrNo and leaves folder untouched.
    if (result != mrYes)
        return mrNo;
    folder = dialog.Path;
    return mrYes;
}

