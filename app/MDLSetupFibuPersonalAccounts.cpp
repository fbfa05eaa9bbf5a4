/*
 * A modal dialog that edits the DATEV debtor (personal account) settings and two JTL mapping
 * tables: payment methods to debtor accounts, and payment terms. The constructor only builds
 * widgets. Init fills them from GlobalLocal, takes snapshots through m_save and binds both grids
 * to their tables. BBSaveClick checks the fields, writes the configuration tables, keeps an undo
 * of the settings, writes the settings and closes with mrOk. done undoes every kept snapshot for
 * any other result, so Init must run before the dialog is shown or closed.
 */
#include "app/MDLSetupFibuPersonalAccounts.h"

#include "settings/ui/ProgramReadSettings.h"
#include "app/DBNavigator.h"
#include "taxrules/CachedTable.h"

#include "app/MDLJTLPaymentSetup.h"
#include "app/NumericKeyFilter.h"
#include "erp/reader/COMJTL.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/KnowledgeBase.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "settings/Personenkonto.h"
#include "base/UrlOpener.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/DBConfig.h"
#include "base/ui/Divider.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QFormLayout>
#include <QGridLayout>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <limits>

namespace {
// Gives the debtor settings only when both GlobalLocal and its DATEV part exist, and nullptr
// otherwise, so every caller checks the result before use.
TPersonenkonto* Debtor()
{
    return GlobalLocal && GlobalLocal->DATEV ? GlobalLocal->DATEV->Debtor.get() : nullptr;
}

// Builds a table that selects one whole row at a time and hides the row-number header. It is owned
// by parent through Qt's parent chain.
QTableView* Grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    return g;
}
}  // namespace

