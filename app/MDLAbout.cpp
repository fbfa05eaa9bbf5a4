/*
 * Builds a frameless, read-only information dialog with a bold title, a firm frame and two tabs: a
 * general page of version, path, system and SQL server labels, and a page with a company grid. The
 * constructor only creates and lays out the widgets and then calls FormCreate. FormCreate fills
 * every label from the TAboutInfo and the process-wide GlobalLocal settings. It binds the grid to
 * a company table taken from info.GetCompany, or to an empty table from NewCompanyTable when that
 * gives nothing. The dialog owns both the table and the TMemTableModel over it, and its destructor
 * detaches the view from the model.
 */
#include "app/MDLAbout.h"

#include "base/ui/FormTranslator.h"

#include "app/FRAboutBellwyn.h"
#include "base/Formats.h"
#include "settings/GlobalLocal.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/Divider.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Field is the table field name, looked up by FindField and compared again without regard to case
// for the width. Caption replaces the field's display label, and Width is the grid column width in
// pixels.
struct TCompanyColumn {
    const char* Field;
    const char* Caption;
    int Width;
};
// Any table field not listed here, such as the EBay-Account field of NewCompanyTable, stays
// hidden. A listed field that the table lacks is skipped.
const TCompanyColumn cCompanyColumns[] = {{"Nr", "Nr", 60},          {"Name", "Name", 200},
                                          {"USTID", "USTID", 100},    {"WWW", "Webseite", 100},
                                          {"Belege", "Belege", 50},   {"LastBill", "letzte Rechnung", 100}};
}

