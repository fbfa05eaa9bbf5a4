/*
 * Shows an informational hint with a standard information icon, a bold headline, a wrapped text
 * and two buttons. SetHint fills the texts and stores the help address. "&Ok" closes the dialog as
 * accepted, while "weitere Hilfe" opens HelpAddress in the browser and leaves the dialog open.
 */
#include "base/ui/MDLHinweis.h"

#include "base/UrlOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TMDLHinweis::TMDLHinweis(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLHinweis"));
    setWindowTitle(tr("Hinweis"));
    setMinimumWidth(420);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    Image1->setAlignment(Qt::AlignTop);

    LHeadline = new QLabel(this);
    LHeadline->setObjectName(QStringLiteral("LHeadline"));
    QFont bold = LHeadline->font();
    bold.setBold(true);
    LHeadline->setFont(bold);

    LText = new QLabel(this);
    LText->setObjectName(QStringLiteral("LText"));
    LText->setWordWrap(true);

    BBOK = new QPushButton(tr("&Ok"), this);
    BBOK->setObjectName(QStringLiteral("BBOK"));
    BBOK->setDefault(true);
    BBHelp = new QPushButton(tr("weitere Hilfe"), this);
    BBHelp->setObjectName(QStringLiteral("BBHelp"));
    // Not auto-default, so Enter still triggers "&Ok" even while the help button has the focus.
    BBHelp->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(LHeadline);
    texts->addWidget(LText, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BBHelp);
    buttons->addStretch(1);
    buttons->addWidget(BBOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(BBOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(BBHelp, &QPushButton::clicked, this, &TMDLHinweis::BBHelpClick);
}

void TMDLHinweis::SetHint(const QString& headline, const QString& text, const QString& helpAddress)
{
    LHeadline->setText(headline);
    LText->setText(text);
    HelpAddress = helpAddress;
    // With an empty address the help button is hidden, so it is never offered without a page to
    // open.
    BBHelp->setVisible(!helpAddress.isEmpty());
}

void TMDLHinweis::SetButtonWidth(int width)
{
    // A fixed width for both keeps them equal, and the stretch between them takes up the rest of
    // the row.
    BBOK->setFixedWidth(width);
    BBHelp->setFixedWidth(width);
}

void TMDLHinweis::BBHelpClick()
{
    // The hint stays open.
    OpenWebPage(HelpAddress);
}