// Only creates and lays out widgets and connects signals; no setting or table is read until Init.
TMDLSetupFibuPersonalAccounts::TMDLSetupFibuPersonalAccounts(TMemTable* payments, TConfigDBERPOptions* jtlModule,
                                                             QWidget* parent)
    : QDialog(parent), m_payments(payments), m_jtl(jtlModule)
{
    setObjectName(QStringLiteral("MDLSetupFibuPersonalAccounts"));
    setWindowTitle(QStringLiteral("Personenkonten"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(Divider(QStringLiteral("Debitorenkonto"), this));
    // Each checkbox is parented to the dialog and named, so it is owned and can be found by object
    // name like the other controls.
    auto check = [this](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    CBJTLDebiTakeOver = check("CBJTLDebiTakeOver", QStringLiteral("Debitorenkonten aus dem JTL-Kundenstamm übernehmen"));
    CBIgnoreDebitorenStamm = check("CBIgnoreDebitorenStamm", QStringLiteral("Debitorenstammdaten NICHT exportieren"));
    left->addWidget(CBJTLDebiTakeOver);
    left->addWidget(CBIgnoreDebitorenStamm);
    auto* group = new QGroupBox(QStringLiteral("JTL - DATEV Personenkonten Übersetzung"), this);
    group->setObjectName(QStringLiteral("RGDATEVPKTyp"));
    auto* rg = new QVBoxLayout(group);
    // Both radio buttons share the group box as parent, so Qt keeps them mutually exclusive.
    // Neither is checked until Init picks one.
    RGDATEVPKTypItem0 = new QRadioButton(QStringLiteral("auf 10000er Konten auffüllen"), group);
    RGDATEVPKTypItem0->setObjectName(QStringLiteral("RGDATEVPKTypItem0"));
    RGDATEVPKTypItem1 = new QRadioButton(QStringLiteral("Default Konto benutzen"), group);
    RGDATEVPKTypItem1->setObjectName(QStringLiteral("RGDATEVPKTypItem1"));
    rg->addWidget(RGDATEVPKTypItem0);
    rg->addWidget(RGDATEVPKTypItem1);
    left->addWidget(group);
    PDebitorPlus = new QWidget(this);
    PDebitorPlus->setObjectName(QStringLiteral("PDebitorPlus"));
    auto* plus = new QHBoxLayout(PDebitorPlus);
    plus->addWidget(Divider(QStringLiteral("Personenkonto (Debitoren-Nr)"), PDebitorPlus));
    plus->addWidget(new QLabel(QStringLiteral("JTL Kd-Nr +"), PDebitorPlus));
    EKontoDebitorPlus = new QLineEdit(PDebitorPlus);
    EKontoDebitorPlus->setObjectName(QStringLiteral("EKontoDebitorPlus"));
    TNumericKeyFilter::Install(EKontoDebitorPlus);
    plus->addWidget(EKontoDebitorPlus);
    plus->addWidget(new QLabel(QStringLiteral("= DATEV Konto Nr"), PDebitorPlus));
    left->addWidget(PDebitorPlus);
    PDebitorDefault = new QWidget(this);
    PDebitorDefault->setObjectName(QStringLiteral("PDebitorDefault"));
    auto* def = new QHBoxLayout(PDebitorDefault);
    def->addWidget(Divider(QStringLiteral("Default Personenkonto (Debitoren-Nr)"), PDebitorDefault));
    def->addWidget(new QLabel(QStringLiteral("DATEV Konto Nr"), PDebitorDefault));
    EKontoDebitorDefault = new QLineEdit(PDebitorDefault);
    EKontoDebitorDefault->setObjectName(QStringLiteral("EKontoDebitorDefault"));
    def->addWidget(EKontoDebitorDefault);
    left->addWidget(PDebitorDefault);
    left->addWidget(Divider(QStringLiteral("Bankdaten"), this));
    CBPKBankDaten = check("CBPKBankDaten", QStringLiteral("übertragen der Bankdaten"));
    left->addWidget(CBPKBankDaten);
    auto* indicator = new QHBoxLayout();
    indicator->addWidget(new QLabel(QStringLiteral("DATEV Kennzeichen Hauptbankverbindung"), this));
    EDetailsIndicator = new QLineEdit(this);
    EDetailsIndicator->setObjectName(QStringLiteral("EDetailsIndicator"));
    indicator->addWidget(EDetailsIndicator);
    left->addLayout(indicator);
    left->addWidget(Divider(QStringLiteral("Lastschriftverfahren"), this));
    CBPKLastschrift = check("CBPKLastschrift", QStringLiteral("Eintrag einer Fälligkeit in Tagen für Lastschriftverfahren"));
    left->addWidget(CBPKLastschrift);
    SEFaelligTage = new QSpinBox(this);
    SEFaelligTage->setObjectName(QStringLiteral("SEFaelligTage"));
    // QSpinBox clamps values outside 0..14, so a stored duedays of 20 shows as 14 and is saved as
    // 14.
    SEFaelligTage->setRange(0, 14);
    SEFaelligTage->setPrefix(QStringLiteral("Fälligkeit "));
    left->addWidget(SEFaelligTage);
    left->addStretch(1);
    top->addLayout(left);

    auto* right = new QVBoxLayout();
    right->addWidget(Divider(QStringLiteral("JTL Payment <-> Personenkonten"), this));
    CBJTLPaymentToLedgerPrio = check("CBJTLPaymentToLedgerPrio", QStringLiteral("Diese Zuordnung hat die höchste Priorität"));
    right->addWidget(CBJTLPaymentToLedgerPrio);
    auto* payButtons = new QHBoxLayout();
    SBDefaultJTLPayment = new QToolButton(this);
    SBDefaultJTLPayment->setObjectName(QStringLiteral("SBDefaultJTLPayment"));
    SBDefaultJTLPayment->setText(QStringLiteral("Laden"));
    SBDefaultJTLPayment->setToolTip(QStringLiteral("Zahlungsarten aus der JTL Datenbank ermitteln"));
    BBNewPayment = new QPushButton(QStringLiteral("Eintrag duplizieren für eine andere Währung"), this);
    BBNewPayment->setObjectName(QStringLiteral("BBNewPayment"));
    payButtons->addWidget(SBDefaultJTLPayment);
    payButtons->addWidget(BBNewPayment);
    payButtons->addStretch(1);
    right->addLayout(payButtons);
    DBGJTLPayments = Grid(this, "DBGJTLPayments");
    // Both navigators get all eight buttons, so the two grids can be browsed, extended, trimmed,
    // posted and cancelled in the same way.
    const int allButtons = TDBNavigator::First | TDBNavigator::Prior | TDBNavigator::Next | TDBNavigator::Last |
                           TDBNavigator::Insert | TDBNavigator::Delete | TDBNavigator::Post | TDBNavigator::Cancel;
    DBNJTLPayments = new TDBNavigator(QStringLiteral("DBNJTLPayments"), allButtons, DBGJTLPayments, this);
    // The navigator needs the grid, so it is created after the buttons and inserted at index 0 to
    // sit before "Laden".
    payButtons->insertWidget(0, DBNJTLPayments);
    right->addWidget(DBGJTLPayments, 1);
    right->addWidget(Divider(QStringLiteral("Zuordnung editieren"), this));
    auto lineEdit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto* paymentEdits = new QGridLayout();
    DBEDebitor = lineEdit("DBEDebitor");
    TNumericKeyFilter::InstallDigitsOnly(DBEDebitor);
    DBEPaymentID = lineEdit("DBEPaymentID");
    TNumericKeyFilter::InstallDigitsOnly(DBEPaymentID);
    DBEPayment = lineEdit("DBEPayment");
    DBECurrency = lineEdit("DBECurrency");
    // The currency code field holds at most four characters, which is room for the "NEU" that
    // BBNewPaymentClick puts in.
    DBECurrency->setMaxLength(4);
    int column = 0;
    // Labels go in row 0 and edits in row 1, one column per field: Debitor 0, ID 1, Zahlungsart 2,
    // Währung 3. Column 2 is then stretched so the payment name gets the spare width.
    for (const auto& [label, edit] : {std::pair{"Debitor", DBEDebitor}, std::pair{"ID", DBEPaymentID},
                                      std::pair{"Zahlungsart", DBEPayment}, std::pair{"Währung", DBECurrency}}) {
        paymentEdits->addWidget(new QLabel(QString::fromUtf8(label), this), 0, column);
        paymentEdits->addWidget(edit, 1, column++);
    }
    paymentEdits->setColumnStretch(2, 1);
    right->addLayout(paymentEdits);
    right->addWidget(Divider(QStringLiteral("JTL Payment <-> Zahlungsziel"), this));
    SBJTLPaymentTarget = new QToolButton(this);
    SBJTLPaymentTarget->setObjectName(QStringLiteral("SBJTLPaymentTarget"));
    SBJTLPaymentTarget->setText(QStringLiteral("Laden"));
    SBJTLPaymentTarget->setToolTip(QStringLiteral("Zahlungsarten aus der JTL Datenbank ermitteln"));
    DBGPaymentTarget = Grid(this, "DBGPaymentTarget");
    DBNPaymentTarget = new TDBNavigator(QStringLiteral("DBNPaymentTarget"), allButtons, DBGPaymentTarget, this);
    auto* targetButtons = new QHBoxLayout();
    targetButtons->addWidget(DBNPaymentTarget);
    targetButtons->addWidget(SBJTLPaymentTarget);
    targetButtons->addStretch(1);
    right->addLayout(targetButtons);
    right->addWidget(DBGPaymentTarget, 1);
    // The fields of the current term below the grid, so that the grid keeps its width.
    auto* targetEdits = new QGridLayout();
    DBEPID = lineEdit("DBEPID");
    TNumericKeyFilter::InstallDigitsOnly(DBEPID);
    DBEPName = lineEdit("DBEPName");
    DBLCBTyp = new QComboBox(this);
    DBLCBTyp->setObjectName(QStringLiteral("DBLCBTyp"));
    DBETermsofPayment = lineEdit("DBETermsofPayment");
    // Days are whole numbers; the editing keys still correct a wrong digit.
    TNumericKeyFilter::InstallDigitsOnly(DBETermsofPayment);
    DBEDiscount = lineEdit("DBEDiscount");
    DBETermsText = lineEdit("DBETermsText");
    int field = 0;
    for (const auto& [label, edit] :
         {std::pair<const char*, QWidget*>{"ID", DBEPID}, {"Zahlungsart", DBEPName}, {"Typ", DBLCBTyp},
          {"Zahlungsziel in Tagen", DBETermsofPayment}, {"Skonto in % (Stammdaten)", DBEDiscount},
          {"Zahlungsbedingungen (Stammdaten)", DBETermsText}}) {
        // Three fields per line, each taking a label row and an edit row. Field 4 ("Skonto") has
        // its label at row 2, column 1 and its edit at row 3, column 1.
        targetEdits->addWidget(new QLabel(QString::fromUtf8(label), this), (field / 3) * 2, field % 3);
        targetEdits->addWidget(edit, (field / 3) * 2 + 1, field % 3);
        ++field;
    }
    right->addLayout(targetEdits);
    top->addLayout(right, 1);
    layout->addLayout(top, 1);

    BBDATEVSetupHelp = new QPushButton(QStringLiteral("Benötigen Sie Hilfe ?"), this);
    BBDATEVSetupHelp->setObjectName(QStringLiteral("BBDATEVSetupHelp"));
    BBDATEVSetupHelp->setStyleSheet(QStringLiteral("background-color: #ffffe1"));
    layout->addWidget(BBDATEVSetupHelp, 0, Qt::AlignLeft);
    AddSaveAbortButtons(this, BBSave, BBAbort);

    // Both buttons share one handler, which reads the checked state itself instead of relying on
    // the signal's argument.
    connect(RGDATEVPKTypItem0, &QRadioButton::clicked, this, &TMDLSetupFibuPersonalAccounts::RGDATEVPKTypClick);
    connect(RGDATEVPKTypItem1, &QRadioButton::clicked, this, &TMDLSetupFibuPersonalAccounts::RGDATEVPKTypClick);
    // toggled fires only on a change, so Init also sets the visibility once after loading the
    // checkbox.
    connect(CBPKLastschrift, &QCheckBox::toggled, SEFaelligTage, &QWidget::setVisible);
    connect(BBNewPayment, &QPushButton::clicked, this, &TMDLSetupFibuPersonalAccounts::BBNewPaymentClick);
    connect(SBDefaultJTLPayment, &QToolButton::clicked, this, &TMDLSetupFibuPersonalAccounts::SBDefaultJTLPaymentClick);
    connect(SBJTLPaymentTarget, &QToolButton::clicked, this, &TMDLSetupFibuPersonalAccounts::SBJTLPaymentTargetClick);
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuPersonalAccounts::BBSaveClick);
    // The help page address is built from the service base address at click time.
    connect(BBDATEVSetupHelp, &QPushButton::clicked, this,
            [] { OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=jtl:datev:personenkonten")); });
}

// Unbinds the models from both grids. m_paymentModel is destroyed after this body but before
// QDialog deletes the child grids, so the grids must not still point at it.
TMDLSetupFibuPersonalAccounts::~TMDLSetupFibuPersonalAccounts()
{
    ShowGridFields(DBGJTLPayments, nullptr, {});
    ShowGridFields(DBGPaymentTarget, nullptr, {});
}

void TMDLSetupFibuPersonalAccounts::Init(const TOwnPosition& position)
{
    // The dialog is positioned before any data is loaded.
    position.PlaceDialog(this);
    // Without debtor settings, the debtor controls keep their constructed empty or unchecked
    // state.
    if (TPersonenkonto* d = Debtor()) {
        CBIgnoreDebitorenStamm->setChecked(d->PKIgnoreDebitorenStamm);
        (d->sub_ledger_account_type == 1 ? RGDATEVPKTypItem1 : RGDATEVPKTypItem0)->setChecked(true);
        EKontoDebitorPlus->setText(QString::number(d->customer_account_plus));
        EKontoDebitorDefault->setText(d->customer_account_default);
        CBPKBankDaten->setChecked(d->bankdata);
        EDetailsIndicator->setText(d->DetailsIndicator);
        CBPKLastschrift->setChecked(d->due);
        SEFaelligTage->setValue(d->duedays);
    }
    if (GlobalLocal && GlobalLocal->JTL) {
        CBJTLDebiTakeOver->setChecked(GlobalLocal->JTL->DebiTakeOver);
        CBJTLPaymentToLedgerPrio->setChecked(GlobalLocal->JTL->PaymentToLedgerPrio);
    }
    // Needed because setChecked emits toggled only when the state changes; an unchecked box would
    // otherwise leave the spin box visible.
    SEFaelligTage->setVisible(CBPKLastschrift->isChecked());
    // The payment methods and terms are edited in place: a close without a save
    // puts them back as they are now.
    m_save.KeepTables({m_payments});
    // The payment terms and the excluded platforms are kept with their configuration database so
    // that done can roll them back too.
    if (m_jtl)
        m_save.KeepConfigDatabase(m_jtl->DBConfig, {m_jtl->PaymentTarget.get(), m_jtl->PlatformExclude.get()});
    if (m_payments) {
        // A new model is made on each Init and replaces any earlier one; the grid is rebound to it
        // right away.
        m_paymentModel = std::make_unique<TMemTableModel>(m_payments);
        ShowGridFields(DBGJTLPayments, m_paymentModel.get(),
                       {{QStringLiteral("Debitor"), QStringLiteral("Debitor"), 50},
                        {QStringLiteral("ID"), QStringLiteral("ID"), 30},
                        {QStringLiteral("Payment"), QStringLiteral("Zahlungsart"), 180},
                        {QStringLiteral("Currency"), QStringLiteral("Währung"), 55}});
        BindGridFieldEdit(DBEDebitor, DBGJTLPayments, QStringLiteral("Debitor"));
        BindGridFieldEdit(DBEPaymentID, DBGJTLPayments, QStringLiteral("ID"));
        BindGridFieldEdit(DBEPayment, DBGJTLPayments, QStringLiteral("Payment"));
        BindGridFieldEdit(DBECurrency, DBGJTLPayments, QStringLiteral("Currency"), true);
    }
    // The terms grid and its edits are set up only when the payment-target table opens. Otherwise
    // they stay empty and unbound.
    if (m_jtl && m_jtl->OpenPaymentTarget()) {
        const QVector<TGridField> targets{{QStringLiteral("PID"), QStringLiteral("ID"), 30},
                                          {QStringLiteral("PNAME"), QStringLiteral("Zahlungsart"), 160},
                                          {QStringLiteral("LTYP"), QStringLiteral("Typ"), 100},
                                          {QStringLiteral("PAYMENTTARGET"), QStringLiteral("Zahlungsziel in Tagen"), 115},
                                          {QStringLiteral("DISCOUNT"), QStringLiteral("Skonto"), 60, QStringLiteral("0.00")}};
        // The field list follows the column order of targets, so the source columns match the grid
        // definition.
        QStringList fields;
        for (const TGridField& f : targets)
            fields << f.Field;
        TCachedTableModel* source = m_jtl->PaymentTargetSource();
        // The terms text has an edit, not a column.
        source->SetColumns(fields << QStringLiteral("TERMSOFPAYMENT"));
        ShowGridFields(DBGPaymentTarget, source, targets);
        // The combo is cleared first so that a second Init does not list the types twice. Each
        // item carries the type's id as its data.
        DBLCBTyp->clear();
        for (int i = 0; i < m_jtl->TAPaymentTargetType.Count(); ++i)
            DBLCBTyp->addItem(m_jtl->TAPaymentTargetType.NameAt(i), m_jtl->TAPaymentTargetType.IdAt(i));
        BindGridFieldEdit(DBEPID, DBGPaymentTarget, QStringLiteral("PID"));
        BindGridFieldEdit(DBEPName, DBGPaymentTarget, QStringLiteral("PNAME"));
        BindGridFieldCombo(DBLCBTyp, DBGPaymentTarget, QStringLiteral("LTYP"));
        BindGridFieldEdit(DBETermsofPayment, DBGPaymentTarget, QStringLiteral("PAYMENTTARGET"));
        BindGridFieldEdit(DBEDiscount, DBGPaymentTarget, QStringLiteral("DISCOUNT"));
        BindGridFieldEdit(DBETermsText, DBGPaymentTarget, QStringLiteral("TERMSOFPAYMENT"));
    }
    // Shows or hides the account panels to match the radio choice just loaded.
    RGDATEVPKTypClick();
}

// "auffüllen" shows both the plus and default panels; "Default Konto" hides the plus panel. With
// neither checked, nothing changes.
void TMDLSetupFibuPersonalAccounts::RGDATEVPKTypClick()
{
    if (RGDATEVPKTypItem0->isChecked()) {
        PDebitorPlus->show();
        PDebitorDefault->show();
    } else if (RGDATEVPKTypItem1->isChecked()) {
        PDebitorPlus->hide();
        PDebitorDefault->show();
    }
}

// Copies the selected row, or row 0 when nothing is selected, into a new row with currency "NEU"
// for the user to edit. It does nothing without a table or rows.
void TMDLSetupFibuPersonalAccounts::BBNewPaymentClick()
{
    if (!m_payments || m_payments->IsEmpty())
        return;
    const QModelIndex current = DBGJTLPayments->currentIndex();
    // The three values are read into locals before Append, so the new row gets the source row's
    // data whatever record is current afterwards.
    const TMemRecord row = m_payments->RecordAt(current.isValid() ? current.row() : 0);
    const QVariant debtor = row.Value(QStringLiteral("Debitor"));
    const QVariant id = row.Value(QStringLiteral("ID"));
    const QVariant payment = row.Value(QStringLiteral("Payment"));
    m_payments->Append();
    m_payments->SetValue(QStringLiteral("Debitor"), debtor);
    m_payments->SetValue(QStringLiteral("ID"), id);
    m_payments->SetValue(QStringLiteral("Payment"), payment);
    m_payments->SetValue(QStringLiteral("Currency"), QStringLiteral("NEU"));
    m_payments->Post();
}

void TMDLSetupFibuPersonalAccounts::SBDefaultJTLPaymentClick()
{
    if (!m_payments)
        return;
    // The inner block ends the reader and the dataset wrapper before the normal cursor returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        TMemTableDataSet rows(*m_payments);
        // Payment methods already listed keep their rows; only new ones are added.
        // The start number as the field reads it ("70.000" is 70000; a template starts at 0).
        const QString start = ReadAccountOrTemplate(EKontoDebitorDefault->text()).value_or(QString());
        // Asks the JTL reader for the payment methods under "debi" and writes the ID and Payment
        // fields, with the start number from the default-account field and "Filter" as the last
        // field name. Questions from the reader go through AskByPrompt.
        reader.GetPayments(QStringLiteral("debi"), rows, start, QStringLiteral("ID"),
                           QStringLiteral("Payment"), QStringLiteral("Filter"));
    }
    QApplication::restoreOverrideCursor();
}

void TMDLSetupFibuPersonalAccounts::SBJTLPaymentTargetClick()
{
    // Needs the JTL module and an active payment-target table; Init opens that table only through
    // OpenPaymentTarget.
    if (!m_jtl || !m_jtl->PaymentTarget->Active())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        TCachedTableDataSet rows(*m_jtl->PaymentTarget);
        // Terms use "target" and write PID and PNAME. They take no start number and no filter
        // field, unlike the debtor payment methods.
        reader.GetPayments(QStringLiteral("target"), rows, QString(), QStringLiteral("PID"), QStringLiteral("PNAME"),
                           QString());
    }
    QApplication::restoreOverrideCursor();
}

void TMDLSetupFibuPersonalAccounts::BBSaveClick()
{
    // Every field is read first; then the payment terms and excluded platforms
    // go: when the configuration database refuses them, the dialog stays open
    // with every edit and the settings stay as they were.
    std::optional<qint64> plus;
    std::optional<QString> account;
    if (Debtor()) {
        // The plus value must be a whole number no larger than the qint32 maximum. A failed read
        // returns before anything is written, so the dialog stays open.
        plus = ReadWholeNumberField(EKontoDebitorPlus, QStringLiteral("JTL Kd-Nr +"),
                                    std::numeric_limits<qint32>::max());
        if (!plus)
            return;
        // A failed read of the default account also returns before any table or setting is
        // changed.
        account = ReadAccountOrTemplateField(EKontoDebitorDefault, QStringLiteral("DATEV Konto Nr"));
        if (!account)
            return;
        // Empty and "0" mean the collective account, now as after the next start.
        account = DefaultDebtorAccountText(*account);
    }
    // The configuration tables are written before any setting is touched, so a refused write
    // leaves the settings as they were.
    if (m_jtl && !m_jtl->ApplyTables()) {
        m_jtl->DBConfig->ShowWriteFailure(m_jtl->LastError());
        return;
    }
    if (GlobalLocal) {
        // The current debtor settings and both JTL flags are copied by value before the writes
        // below. The kept lambda puts back exactly these values on undo.
        const TPersonenkonto debtor = Debtor() ? *Debtor() : TPersonenkonto();
        const bool takeOver = GlobalLocal->JTL && GlobalLocal->JTL->DebiTakeOver;
        const bool prio = GlobalLocal->JTL && GlobalLocal->JTL->PaymentToLedgerPrio;
        // The undo checks Debtor() and GlobalLocal again when it runs instead of using pointers
        // captured now.
        m_save.Keep([debtor, takeOver, prio] {
            if (TPersonenkonto* d = Debtor())
                *d = debtor;
            if (GlobalLocal && GlobalLocal->JTL) {
                GlobalLocal->JTL->DebiTakeOver = takeOver;
                GlobalLocal->JTL->PaymentToLedgerPrio = prio;
            }
        });
    }
    if (TPersonenkonto* d = Debtor()) {
        d->PKIgnoreDebitorenStamm = CBIgnoreDebitorenStamm->isChecked();
        // With neither button checked, the stored type keeps its old value.
        if (RGDATEVPKTypItem0->isChecked() || RGDATEVPKTypItem1->isChecked())
            d->sub_ledger_account_type = RGDATEVPKTypItem1->isChecked() ? 1 : 0;
        // plus and account were filled in the same Debtor() branch above, so they hold values
        // here.
        d->customer_account_plus = *plus;
        d->customer_account_default = *account;
        // The normalized account text is shown again so the field matches what was stored.
        EKontoDebitorDefault->setText(*account);
        d->bankdata = CBPKBankDaten->isChecked();
        d->DetailsIndicator = EDetailsIndicator->text();
        d->due = CBPKLastschrift->isChecked();
        d->duedays = SEFaelligTage->value();
    }
    if (GlobalLocal && GlobalLocal->JTL) {
        GlobalLocal->JTL->DebiTakeOver = CBJTLDebiTakeOver->isChecked();
        GlobalLocal->JTL->PaymentToLedgerPrio = CBJTLPaymentToLedgerPrio->isChecked();
    }
    // A refused write was told by the settings object; the dialog stays open
    // with its grids, and "Abbrechen" puts the terms back.
    if (GlobalLocal && !m_save.Save(true, false))
        return;
    // The payment-target table is closed only after a successful save, just before the dialog ends
    // with mrOk.
    if (m_jtl)
        m_jtl->ClosePaymentTarget(false);
    done(mrOk);
}

// Any result other than mrOk rolls back the kept tables and settings and discards pending changes
// to the terms and excluded platforms. The configuration database is closed for every result,
// including mrOk.
void TMDLSetupFibuPersonalAccounts::done(int result)
{
    if (result != mrOk)
        m_save.Undo();
    if (m_jtl && result != mrOk)
        DiscardPendingChanges({m_jtl->PaymentTarget.get(), m_jtl->PlatformExclude.get()});
    if (m_jtl)
        m_jtl->DBConfig->Close();
    QDialog::done(result);
}
