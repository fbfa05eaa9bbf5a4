/*
 * Builds the about dialog's company panel from fixed-position labels, with text placeholders where
 * the logos go, and switches it between the maker and four partner variants. The constructor
 * creates every label once. ShowCompany only changes visibility, texts and positions, so it can be
 * called again with another variant. A partner variant hides both of the maker's logos and moves
 * the chosen partner label onto the main logo's rectangle.
 */
#include "app/FRAboutBellwyn.h"

#include "base/AppEnv.h"

#include <QLabel>

namespace {
// Every logo label gets the same 120×60 box at 8,8, so the variants overlap and only visibility
// decides which one shows.
QLabel* MakeLogo(QWidget* parent, const QString& name, const QString& text, bool visible)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(8, 8, 120, 60);
    l->setAlignment(Qt::AlignCenter);
    l->setVisible(visible);
    return l;
}
}

TFRAboutBellwyn::TFRAboutBellwyn(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("FRAboutBellwyn"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#FRAboutBellwyn { background: white; }"));
    setMinimumSize(460, 130);

    ImageLogo = MakeLogo(this, QStringLiteral("ImageLogo"), QStringLiteral("BELLWYN"), true);
    ImageLogoNew = MakeLogo(this, QStringLiteral("ImageLogoNew"), QStringLiteral("BELLWYN"), false);
    // The two arrays run in parallel: the i-th object name goes with the i-th placeholder text,
    // and ShowCompany's variant n shows ImagePartner[n-1].
    const char* partnerNames[4] = {"ImagePartner1", "ImagePartner2", "ImagePartner3", "ImagePartner4"};
    const char* partnerTexts[4] = {"Partner", "Reseller", "Plivet", "Taxora"};
    for (int i = 0; i < 4; ++i)
        ImagePartner[i] = MakeLogo(this, QLatin1String(partnerNames[i]), QLatin1String(partnerTexts[i]), false);

    LBellwynHeader = new QLabel(QStringLiteral("BELLWYN GmbH"), this);
    LBellwynHeader->setObjectName(QStringLiteral("LBellwynHeader"));
    QFont bold = LBellwynHeader->font();
    bold.setBold(true);
    LBellwynHeader->setFont(bold);
    LBellwynHeader->setGeometry(140, 8, 310, 20);
    LBellwynAdress = new QLabel(this);
    LBellwynAdress->setObjectName(QStringLiteral("LBellwynAdress"));
    LBellwynAdress->setGeometry(140, 32, 310, 90);
    LBellwynAdress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TFRAboutBellwyn::ShowCompany(int variant)
{
    // Hides both of the maker's logos and every partner label except index, then gives that label
    // the main logo's rectangle; index must be 0 to 3.
    const auto showPartner = [this](int index) {
        ImageLogo->setVisible(false);
        ImageLogoNew->setVisible(false);
        for (int i = 0; i < 4; ++i)
            ImagePartner[i]->setVisible(i == index);
        ImagePartner[index]->setGeometry(ImageLogo->geometry());
    };
    switch (variant) {
    case 1:
        showPartner(0);
        LBellwynHeader->setText(QStringLiteral("Partner Buchhaltungsservice GmbH"));
        LBellwynAdress->setText(QStringLiteral("Hafenstraße 12\n20457 Hamburg\nTelefon: 040 123456-0\n"
                                               "info@partner-buchhaltung.de"));
        break;
    case 2:
        showPartner(1);
        LBellwynHeader->setText(QStringLiteral("Reseller Software Vertrieb GmbH"));
        LBellwynAdress->setText(QStringLiteral("Marktplatz 3\n80331 München\nVertrieb: 089 987654-10\n"
                                               "Support: 089 987654-20\nsupport@reseller-software.de\n"
                                               "www.reseller-software.de/support"));
        break;
    case 3:
        showPartner(2);
        LBellwynHeader->setText(QStringLiteral("Plivet AG"));
        LBellwynAdress->setText(QStringLiteral("Registergericht: Amtsgericht Köln\nHandelsregister: HRB 112233\n"
                                               "USt-IdNr.: DE312345678"));
        break;
    case 4:
        showPartner(3);
        LBellwynHeader->setText(QStringLiteral("Taxora GmbH"));
        LBellwynAdress->setText(QStringLiteral("Registergericht: Amtsgericht Berlin-Charlottenburg\n"
                                               "Handelsregister: HRB 223344 B\nUSt-IdNr.: DE323456789"));
        break;
    // Any variant other than 1 to 4, including 0 and negative numbers, shows the maker; the header
    // text is left as it stands here.
    default: {
        for (QLabel* p : ImagePartner)
            p->setVisible(false);
        // The newer logo is chosen by comparing the application's current date with a fixed switch
        // date, so the same call shows different logos before and after that date.
        const bool newLogo = TAppEnv::Today() >= QDate(2021, 1, 1);
        ImageLogo->setVisible(!newLogo);
        ImageLogoNew->setVisible(newLogo);
        LBellwynAdress->setText(QStringLiteral("Lindenallee 5\n50667 Köln\nTelefon: 0221 4567890\n"
                                               "Mail: support@bellwyn.de"));
        // Worked with the constructor's geometry: logo at 8,8 and 120×60, header bottom at 28,
        // address top at 32, giving a gap of 4. The header moves to 133,18, the address to y 42,
        // and the minimum height becomes qRound(66.0) = 66.
        if (newLogo) {
            const QRect logo = ImageLogoNew->geometry();
            // The gap is measured before the header moves, so the address keeps the same distance
            // below the header's new position.
            const int distance = LBellwynAdress->y() - (LBellwynHeader->y() + LBellwynHeader->height());
            LBellwynHeader->move(logo.x() + logo.width() + 5, logo.y() + 10);
            LBellwynAdress->move(LBellwynHeader->x(), LBellwynHeader->y() + LBellwynHeader->height() + distance);
            setMinimumHeight(qRound(logo.height() * 1.1));
        }
        break;
    }
    }
}
