#pragma once
#include <QFrame>

class QLabel;

// The company panel of the about dialog: a logo, the company name and its
// address lines, in one of five variants (1 partner, 2 reseller, 3 partner
// firm, 4 VAT-service firm, any other the maker).
class TFRAboutBellwyn : public QFrame
{
    Q_OBJECT
public:
    explicit TFRAboutBellwyn(QWidget* parent = nullptr);

    void ShowCompany(int variant);

private:
    QLabel* LBellwynHeader = nullptr;
    QLabel* LBellwynAdress = nullptr;
    // The maker's logo, its newer logo and the four partner logos.
    QLabel* ImageLogo = nullptr;
    QLabel* ImageLogoNew = nullptr;
    QLabel* ImagePartner[4] = {nullptr, nullptr, nullptr, nullptr};
};
