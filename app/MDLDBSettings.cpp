/*
 * A modal dialog that collects the ERP database connection through an embedded setup frame and
 * closes with mrOk only after a test connection succeeds. FormCreate loads the frame from the
 * stored settings and shows any ODBC driver or connection-value problem. Saving writes the frame
 * into the GlobalLocal settings, saves them, tests a connection with a new reader and stores the
 * server version text it reports. "Programm beenden" sets the terminate flag before closing with
 * mrCancel. ShowDriverProblem and the save slot both return at once when GlobalLocal is absent,
 * and the dialog then stays open.
 */
#include "app/MDLDBSettings.h"

#include "settings/ui/ProgramReadSettings.h"
#include "erp/sql/ODBCDataSources.h"
#include "base/Log.h"

#include "erp/ui/FRJTLDBSetup.h"
#include "erp/reader/COMJTL.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TMDLDBSettings::TMDLDBSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLDBSettings"));
    setWindowTitle(QStringLiteral("JTL Datenbank Parameter"));
    setModal(true);
    auto* main = new QVBoxLayout(this);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PTop"));
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF8, 0xFC));
    top->setPalette(pal);
    auto* topLayout = new QHBoxLayout(top);
    LInfo = new QLabel(QStringLiteral("Geben Sie bitte die korrekten Verbindungsdaten zu Ihrer JTL Datenbank ein.\n"
                                      "Diese sind notwendig um die Schnittstelle mit Ihrer JTL-WaWi zu verbinden."),
                       top);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    topLayout->addWidget(LInfo);
    main->addWidget(top);

    FRJTLDBSetup1 = new TFRJTLDBSetup(this);
    FRJTLDBSetup1->setObjectName(QStringLiteral("FRJTLDBSetup1"));
    main->addWidget(FRJTLDBSetup1, 1);
    // A missing ODBC driver, named so that the user knows what to install.
    LDriverProblem = new QLabel(this);
    LDriverProblem->setObjectName(QStringLiteral("LDriverProblem"));
    LDriverProblem->setWordWrap(true);
    LDriverProblem->setStyleSheet(QStringLiteral("color: rgb(176, 0, 0); font-weight: bold;"));
    LDriverProblem->hide();
    main->addWidget(LDriverProblem);

    auto* bottom = new QHBoxLayout;
    SBSaveConfig = new QPushButton(QStringLiteral("Konfiguration speichern"), this);
    SBSaveConfig->setObjectName(QStringLiteral("SBSaveConfig"));
    SpeedButton2 = new QPushButton(QStringLiteral("Programm beenden"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    // Without auto-default, pressing Enter in the frame's fields triggers neither saving nor
    // ending the program.
    SBSaveConfig->setAutoDefault(false);
    SpeedButton2->setAutoDefault(false);
    bottom->addWidget(SBSaveConfig);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton2);
    main->addLayout(bottom);

    connect(SBSaveConfig, &QPushButton::clicked, this, &TMDLDBSettings::SBSaveConfigClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TMDLDBSettings::SpeedButton2Click);
    FormCreate();
}

void TMDLDBSettings::FormCreate()
{
    FRJTLDBSetup1->InitFrame(false);
    FRJTLDBSetup1->LoadFromSettings();
    ShowDriverProblem();
}

void TMDLDBSettings::ShowDriverProblem()
{
    if (!GlobalLocal)
        return;
    const TMSSQLParam& p = GlobalLocal->JTL->SQLServer;
    // The connection values are checked only when the driver check finds nothing, so at most one
    // problem is shown. An empty text hides the label again.
    QString problem = ODBCDriverProblem(qint32(p.ServerType), p.Database);
    if (problem.isEmpty())
        problem = ODBCConnectionValueProblem(p);
    LDriverProblem->setText(problem);
    LDriverProblem->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        WriteLog(problem);
}

void TMDLDBSettings::SBSaveConfigClick()
{
    if (!GlobalLocal)
        return;
    FRJTLDBSetup1->SaveToSettings();
    // The change flag is set before SaveConfig is called, so the save treats the settings as
    // changed.
    GlobalLocal->ConfigChanged = true;
    // A write error was shown by the settings object; the values are still tested.
    GlobalLocal->SaveConfig();

    // The reader is created only after the values have been saved, so the test uses the program's
    // read settings as they are at that moment.
    TCOMJTL reader(ProgramReadSettings());
    reader.Tell = &AskByPrompt;
    QString serverText;
    reader.CheckConnection(serverText);
    // The version text is stored whether the check succeeded or not.
    GlobalLocal->JTL->SQLServer.ServerVersion = serverText;
    // On failure the dialog stays open, the driver label is refreshed from the saved values, and
    // the user can correct the input.
    if (reader.ConnectionError) {
        ShowDriverProblem();
        MessageDlg(QStringLiteral("Konfiguration"),
                   QStringLiteral("Es konnte keine Verbindung zur Datenbank hergestellt werden.\nBitte überprüfen Sie "
                                  "die Zugangsdaten."),
                   TMsgDlgType::Error, {Btn::OK});
        return;
    }
    done(mrOk);
}

void TMDLDBSettings::SpeedButton2Click()
{
    // The flag is set before done(), so a caller that checks TerminateRequested after exec sees
    // it.
    m_terminate = true;
    done(mrCancel);
}
