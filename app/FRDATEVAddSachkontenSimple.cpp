#include "app/FRDATEVAddSachkontenSimple.h"

#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"

#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TFRDATEVAddSachkontenSimple::TFRDATEVAddSachkontenSimple(TConfigDBTaxLedger* module, QWidget* parent)
    : TFRRuleGrid(QStringLiteral("Zusätzliche Kontenzuordnung"), parent), m_module(module)
{
    setObjectName(QStringLiteral("FRDATEVAddSachkontenSimple"));
    SBCopyLedger = new QToolButton(this);
    SBCopyLedger->setObjectName(QStringLiteral("SBCopyLedger"));
    SBCopyLedger->setText(QStringLiteral("Mandant"));
    SBCopyLedger->setToolTip(QStringLiteral("Sachkontenzuordnung\naus einem anderen Mandanten \nkopieren."));
    Buttons->insertWidget(2, SBCopyLedger);
    MoveRow = [this](int direction) { TConfigDBTaxLedgerServices(*m_module).MoveSimpleRow(direction); };
    connect(SBCopyLedger, &QToolButton::clicked, this, &TFRDATEVAddSachkontenSimple::SBCopyLedgerClick);
}

void TFRDATEVAddSachkontenSimple::InitFrame()
{
    TCachedTable* table = m_module->QUTaxLedgerSimple.get();
    Bind(table, m_module->Source(table),
         {{QStringLiteral("VAT"), QStringLiteral("USt"), 40},
          {QStringLiteral("SOURCEISO"), QStringLiteral("geliefert aus"), 75},
          {QStringLiteral("COUNTRY"), QStringLiteral("Lieferland"), 60},
          {QStringLiteral("USTID"), QStringLiteral("UStID"), 40},
          {QStringLiteral("ARTNO"), QStringLiteral("Artikel Nr."), 90},
          {QStringLiteral("LEDGER"), QStringLiteral("Sachkonto"), 60},
          {QStringLiteral("ISSUE"), QStringLiteral("Steuerschlüssel"), 85},
          {QStringLiteral("AUTOMATIC"), QStringLiteral("Automatic"), -1},
          {QStringLiteral("REMARK"), QStringLiteral("Bemerkung"), 200}});
    SBCopyLedger->setVisible(SeveralClients);
}

void TFRDATEVAddSachkontenSimple::SBCopyLedgerClick()
{
    if (const int client = AskCopyFromClient(this, ClientList, ClientListFormat))
        TConfigDBTaxLedgerServices(*m_module).CopySimpleLedgerFromClient(client);
}

TFRDATEVWSZusatzkosten::TFRDATEVWSZusatzkosten(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRDatevWSZusatzkosten"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Zusatzkosten (Versandkosten, Nachnahme, ....)"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("DBGZusatzkosten"));
    layout->addWidget(grid, 1);
}
