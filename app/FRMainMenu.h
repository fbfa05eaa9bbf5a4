#pragma once
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QLabel;
class QMenu;
class QAction;
class QToolButton;
class QWidget;

// Identifier of a main-menu entry: 0 to 160.
using MenuID = qint32;
constexpr MenuID cMenuIDFirst = 0;
constexpr MenuID cMenuIDLast = 160;

// One button of the main toolbar.
struct RMenuButton {
    qint32 ID = 0;
    QString Caption;
};

// One entry of the "Setup" drop-down.
struct RSetupButton {
    qint32 ID = 0;
    QString Caption;
};

// The edition switches the drop-downs depend on.
struct TMenuSwitches {
    bool Sage = false;
    bool BMD = false;
    bool ADDISON = false;
    bool StoTax = false;
    bool Report = false;
    bool Purchase = false;
    bool NoGeneralLedger = false;
    qint32 EditionKind = 0;
    bool EUCountriesAndCurrencies = false;
    bool InventoryBooking = false;
    bool PaymentAmazon = false;
    bool PaymentBillSAFE = false;
    bool PaymentBOL = false;
    bool PaymentMT940 = false;
    bool PaymentPayPal = false;
    bool Payments = false;
    // Start switch "-BETA".
    bool Beta = false;
    // The edition with accounting (the OSS return and its evaluations); "-BETA" offers them too.
    bool Accounting = false;

    // The switches of the settings object (this edition: all target switches off).
    static TMenuSwitches FromSettings();
};

// The text as a label shows it literally: trimmed, every "&&" reduced to "&",
// then every "&" doubled.
QString EscapeAmpersands(const QString& text);

// The strip across the top of the main window: the settings buttons, the main
// toolbar with one button per menu identifier (two with drop-downs) and the
// company information. Every click on a toolbar button or drop-down entry is
// reported through OnMenuClick with the entry's identifier and caption.
class TFRMainMenu : public QFrame
{
    Q_OBJECT
public:
    explicit TFRMainMenu(QWidget* parent = nullptr);

    // infoLines: 0 the title of the company panel, 1 to 3 the company lines, 4 the version line.
    void Init(const QVector<RMenuButton>& menuList, const QVector<RSetupButton>& setupList,
              const QStringList& infoLines, const TMenuSwitches& switches, bool noSave);

    void SetCompanyInfo(const QString& line1, const QString& line2, const QString& line3);
    void SetVersionCaption(const QString& text);
    // 0 newer version, 1 none, 2 other answer, 3 check failed; anything else changes nothing.
    void SetUpdateState(int state);

    std::function<void(qint32, const QString&)> OnMenuClick;

    // Marks the button of the page the main window shows: that button is
    // disabled, every other one enabled. An identifier without a button (a page
    // no button opens) leaves every button enabled.
    void MarkCurrentPage(qint32 id);

    // Disables every drop-down entry for which opens is false (it would open
    // nothing in this edition) and tells why in its tool tip. Entries that carry
    // a sub-menu stay as they are.
    void DisableEntriesWithoutAction(const std::function<bool(qint32 id)>& opens);
    // The tool tip of such an entry.
    static QString NotInEditionHint();

    // The toolbar button of an identifier, null when there is none.
    QToolButton* Button(qint32 id) const;
    QList<QToolButton*> Buttons() const { return m_buttons; }

    // A drop-down entry by identifier (sub-menus included), null when there is none.
    QAction* MenuEntry(qint32 id) const;

    // Picture of a toolbar button by identifier; -1 for identifiers of drop-down entries.
    static int ToolButtonImageIndex(qint32 id);
    // Picture of a drop-down entry by identifier.
    static int MenuImageIndex(qint32 id);

signals:
    // The settings buttons: save, restore, close the program, about.
    void SaveSettingsClicked();
    void ResetSettingsClicked();
    void CloseClicked();
    void AboutClicked();

private:
    void CreateSettingsMenu(bool noSave);
    void CreateBasePanel();
    void CreateCompanyInfoPanel(const QStringList& infoLines);
    void CreateToolBar();
    void CreateAllButtons(const QVector<RMenuButton>& menuList, const QVector<RSetupButton>& setupList,
                          const TMenuSwitches& switches);
    void AdjustToolBarWidth();
    QToolButton* AddToolButton(qint32 id, int imageIndex, const QString& caption);
    QAction* AddMenuItem(QMenu* menu, qint32 id, const QString& caption, bool enabled);
    QAction* AddFibuMenuItem(QMenu* menu, const QString& caption, qint32 id, int imageIndex);
    QAction* AddPaymentMenuItem(QMenu* menu, const QString& caption, qint32 id, int imageIndex);
    void BuildReportMenu(const TMenuSwitches& switches);
    void BuildSetupMenu(const QVector<RSetupButton>& setupList, const TMenuSwitches& switches);
    void ButsClick(QObject* sender);

    QWidget* m_settingsPanel = nullptr;
    QWidget* m_background = nullptr;
    QWidget* m_toolBarPanel = nullptr;
    QWidget* m_toolbar = nullptr;
    QWidget* m_panelCompany = nullptr;
    QLabel* m_companyTitle = nullptr;
    QLabel* m_companyLines[3] = {nullptr, nullptr, nullptr};
    QLabel* m_versionLabel = nullptr;
    QMenu* m_reportMenu = nullptr;
    QMenu* m_setupMenu = nullptr;
    QList<QToolButton*> m_buttons;

    // The settings buttons; their clicks are the signals above.
    QToolButton* ToolButSmallOkay = nullptr;
    QToolButton* ToolButSmallBasket = nullptr;
    QToolButton* ToolButSmallExit = nullptr;
    QToolButton* ToolButSmallInfo = nullptr;
};
