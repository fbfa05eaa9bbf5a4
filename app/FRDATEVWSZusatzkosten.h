#pragma once
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QTableView;
class QToolButton;
class TAddTax;
class TDBNavigator;

// The ledger accounts of additional-cost articles (shipping, cash on delivery,
// ...): the purchase-tax articles of the current client, edited in place.
class TFRDATEVWSZusatzkosten : public QWidget
{
    Q_OBJECT
public:
    explicit TFRDATEVWSZusatzkosten(TAddTax* addTax, QWidget* parent = nullptr);
    ~TFRDATEVWSZusatzkosten() override;

    // Binds the grid and lays it out for the edition.
    void InitFrame();
    // Whether the table of additional-cost articles holds rows.
    bool HasArticles() const;
    // Shows or hides the grid column of a field.
    void SetFieldVisible(const QString& field, bool visible);
    bool FieldVisible(const QString& field) const;

private:
    void RGAddArtShopClick();
    void SBDefaultAdditionalKontoClick();
    int ColumnOfField(const QString& field) const;

    TAddTax* m_addTax;

    TDBNavigator* DBNZusatzkosten = nullptr;
    QToolButton* SBDefaultAdditionalKonto = nullptr;
    QGroupBox* RGAddArtShop = nullptr;
    QRadioButton* RGAddArtShopXT3 = nullptr;
    QRadioButton* RGAddArtShopXT4 = nullptr;
    QCheckBox* CBSplitShipping = nullptr;
    QTableView* DBGZusatzkosten = nullptr;
};
