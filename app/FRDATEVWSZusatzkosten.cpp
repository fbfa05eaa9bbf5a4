/*
 * Shows the additional-cost articles of the TAddTax data set in an editable grid with a navigator,
 * and fits the visible columns to the edition and shop variant read from the global edition
 * switches. InitFrame opens the table and binds the grid, so it must run before the column helpers
 * can find any column. After that, the WebShop radio pair switches the tax, gross and minus
 * columns, and the load button asks TAddTax for the default articles of the chosen shop.
 */
#include "app/FRDATEVWSZusatzkosten.h"

#include "app/DBNavigator.h"
#include "export/AddTax.h"
#include "settings/GlobalLocal.h"
#include "base/MemTable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Field names of the data set, used both to bind the grid and to look up a column by field.
const QString cArticle = QStringLiteral("article");
const QString cTax = QStringLiteral("tax");
const QString cGross = QStringLiteral("bruttonetto");
const QString cMinus = QStringLiteral("minus");
}  // namespace

TFRDATEVWSZusatzkosten::TFRDATEVWSZusatzkosten(TAddTax* addTax, QWidget* parent)
    : QWidget(parent), m_addTax(addTax)
{
    setObjectName(QStringLiteral("FRDatevWSZusatzkosten"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Zusatzkosten (Versandkosten, Nachnahme, ....)"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    DBGZusatzkosten = new QTableView(this);
    DBGZusatzkosten->setObjectName(QStringLiteral("DBGZusatzkosten"));
    DBGZusatzkosten->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGZusatzkosten->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* top = new QHBoxLayout();
    DBNZusatzkosten = new TDBNavigator(QStringLiteral("DBNZusatzkosten"),
                                       TDBNavigator::First | TDBNavigator::Prior | TDBNavigator::Next |
                                           TDBNavigator::Last | TDBNavigator::Insert | TDBNavigator::Delete |
                                           TDBNavigator::Post | TDBNavigator::Cancel,
                                       DBGZusatzkosten, this);
    top->addWidget(DBNZusatzkosten);
    SBDefaultAdditionalKonto = new QToolButton(this);
    SBDefaultAdditionalKonto->setObjectName(QStringLiteral("SBDefaultAdditionalKonto"));
    SBDefaultAdditionalKonto->setText(QStringLiteral("Standard-Artikel laden"));
    SBDefaultAdditionalKonto->setToolTip(QStringLiteral("Die Zusatzkosten-Artikel der Warenwirtschaft eintragen"));
    top->addWidget(SBDefaultAdditionalKonto);
    RGAddArtShop = new QGroupBox(QStringLiteral("WebShop"), this);
    RGAddArtShop->setObjectName(QStringLiteral("RGAddArtShop"));
    auto* shop = new QHBoxLayout(RGAddArtShop);
    RGAddArtShopXT3 = new QRadioButton(QStringLiteral("xt3"), RGAddArtShop);
    RGAddArtShopXT3->setObjectName(QStringLiteral("RGAddArtShopItem0"));
    RGAddArtShopXT4 = new QRadioButton(QStringLiteral("xt4"), RGAddArtShop);
    RGAddArtShopXT4->setObjectName(QStringLiteral("RGAddArtShopItem1"));
    shop->addWidget(RGAddArtShopXT3);
    shop->addWidget(RGAddArtShopXT4);
    top->addWidget(RGAddArtShop);
    CBSplitShipping = new QCheckBox(QStringLiteral("ot_shipping aufteilen"), this);
    CBSplitShipping->setObjectName(QStringLiteral("CBSplitShipping"));
    top->addWidget(CBSplitShipping);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(DBGZusatzkosten, 1);

    // Only xt3 is connected: the two buttons share a parent and so exclude each other, and toggled
    // fires on xt3 both when it is switched on and when it is switched off, so choosing xt4 also
    // reaches RGAddArtShopClick.
    connect(RGAddArtShopXT3, &QRadioButton::toggled, this, [this] { RGAddArtShopClick(); });
    connect(SBDefaultAdditionalKonto, &QToolButton::clicked, this,
            &TFRDATEVWSZusatzkosten::SBDefaultAdditionalKontoClick);
}

TFRDATEVWSZusatzkosten::~TFRDATEVWSZusatzkosten()
{
    ShowGridFields(DBGZusatzkosten, nullptr, {});
}

void TFRDATEVWSZusatzkosten::InitFrame()
{
    // Without the global settings both kinds read 0, which gives the layout of edition 0.
    const qint32 editionKind = GlobalLocal ? GlobalLocal->EditionSwitches.SourceKind : 0;
    const qint32 shopKind = GlobalLocal ? GlobalLocal->EditionSwitches.SourceVariant : 0;
    if (m_addTax) {
        m_addTax->TAAddTax->Open();
        // Edition 0 captions the article column as an article number at width 160; any other
        // edition uses "Bezeichnung" at width 100.
        ShowGridFields(DBGZusatzkosten, m_addTax->DSAddTax1,
                       {{cArticle, editionKind == 0 ? QStringLiteral("JTL Artikelnummer") : QStringLiteral("Bezeichnung"),
                         editionKind == 0 ? 160 : 100},
                        {cTax, QStringLiteral("USt."), 40},
                        {cGross, QStringLiteral("brutto"), -1},
                        {cMinus, QStringLiteral("minus"), -1},
                        {QStringLiteral("ledger"), QStringLiteral("Konto"), 60},
                        {QStringLiteral("automatic"), QStringLiteral("automatik-Konto"), 100}});
    }
    show();
    CBSplitShipping->hide();
    // Edition 0 hides the shop box and the tax, gross and minus columns. Edition 1 without shop
    // variant 2 hides the box and shows only the tax column. Any nonzero edition with variant 2
    // shows the box, the split-shipping box and all three columns, with xt3 preselected. Other
    // editions without variant 2 hide all three columns.
    bool shopColumns = false;
    if (editionKind == 0) {
        RGAddArtShop->hide();
    } else if (shopKind == 2) {
        RGAddArtShop->show();
        CBSplitShipping->show();
        // Checking xt3 may already run RGAddArtShopClick through toggled; the loop below sets the
        // same visibility either way.
        RGAddArtShopXT3->setChecked(true);
        shopColumns = true;
    } else {
        RGAddArtShop->hide();
    }
    for (const QString& field : {cTax, cGross, cMinus})
        SetFieldVisible(field, shopColumns);
    if (editionKind == 1)
        SetFieldVisible(cTax, true);
}

bool TFRDATEVWSZusatzkosten::HasArticles() const
{
    // False also when m_addTax is null or the table is not open.
    return m_addTax && m_addTax->TAAddTax->Active() && !m_addTax->TAAddTax->IsEmpty();
}

int TFRDATEVWSZusatzkosten::ColumnOfField(const QString& field) const
{
    // -1 when the grid's model is not a TCaptionedColumnsModel; SetFieldVisible then changes
    // nothing and FieldVisible reports false.
    const auto* model = qobject_cast<const TCaptionedColumnsModel*>(DBGZusatzkosten->model());
    return model ? model->SourceColumnOfField(field) : -1;
}

void TFRDATEVWSZusatzkosten::SetFieldVisible(const QString& field, bool visible)
{
    const int column = ColumnOfField(field);
    if (column >= 0)
        DBGZusatzkosten->setColumnHidden(column, !visible);
}

bool TFRDATEVWSZusatzkosten::FieldVisible(const QString& field) const
{
    const int column = ColumnOfField(field);
    return column >= 0 && !DBGZusatzkosten->isColumnHidden(column);
}

void TFRDATEVWSZusatzkosten::RGAddArtShopClick()
{
    const bool xt3 = RGAddArtShopXT3->isChecked();
    for (const QString& field : {cTax, cGross, cMinus})
        SetFieldVisible(field, xt3);
}

void TFRDATEVWSZusatzkosten::SBDefaultAdditionalKontoClick()
{
    // 1 for xt4 and 0 otherwise, which includes neither button being checked.
    if (m_addTax)
        m_addTax->AddDefaultArticles(RGAddArtShopXT4->isChecked() ? 1 : 0);
}