TMDLAbout::TMDLAbout(const TAboutInfo& info, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLAbout"));
    // The caption of the header, where a task list or window switcher names the window.
    setWindowTitle(QStringLiteral("JTL Taxora Schnittstelle"));
    // Without a frame there is no title-bar close button, so BBClose, which ends the dialog with
    // mrCancel, is the visible way out.
    setWindowFlag(Qt::FramelessWindowHint, true);
    resize(720, 520);

    auto* header = new QLabel(QStringLiteral("JTL Taxora Schnittstelle"), this);
    header->setObjectName(QStringLiteral("PHeader"));
    QFont hf = header->font();
    hf.setBold(true);
    // The title is drawn bold at 1.4 times the default point size, so 9 pt becomes 12.6 pt.
    hf.setPointSizeF(hf.pointSizeF() * 1.4);
    header->setFont(hf);
    FRAboutBellwyn1 = new TFRAboutBellwyn(this);
    FRAboutBellwyn1->setObjectName(QStringLiteral("FRAboutBellwyn1"));

    PCMain = new QTabWidget(this);
    PCMain->setObjectName(QStringLiteral("PCMain"));
    auto* general = new QWidget(PCMain);
    general->setObjectName(QStringLiteral("TSAllgemein"));
    auto* g = new QGridLayout(general);
    // Dividers span both grid columns. The captions in column 0 align to the top so that they stay
    // beside the first line of multi-line values in column 1.
    g->addWidget(Divider(QStringLiteral("JTL-Wawi"), general), 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Version:"), general), 1, 0, Qt::AlignTop);
    LJTLText = new QLabel(general);
    LJTLText->setObjectName(QStringLiteral("LJTLText"));
    g->addWidget(LJTLText, 1, 1);
    g->addWidget(Divider(QStringLiteral("Pfade"), general), 2, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Konfig-DB:"), general), 3, 0, Qt::AlignTop);
    LConfigDB = new QLabel(general);
    LConfigDB->setObjectName(QStringLiteral("LConfigDB"));
    // The database path can be selected with the mouse, so the user can copy it.
    LConfigDB->setTextInteractionFlags(Qt::TextSelectableByMouse);
    g->addWidget(LConfigDB, 3, 1);
    g->addWidget(Divider(QStringLiteral("Betriebssystem"), general), 4, 0, 1, 2);
    LVersion2 = new QLabel(general);
    LVersion2->setObjectName(QStringLiteral("LVersion2"));
    LVersionText = new QLabel(general);
    LVersionText->setObjectName(QStringLiteral("LVersionText"));
    g->addWidget(LVersion2, 5, 0, Qt::AlignTop);
    g->addWidget(LVersionText, 5, 1, Qt::AlignTop);
    g->addWidget(new QLabel(QStringLiteral("MS-SQL Server:"), general), 6, 0, Qt::AlignTop);
    LSQLVersion = new QLabel(general);
    LSQLVersion->setObjectName(QStringLiteral("LSQLVersion"));
    LSQLVersion->setWordWrap(true);
    g->addWidget(LSQLVersion, 6, 1);
    g->setColumnStretch(1, 1);
    // Giving the stretch to row 7, below the last filled row, keeps the filled rows packed at the
    // top of the page.
    g->setRowStretch(7, 1);
    PCMain->addTab(general, QStringLiteral("Allgemein"));

    auto* firms = new QWidget(PCMain);
    firms->setObjectName(QStringLiteral("TSFirmen"));
    auto* fl = new QVBoxLayout(firms);
    auto* groupBox = new QGroupBox(QStringLiteral("Firmen"), firms);
    auto* gl = new QVBoxLayout(groupBox);
    DBGCompanys = new QTableView(groupBox);
    DBGCompanys->setObjectName(QStringLiteral("DBGCompanys"));
    DBGCompanys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGCompanys->setSelectionBehavior(QAbstractItemView::SelectRows);
    gl->addWidget(DBGCompanys);
    fl->addWidget(groupBox);
    PCMain->addTab(firms, QStringLiteral("Firmen"));

    BBClose = new QPushButton(QStringLiteral("Schließen"), this);
    BBClose->setObjectName(QStringLiteral("BBClose"));
    connect(BBClose, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(FRAboutBellwyn1);
    layout->addWidget(PCMain, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BBClose);
    layout->addLayout(bottom);

    // FormCreate runs last because it fills the labels and the grid created above.
    FormCreate(info);
}

// Members are destroyed before the QWidget base deletes the child view, so without this line the
// view would still hold a pointer to a freed model. Because m_companyModel is declared after
// m_companies, the model goes before the table it reads.
TMDLAbout::~TMDLAbout()
{
    // The grid lets go of the companies before the table is freed.
    DBGCompanys->setModel(nullptr);
}

std::unique_ptr<TMemTable> TMDLAbout::NewCompanyTable()
{
    // The numbers 100 and 20 are string field lengths. CreateTable follows all the AddField calls
    // and yields an empty table whose fields are fully defined.
    auto table = std::make_unique<TMemTable>(QStringLiteral("TACompanys"));
    table->AddField(QStringLiteral("Nr"), TFieldType::Integer);
    table->AddField(QStringLiteral("Name"), TFieldType::String, 100);
    table->AddField(QStringLiteral("EBay-Account"), TFieldType::String, 100);
    table->AddField(QStringLiteral("USTID"), TFieldType::String, 20);
    table->AddField(QStringLiteral("WWW"), TFieldType::String, 100);
    table->AddField(QStringLiteral("Belege"), TFieldType::Integer);
    table->AddField(QStringLiteral("LastBill"), TFieldType::DateTime);
    table->CreateTable();
    return table;
}

void TMDLAbout::FormCreate(const TAboutInfo& info)
{
    FRAboutBellwyn1->ShowCompany(4);
    PCMain->setCurrentIndex(0);

    // An empty GetCompany, or one that returns null, leaves m_companies null. The empty table then
    // keeps the grid and the Companies accessor usable.
    if (info.GetCompany)
        m_companies = info.GetCompany();
    if (!m_companies)
        m_companies = NewCompanyTable();
    // Only the columns of the grid, in its order and with its captions.
    for (int i = 0; i < m_companies->FieldCount(); ++i)
        m_companies->FieldDef(i).Visible = false;
    // Each listed field that is found in the table becomes visible with its caption. A FindField
    // result below zero means that the table has no such field.
    for (const TCompanyColumn& c : cCompanyColumns) {
        const int field = m_companies->FindField(QLatin1String(c.Field));
        if (field >= 0) {
            m_companies->FieldDef(field).Visible = true;
            m_companies->FieldDef(field).DisplayLabel = QString::fromUtf8(c.Caption);
        }
    }
    // The table is moved to its first record before the model is bound to it.
    m_companies->First();
    m_companyModel = std::make_unique<TMemTableModel>(m_companies.get());
    m_companyModel->CaptionContext = TFormTranslator::SharedContext;
    DBGCompanys->setModel(m_companyModel.get());
    // Each view column is mapped back to its table field with FieldOfColumn and gets the width of
    // the array entry with the same name. Columns without an entry keep the view's default width.
    for (int col = 0; col < m_companyModel->columnCount(); ++col) {
        const QString name = m_companies->FieldDef(m_companyModel->FieldOfColumn(col)).Name;
        for (const TCompanyColumn& c : cCompanyColumns)
            if (name.compare(QLatin1String(c.Field), Qt::CaseInsensitive) == 0)
                DBGCompanys->setColumnWidth(col, c.Width);
    }

    QString ipText;
    QString osName;
    int systemType = 1;
    // Without GlobalLocal, the IP and system texts stay empty and systemType keeps 1, so the
    // 64-bit text is shown.
    if (GlobalLocal) {
        // Each address is followed by a space, so two addresses give "a b " and no addresses give
        // an empty line.
        for (const QString& address : GlobalLocal->IPAddresses)
            ipText += address + ' ';
        osName = GlobalLocal->GetOSName();
        systemType = GlobalLocal->SystemType;
    }
    // A SystemType of 1 or more counts as 64-bit, and 0 or less as 32-bit.
    const QString systemText =
        TFormTranslator::Translate(this, systemType >= 1 ? QStringLiteral("64-Bit-Betriebssystem")
                                                         : QStringLiteral("32-Bit-Betriebssystem"));
    // The decimal separator of the process's German number texts.
    const QString decimalSeparator = FormatFloatDE(1.5, 1, false).mid(1, 1);

    LJTLText->setText(info.ERPVersionText + '\n');
    LVersion2->setText(TFormTranslator::Translate(this, QStringLiteral("OS:\nSystemtyp:\nIP:\nDezimal-Trenner:")));
    // These four lines pair up with the four translated captions of LVersion2, so a translation
    // must keep four lines. The separator sits in angle brackets so that a space or an empty
    // separator is still visible, as in "<,>".
    LVersionText->setText(osName + '\n' + systemText + '\n' + ipText + '\n' + '<' + decimalSeparator + '>');
    // Tab characters are removed from a copy of the server's version text, and the label's word
    // wrap then breaks that text across lines.
    LSQLVersion->setText(QString(info.SQLVersionText).remove('\t'));
    LConfigDB->setText(info.ConfigDBPath);
}
