/*
 * Builds the strip across the top of the main window and reports clicks on it. Init fills a
 * horizontal layout left to right: the settings panel, then a background panel that holds the
 * toolbar and the company panel. Toolbar buttons come from a list of identifiers. Identifiers 61
 * and 77 also get the report and setup drop-downs, while identifiers that belong to drop-down
 * entries never become buttons. Every button and entry stores its identifier in the "Tag"
 * property; Button, MenuEntry, MarkCurrentPage and ButsClick all find entries by it, and ButsClick
 * passes the identifier and caption to OnMenuClick.
 */
#include "app/FRMainMenu.h"

#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "base/ui/FormTranslator.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include "base/ui/DMImages.h"
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace {
// Dynamic property that holds the picture index last given to a button or entry, so the index
// stays readable after the icon is set.
constexpr const char* cImageIndex = "ImageIndex";
// Minimum width of a toolbar button in pixels; AdjustToolBarWidth widens a button only when its
// caption is longer.
constexpr int cToolButtonWidth = 70;

// Picture index of each toolbar button by identifier; ToolButtonImageIndex returns 0 for
// identifiers that are not in this table.
const std::map<int, int>& ToolButtonImages()
{
    static const std::map<int, int> images = {
        {0, 0},   {1, 1},   {2, 28},  {3, 2},   {4, 29},  {5, 17},  {6, 30},  {7, 29},  {8, 31},  {9, 15},
        {10, 15}, {11, 31}, {12, 3},  {13, 2},  {14, 36}, {15, 3},  {16, 3},  {17, 3},  {18, 65}, {19, 64},
        {20, 7},  {21, 56}, {22, 9},  {23, 43}, {24, 10}, {25, 38}, {26, 40}, {27, 50}, {28, 63}, {29, 66},
        {30, 48}, {31, 51}, {32, 6},  {33, 11}, {34, 62}, {35, 47}, {36, 61}, {37, 55}, {38, 58}, {39, 37},
        {40, 37}, {41, 42}, {42, 60}, {43, 68}, {44, 49}, {45, 27}, {46, 4},  {47, 53}, {48, 35}, {49, 67},
        {50, 8},  {51, 54}, {52, 12}, {53, 39}, {54, 5},  {55, 13}, {56, 14}, {57, 57}, {58, 15}, {59, 52},
        {60, 15}, {61, 18}, {71, 16}, {72, 17}, {73, 18}, {74, 19}, {75, 45}, {76, 46}, {77, 20}, {78, 21},
        {160, 2}};
    return images;
}

// Picture index of each drop-down entry by identifier; MenuImageIndex returns 0 for identifiers
// that are not in this table.
const std::map<int, int>& MenuImages()
{
    static const std::map<int, int> images = {
        {62, 20}, {63, 21}, {64, 25}, {65, 22}, {66, 23}, {67, 11}, {68, 24}, {69, 26},
        {70, 10}, {79, 5},  {80, 11}, {81, 9},  {82, 12}, {83, 13}, {84, 14}, {85, 15},
        {86, 16}, {87, 10}, {89, 5},  {90, 7},  {92, 17}, {157, 11}, {158, 3}, {159, 18}};
    return images;
}

bool IsDropDownID(qint32 id)
{
    // Identifiers 62 to 70 and 79 to 159 belong to drop-down entries. For example, 65 and 100 are
    // drop-down entries, while 61, 77 and 160 are not.
    return (id >= 62 && id <= 70) || (id >= 79 && id <= 159);
}

// The label text of a company line: the escaped text as a label shows it.
QString LabelText(const QString& text)
{
    // Trace for "A && B & C": EscapeAmpersands gives "A && B && C", and the replace turns that
    // into "A & B & C". The result is the trimmed text with each "&&" collapsed to one "&".
    QString shown = EscapeAmpersands(text);
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

// The entries of a drop-down and of its sub-menus.
QList<QAction*> EntriesOf(const QMenu* menu)
{
    // Depth first: each entry comes before the entries of its sub-menu, and the entry that carries
    // a sub-menu is included too. A null menu gives an empty list, so callers may pass drop-downs
    // that were never built.
    QList<QAction*> entries;
    if (!menu)
        return entries;
    for (QAction* a : menu->actions()) {
        entries << a;
        if (a->menu())
            entries << EntriesOf(a->menu());
    }
    return entries;
}
}

TMenuSwitches TMenuSwitches::FromSettings()
{
    TMenuSwitches s;
    // Without a settings object every switch keeps its default, which is false or 0.
    if (!GlobalLocal)
        return s;
    // Report, NoGeneralLedger, EditionKind and the Payment* switches are never set here and keep
    // their defaults.
    const TEditionSwitches& e = GlobalLocal->EditionSwitches;
    s.Sage = e.Sage;
    s.BMD = e.BMD;
    s.ADDISON = e.ADDISON;
    s.StoTax = e.StoTax;
    s.InventoryBooking = e.InventoryBooking;
    s.Beta = GlobalLocal->Flags->Beta;
    s.Accounting = GlobalLocal->Flags->AccountingFunctions();
    // The accounting setup includes the purchase and EU entries.
    s.Purchase = s.Accounting;
    s.EUCountriesAndCurrencies = s.Accounting;
    s.Payments = s.Accounting;
    return s;
}

QString EscapeAmpersands(const QString& text)
{
    QString result = text.trimmed();
    result.replace(QStringLiteral("&&"), QStringLiteral("&"));
    result.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return result;
}

// The layout has no margins or spacing. The Create* steps called by Init append the panels to it.
TFRMainMenu::TFRMainMenu(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("FRMainMenu"));
    resize(1265, 100);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

int TFRMainMenu::ToolButtonImageIndex(qint32 id)
{
    // Drop-down identifiers get -1, and CreateAllButtons skips them, so they never appear as
    // toolbar buttons.
    if (IsDropDownID(id))
        return -1;
    const auto it = ToolButtonImages().find(id);
    return it == ToolButtonImages().end() ? 0 : it->second;
}

int TFRMainMenu::MenuImageIndex(qint32 id)
{
    // Unlike ToolButtonImageIndex, this makes no drop-down check. Entries added through
    // AddFibuMenuItem replace this index with their own.
    const auto it = MenuImages().find(id);
    return it == MenuImages().end() ? 0 : it->second;
}

void TFRMainMenu::Init(const QVector<RMenuButton>& menuList, const QVector<RSetupButton>& setupList,
                       const QStringList& infoLines, const TMenuSwitches& switches, bool noSave)
{
    // The order matters. CreateCompanyInfoPanel must run before CreateToolBar, because
    // CreateToolBar places the company panel. CreateToolBar must run before CreateAllButtons,
    // which adds buttons to the toolbar. AdjustToolBarWidth comes last because it measures the
    // finished buttons.
    CreateSettingsMenu(noSave);
    CreateBasePanel();
    CreateCompanyInfoPanel(infoLines);
    CreateToolBar();
    CreateAllButtons(menuList, setupList, switches);
    AdjustToolBarWidth();
}

void TFRMainMenu::CreateSettingsMenu(bool noSave)
{
    m_settingsPanel = new QFrame(this);
    m_settingsPanel->setObjectName(QStringLiteral("SettingsPanel"));
    m_settingsPanel->setFixedWidth(90);
    static_cast<QFrame*>(m_settingsPanel)->setFrameShape(QFrame::NoFrame);
    // A 2×2 grid: save and restore on the top row, close and info below.
    auto* grid = new QGridLayout(m_settingsPanel);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(0);
    // The lambda captures this so that hints are translated in this form's context. The same
    // translation serves as the tool tip and the text, although only the icon is shown.
    auto make = [this](const char* name, int image, const QString& hint) {
        auto* b = new QToolButton(m_settingsPanel);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(37, 37);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setProperty(cImageIndex, image);
        b->setToolTip(TFormTranslator::Translate(this, hint));
        b->setText(TFormTranslator::Translate(this, hint));
        // The images of the settings buttons: save (4 when nothing is saved), reset, info, close.
        b->setIcon(DMImages::Image(DMImages::TImageList::Toolbar32, image));
        b->setIconSize(QSize(28, 28));
        return b;
    };
    ToolButSmallOkay = make("ToolButSmallOkay", noSave ? 4 : 0, QStringLiteral("Einstellungen speichern"));
    ToolButSmallBasket = make("ToolButSmallBasket", 1, QStringLiteral("Einstellungen wiederherstellen"));
    ToolButSmallExit = make("ToolButSmallExit", 3, QStringLiteral("Programm schließen"));
    ToolButSmallInfo = make("ToolButSmallInfo", 2, QStringLiteral("Programm-Infos anzeigen"));
    grid->addWidget(ToolButSmallOkay, 0, 0);
    grid->addWidget(ToolButSmallBasket, 0, 1);
    grid->addWidget(ToolButSmallExit, 1, 0);
    grid->addWidget(ToolButSmallInfo, 1, 1);
    connect(ToolButSmallOkay, &QToolButton::clicked, this, &TFRMainMenu::SaveSettingsClicked);
    connect(ToolButSmallBasket, &QToolButton::clicked, this, &TFRMainMenu::ResetSettingsClicked);
    connect(ToolButSmallExit, &QToolButton::clicked, this, &TFRMainMenu::CloseClicked);
    connect(ToolButSmallInfo, &QToolButton::clicked, this, &TFRMainMenu::AboutClicked);
    // This is the first widget in the frame's layout, so the settings panel sits at the far left.
    // It is fixed to 90 pixels.
    static_cast<QHBoxLayout*>(this->layout())->addWidget(m_settingsPanel);
}

void TFRMainMenu::CreateBasePanel()
{
    m_background = new QWidget(this);
    m_background->setObjectName(QStringLiteral("Background"));
    auto* layout = new QHBoxLayout(m_background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The background takes all remaining width, because it is given a stretch factor of 1.
    static_cast<QHBoxLayout*>(this->layout())->addWidget(m_background, 1);
}

void TFRMainMenu::CreateCompanyInfoPanel(const QStringList& infoLines)
{
    // Missing indices give an empty string, so a shorter infoLines leaves the remaining labels
    // blank and does not fail.
    const auto line = [&infoLines](int i) { return i < infoLines.size() ? infoLines.at(i) : QString(); };
    m_panelCompany = new QWidget(m_background);
    m_panelCompany->setObjectName(QStringLiteral("PanelCompany"));
    auto* layout = new QVBoxLayout(m_panelCompany);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(0);
    // The title and the version line show their text as given. Only the three company lines go
    // through LabelText.
    m_companyTitle = new QLabel(line(0), m_panelCompany);
    m_companyTitle->setObjectName(QStringLiteral("CompanyTitle"));
    QFont bold = m_companyTitle->font();
    bold.setBold(true);
    m_companyTitle->setFont(bold);
    layout->addWidget(m_companyTitle);
    auto* divider = new QFrame(m_panelCompany);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    // The panel is created here but only placed in the background layout by CreateToolBar.
    for (int i = 0; i < 3; ++i) {
        m_companyLines[i] = new QLabel(LabelText(line(i + 1)), m_panelCompany);
        m_companyLines[i]->setObjectName(QStringLiteral("LCompany%1").arg(i + 1));
        if (i == 0)
            m_companyLines[i]->setFont(bold);
        layout->addWidget(m_companyLines[i]);
    }
    m_versionLabel = new QLabel(line(4), m_panelCompany);
    m_versionLabel->setObjectName(QStringLiteral("TxVersionTyp"));
    layout->addWidget(m_versionLabel);
    layout->addStretch(1);
}

void TFRMainMenu::CreateToolBar()
{
    m_toolBarPanel = new QWidget(m_background);
    m_toolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
    auto* panelLayout = new QHBoxLayout(m_toolBarPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QWidget(m_toolBarPanel);
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    auto* barLayout = new QHBoxLayout(m_toolbar);
    barLayout->setContentsMargins(1, 0, 1, 0);
    barLayout->setSpacing(0);
    // This trailing stretch keeps the buttons packed to the left. AddToolButton inserts each
    // button in front of it.
    barLayout->addStretch(1);
    panelLayout->addWidget(m_toolbar);
    auto* bg = static_cast<QHBoxLayout*>(m_background->layout());
    // The toolbar panel goes first and the company panel second with stretch 1, so the company
    // panel takes the width the toolbar leaves.
    bg->addWidget(m_toolBarPanel);
    bg->addWidget(m_panelCompany, 1);
}

QToolButton* TFRMainMenu::AddToolButton(qint32 id, int imageIndex, const QString& caption)
{
    auto* b = new QToolButton(m_toolbar);
    b->setObjectName(QStringLiteral("MenuButton%1").arg(id));
    // "Tag" is the identifier that Button, MarkCurrentPage and ButsClick look for.
    b->setProperty("Tag", id);
    b->setProperty(cImageIndex, imageIndex);
    b->setIcon(DMImages::Image(DMImages::TImageList::SmallMenu, imageIndex));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setText(TFormTranslator::Translate(this, caption));
    b->setMinimumSize(54, 80);
    connect(b, &QToolButton::clicked, this, [this, b] { ButsClick(b); });
    auto* layout = static_cast<QHBoxLayout*>(m_toolbar->layout());
    // Inserting at count() - 1 places the button before the stretch, so buttons keep the order of
    // the menu list.
    layout->insertWidget(layout->count() - 1, b);
    m_buttons << b;
    return b;
}

QAction* TFRMainMenu::AddMenuItem(QMenu* menu, qint32 id, const QString& caption, bool enabled)
{
    // The action's parent is this form, not the menu. With a null menu the action is left
    // unattached, so the caller can give it a sub-menu first.
    auto* a = new QAction(TFormTranslator::Translate(this, caption), this);
    a->setObjectName(QStringLiteral("MenuItem%1").arg(id));
    a->setProperty("Tag", id);
    a->setProperty(cImageIndex, MenuImageIndex(id));
    a->setIcon(DMImages::Image(DMImages::TImageList::SetupMenu, MenuImageIndex(id)));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [this, a] { ButsClick(a); });
    if (menu)
        menu->addAction(a);
    return a;
}

QAction* TFRMainMenu::AddFibuMenuItem(QMenu* menu, const QString& caption, qint32 id, int imageIndex)
{
    QAction* a = AddMenuItem(menu, id, caption, true);
    // Overrides the picture that AddMenuItem set from MenuImageIndex and takes it from the fibu
    // setup image list instead. The entry is always enabled.
    a->setProperty(cImageIndex, imageIndex);
    a->setIcon(DMImages::Image(DMImages::TImageList::FibuSetupPopup, imageIndex));
    return a;
}

QAction* TFRMainMenu::AddPaymentMenuItem(QMenu* menu, const QString& caption, qint32 id, int imageIndex)
{
    // Payment entries use the same fibu setup image list and are always enabled.
    return AddFibuMenuItem(menu, caption, id, imageIndex);
}

void TFRMainMenu::BuildReportMenu(const TMenuSwitches& s)
{
    m_reportMenu = new QMenu(this);
    m_reportMenu->setObjectName(QStringLiteral("ReportMenu"));
    m_reportMenu->setToolTipsVisible(true);
    // Entries 62 to 65 and 67 follow the Report switch. Entry 66 is always enabled. Entry 67 comes
    // before 66 in the menu.
    AddMenuItem(m_reportMenu, 62, QStringLiteral("Belege"), s.Report);
    AddMenuItem(m_reportMenu, 63, QStringLiteral("Erlöse"), s.Report);
    AddMenuItem(m_reportMenu, 64, QStringLiteral("Abgrenzung Jahresende"), s.Report);
    AddMenuItem(m_reportMenu, 65, QStringLiteral("Lagerbestand"), s.Report);
    AddMenuItem(m_reportMenu, 67, QStringLiteral("Stichtagsbezogene Bestandsliste"), s.Report);
    AddMenuItem(m_reportMenu, 66, QStringLiteral("Schwellenwerte"), true);
    if (!s.Sage)
        AddMenuItem(m_reportMenu, 68, QStringLiteral("Verbringungen"), true);
    if (s.Beta)
        AddMenuItem(m_reportMenu, 70, QStringLiteral("Report fehlender VCS Rechnungen"), true);
    if (s.Accounting || s.Beta)
        AddMenuItem(m_reportMenu, 69, QStringLiteral("Erstellte OSS Auswertungen"), true);
}

void TFRMainMenu::BuildSetupMenu(const QVector<RSetupButton>& setupList, const TMenuSwitches& s)
{
    m_setupMenu = new QMenu(this);
    m_setupMenu->setObjectName(QStringLiteral("SetupMenu"));
    m_setupMenu->setToolTipsVisible(true);
    for (const RSetupButton& entry : setupList) {
        // Created unattached so that entries 89 and 90 can get their sub-menus before they are
        // added to the menu.
        QAction* item = AddMenuItem(nullptr, entry.ID, entry.Caption, true);
        if (entry.ID == 89) {
            auto* fibu = new QMenu(m_setupMenu);
            fibu->setObjectName(QStringLiteral("FibuSetupMenu"));
            fibu->setToolTipsVisible(true);
            // Exactly one export target is added, tested in the order Sage, BMD, ADDISON. DATEV is
            // the fallback, and only DATEV can add StoTax.
            if (s.Sage)
                AddFibuMenuItem(fibu, QStringLiteral("Sage"), 94, 8);
            else if (s.BMD)
                AddFibuMenuItem(fibu, QStringLiteral("BMD"), 95, 9);
            else if (s.ADDISON)
                AddFibuMenuItem(fibu, QStringLiteral("ADDISON"), 96, 11);
            else {
                AddFibuMenuItem(fibu, QStringLiteral("DATEV"), 93, 5);
                if (s.StoTax)
                    AddFibuMenuItem(fibu, QStringLiteral("StoTax"), 109, 12);
            }
            if (!s.Sage)
                AddFibuMenuItem(fibu, QStringLiteral("Personenkonten VK"), 98, 1);
            if (s.Purchase)
                AddFibuMenuItem(fibu, QStringLiteral("Personenkonten EK"), 99, 1);
            if (!s.NoGeneralLedger)
                AddFibuMenuItem(fibu, QStringLiteral("Sachkonten"), 100, 2);
            if (s.Purchase)
                AddFibuMenuItem(fibu, QStringLiteral("Sachkonten EK"), 101, 2);
            // With EditionKind 6 or 8, or with Sage, the "Belegfelder" entry is left out.
            if (s.EditionKind != 6 && s.EditionKind != 8 && !s.Sage)
                AddFibuMenuItem(fibu, QStringLiteral("Belegfelder"), 102, 4);
            if (s.Purchase)
                AddFibuMenuItem(fibu, QStringLiteral("Belegfelder EK"), 103, 4);
            if (s.EUCountriesAndCurrencies)
                AddFibuMenuItem(fibu, QStringLiteral("EU-Länder / Fremdwährungen"), 104, 3);
            AddFibuMenuItem(fibu, QStringLiteral("Kostenstellen"), 106, 6);
            if (s.InventoryBooking)
                AddFibuMenuItem(fibu, QStringLiteral("Bestandsbuchungen"), 156, 7);
            AddFibuMenuItem(fibu, QStringLiteral("EU-Export"), 105, 10);
            if (s.Accounting || s.Beta)
                AddFibuMenuItem(fibu, QStringLiteral("OSS-Exporte"), 107, 0);
            AddFibuMenuItem(fibu, QStringLiteral("Taxora"), 108, 0);
            item->setMenu(fibu);
            m_setupMenu->addAction(item);
        } else if (entry.ID == 90) {
            auto* pay = new QMenu(m_setupMenu);
            pay->setObjectName(QStringLiteral("PaymentSetupMenu"));
            pay->setToolTipsVisible(true);
            if (s.PaymentAmazon)
                AddPaymentMenuItem(pay, QStringLiteral("Amazon"), 112, 2);
            if (s.PaymentBillSAFE)
                AddPaymentMenuItem(pay, QStringLiteral("BillSAFE"), 117, 5);
            if (s.PaymentBOL)
                AddPaymentMenuItem(pay, QStringLiteral("BOL"), 118, 33);
            if (s.PaymentMT940)
                AddPaymentMenuItem(pay, QStringLiteral("MT940-Bank"), 137, 6);
            if (s.PaymentPayPal)
                AddPaymentMenuItem(pay, QStringLiteral("PayPal"), 142, 0);
            if (s.Payments)
                AddPaymentMenuItem(pay, QStringLiteral("Zahlungen"), 153, 3);
            // When no payment switch is on, the sub-menu and its entry are deleted, so the setup
            // drop-down shows no empty payment entry.
            if (pay->actions().isEmpty()) {
                delete pay;
                delete item;
            } else {
                item->setMenu(pay);
                m_setupMenu->addAction(item);
            }
        } else {
            m_setupMenu->addAction(item);
        }
    }
}

void TFRMainMenu::CreateAllButtons(const QVector<RMenuButton>& menuList, const QVector<RSetupButton>& setupList,
                                   const TMenuSwitches& switches)
{
    for (const RMenuButton& entry : menuList) {
        // Identifiers outside 0 to 160 are ignored, as are drop-down identifiers, which
        // ToolButtonImageIndex maps to -1.
        if (entry.ID < cMenuIDFirst || entry.ID > cMenuIDLast)
            continue;
        const int image = ToolButtonImageIndex(entry.ID);
        if (image < 0)
            continue;
        QToolButton* b = AddToolButton(entry.ID, image, entry.Caption);
        // A drop-down is built only when its button's identifier is in the list. Otherwise
        // m_reportMenu or m_setupMenu stays null.
        if (entry.ID == 61) {
            BuildReportMenu(switches);
            b->setMenu(m_reportMenu);
            // With MenuButtonPopup, a click on the button itself still reaches ButsClick with 61
            // or 77, and only the arrow opens the drop-down.
            b->setPopupMode(QToolButton::MenuButtonPopup);
        } else if (entry.ID == 77) {
            BuildSetupMenu(setupList, switches);
            b->setMenu(m_setupMenu);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
}

void TFRMainMenu::AdjustToolBarWidth()
{
    int width = 0;
    for (QToolButton* b : m_buttons) {
        const int caption = QFontMetrics(b->font()).horizontalAdvance(b->text());
        // Each button counts as the wider of its caption and 70 pixels, and it also gets that as
        // its minimum width.
        width += qMax(caption, cToolButtonWidth);
        b->setMinimumWidth(qMax(caption, cToolButtonWidth));
    }
    const qreal scale = logicalDpiX() / 96.0;
    // Adds 32 pixels scaled by the logical DPI. Example: captions of 50, 90 and 60 pixels give 70
    // + 90 + 70 = 230. At 120 DPI the scale is 1.25, which adds 40, for a panel width of 270.
    width += qRound(32 * scale);
    m_toolBarPanel->setFixedWidth(width);
}

void TFRMainMenu::MarkCurrentPage(qint32 id)
{
    for (QToolButton* b : m_buttons)
        b->setEnabled(b->property("Tag").toInt() != id);
}

QString TFRMainMenu::NotInEditionHint()
{
    return QStringLiteral("In dieser Edition nicht enthalten");
}

void TFRMainMenu::DisableEntriesWithoutAction(const std::function<bool(qint32 id)>& opens)
{
    for (QMenu* menu : {m_reportMenu, m_setupMenu})
        for (QAction* a : EntriesOf(menu)) {
            // With a null opens, every entry without a sub-menu is disabled.
            if (a->menu() || (opens && opens(a->property("Tag").toInt())))
                continue;
            a->setEnabled(false);
            a->setToolTip(TFormTranslator::Translate(this, NotInEditionHint()));
        }
}

QAction* TFRMainMenu::MenuEntry(qint32 id) const
{
    // The report drop-down is searched before the setup drop-down, and the first entry with a
    // matching Tag is returned.
    for (QMenu* menu : {m_reportMenu, m_setupMenu})
        for (QAction* a : EntriesOf(menu))
            if (a->property("Tag").toInt() == id)
                return a;
    return nullptr;
}

QToolButton* TFRMainMenu::Button(qint32 id) const
{
    for (QToolButton* b : m_buttons)
        if (b->property("Tag").toInt() == id)
            return b;
    return nullptr;
}

void TFRMainMenu::SetCompanyInfo(const QString& line1, const QString& line2, const QString& line3)
{
    const QString lines[3] = {line1, line2, line3};
    // Before Init the labels are null, so the text is dropped.
    for (int i = 0; i < 3; ++i)
        if (m_companyLines[i])
            m_companyLines[i]->setText(LabelText(lines[i]));
}

void TFRMainMenu::SetVersionCaption(const QString& text)
{
    if (m_versionLabel)
        m_versionLabel->setText(text);
}

void TFRMainMenu::SetUpdateState(int state)
{
    // Only the toolbar button with identifier 78 shows the update state. When that button does not
    // exist, nothing happens.
    QToolButton* b = Button(78);
    if (!b)
        return;
    int image = -1;
    switch (state) {
    // State 1 sets picture 21, the same index the button starts with from ToolButtonImages.
    case 0: image = 23; break;
    case 1: image = 21; break;
    case 2: image = 22; break;
    case 3: image = 24; break;
    default: return;
    }
    b->setProperty(cImageIndex, image);
    b->setIcon(DMImages::Image(DMImages::TImageList::SmallMenu, image));
}

void TFRMainMenu::ButsClick(QObject* sender)
{
    // Which button is marked follows the page the main window shows
    // (MarkCurrentPage), not the click: "Setup" and "Auswertungen" open no page.
    if (auto* b = qobject_cast<QToolButton*>(sender)) {
        // The caption passed on is the translated text that the button or entry shows. Senders of
        // any other type are ignored.
        if (OnMenuClick)
            OnMenuClick(b->property("Tag").toInt(), b->text());
    } else if (auto* a = qobject_cast<QAction*>(sender)) {
        if (OnMenuClick)
            OnMenuClick(a->property("Tag").toInt(), a->text());
    }
}
