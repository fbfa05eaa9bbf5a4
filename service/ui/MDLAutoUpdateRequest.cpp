/*
 * Builds the update notice in code: an information icon beside the message and a hidden checkbox,
 * with help on the left and install and OK on the right. A caller fills it with SetNotice, runs it
 * modally and then reads AutoSearch. The install button can close it when the change log asks the
 * program to end.
 */
#include "service/ui/MDLAutoUpdateRequest.h"

#include "service/ChangeLog.h"
#include "base/UrlOpener.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Every widget gets the dialog as parent, and the outer layout is installed on the dialog, so Qt
// deletes them all together with it.
TMDLAutoUpdateRequest::TMDLAutoUpdateRequest(TChangeLog& changeLog, QWidget* parent)
    : QDialog(parent), m_changeLog(changeLog)
{
    setObjectName(QStringLiteral("MDLAutoUpdateRequest"));
    setWindowTitle(tr("Hinweis auf verfügbare Updates"));
    resize(718, 210);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    Image1->setAlignment(Qt::AlignTop);
    LMessage = new QLabel(this);
    LMessage->setObjectName(QStringLiteral("LMessage"));
    LMessage->setWordWrap(true);
    CBAutoUpdate = new QCheckBox(tr("Wollen Sie auch weiterhin auf Updates hingewiesen werden?"), this);
    CBAutoUpdate->setObjectName(QStringLiteral("CBAutoUpdate"));
    // While the checkbox is hidden the user cannot change it, so AutoSearch returns the value that
    // SetNotice put in.
    CBAutoUpdate->setVisible(false);
    BBOK = new QPushButton(tr("&Ok"), this);
    BBOK->setObjectName(QStringLiteral("BBOK"));
    // Enter triggers OK. The other buttons turn auto-default off so that focusing them does not
    // take Enter over.
    BBOK->setDefault(true);
    BBAppUpdate = new QPushButton(tr("Update installieren"), this);
    BBAppUpdate->setObjectName(QStringLiteral("BBAppUpdate"));
    BBAppUpdate->setAutoDefault(false);
    BBHelp = new QPushButton(tr("weitere Hilfe"), this);
    BBHelp->setObjectName(QStringLiteral("BBHelp"));
    BBHelp->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    auto* texts = new QVBoxLayout;
    texts->addWidget(LMessage, 1);
    texts->addWidget(CBAutoUpdate);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BBHelp);
    buttons->addStretch(1);
    buttons->addWidget(BBAppUpdate);
    buttons->addWidget(BBOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // FormCreate
    BBAppUpdate->setVisible(true);
    connect(BBOK, &QPushButton::clicked, this, &TMDLAutoUpdateRequest::BBOKClick);
    connect(BBAppUpdate, &QPushButton::clicked, this, &TMDLAutoUpdateRequest::BBAppUpdateClick);
    connect(BBHelp, &QPushButton::clicked, this, &TMDLAutoUpdateRequest::BBHelpClick);
}

void TMDLAutoUpdateRequest::BBOKClick()
{
    // OK closes with Rejected. ShowUpdateNotice ignores the exec result and reads only AutoSearch.
    done(QDialog::Rejected);
}

void TMDLAutoUpdateRequest::BBAppUpdateClick()
{
    // When no termination is requested afterwards, the dialog stays open and the user can still
    // choose OK or help.
    m_changeLog.InstallUpdate(false, false);
    // A started installer ends the program.
    if (m_changeLog.TerminateRequested())
        done(QDialog::Rejected);
}

void TMDLAutoUpdateRequest::BBHelpClick()
{
    OpenWebPage(UpdateHelpAddress());
}

void TMDLAutoUpdateRequest::SetNotice(const QString& message, bool autoSearch)
{
    LMessage->setText(message);
    CBAutoUpdate->setChecked(autoSearch);
}

bool TMDLAutoUpdateRequest::AutoSearch() const
{
    return CBAutoUpdate->isChecked();
}
