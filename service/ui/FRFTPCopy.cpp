/*
 * Builds the upload frame and runs its two SFTP sessions: one sends a file, the other lists the
 * server folder. Both open a client on the upload endpoint and ask the user about unknown host
 * keys. They then change into the installation's folder, creating it when it is missing, write to
 * the output pane, and close the client after success or an SFTP error. An upload blocks inside
 * PutFile while the progress callback pumps events, so the cancel button is the only control left
 * enabled, and its flag is read from that callback. The configuration button first builds an
 * archive through the change log given to Init.
 */
#include "service/ui/FRFTPCopy.h"

#include "base/ui/DMImages.h"
#include "service/ChangeLog.h"
#include "service/SFTPClient.h"
#include "base/CodePage.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"
#include "base/ui/FormTranslator.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("FRFTPCopyPas", text);
}

const QString kCaption = QStringLiteral("FTP_Upload");

// False while GlobalLocal is unset, so the client callbacks log nothing before the settings exist.
bool FlagDebug()
{
    return GlobalLocal && GlobalLocal->Flags->Debug;
}

// Creates a 32-pixel icon button with its caption under the icon, adds it to the bar and returns
// it so the constructor can keep and connect it.
QToolButton* ToolButton(QToolBar* bar, const char* name, const QString& caption, const char* image)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(DMImages::Named(QLatin1String(image)));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(130, 70);
    bar->addWidget(b);
    return b;
}

// Host-key check handed to each client: the server is accepted only when the user answers yes to
// the fingerprint shown.
bool AskHostKey(const QString& host, const QString& fingerprint)
{
    return AskYesNo(kCaption, Tr("Der Server %1 ist auf diesem Rechner noch nicht bekannt.\nSein Schlüssel: %2\n\n"
                                 "Soll der Schlüssel gespeichert und die Verbindung aufgebaut werden?")
                                  .arg(host, fingerprint));
}
}

TFRFTPCopy::TFRFTPCopy(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRFTPCopy"));
    auto* layout = new QVBoxLayout(this);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    TBFTPTransfer = ToolButton(ToolBar1, "TBFTPTransfer", Tr("Datei übertragen"), "export");
    TBSendConfig = ToolButton(ToolBar1, "TBSendConfig", Tr("Konfiguration übertragen"), "settings-save");
    ToolBar1->addSeparator();
    ToolButton2 = ToolButton(ToolBar1, "ToolButton2", Tr("Archiv übertragen"), "database");
    // The button has no action in this edition: it shows so, instead of doing nothing.
    ToolButton2->setEnabled(false);
    ToolButton2->setToolTip(Tr("In dieser Edition nicht enthalten"));
    ToolBar1->addSeparator();
    TBCheckFTP = ToolButton(ToolBar1, "TBCheckFTP", Tr("Übertragene Dateien abfragen"), "filter");
    layout->addWidget(ToolBar1);
    auto* caption = new QLabel(Tr("Zu übertragende Datei"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    auto* fileLine = new QHBoxLayout;
    FNEUpload = new QLineEdit(this);
    FNEUpload->setObjectName(QStringLiteral("FNEUpload"));
    SBFNEUpload = new QToolButton(this);
    SBFNEUpload->setObjectName(QStringLiteral("SBFNEUpload"));
    SBFNEUpload->setText(QStringLiteral("..."));
    fileLine->addWidget(FNEUpload, 1);
    fileLine->addWidget(SBFNEUpload);
    layout->addLayout(fileLine);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    auto* progressLine = new QHBoxLayout;
    progressLine->addWidget(ProgressBar1, 1);
    BBCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BBCancel->setObjectName(QStringLiteral("BBCancel"));
    BBCancel->setEnabled(false);
    progressLine->addWidget(BBCancel);
    layout->addLayout(progressLine);
    // Only sets the flag that the progress callback reads during a transfer; the button disables
    // itself so the request is made once.
    connect(BBCancel, &QPushButton::clicked, this, [this] {
        m_cancelRequested = true;
        BBCancel->setEnabled(false);
    });
    MOutPut = new QPlainTextEdit(this);
    MOutPut->setObjectName(QStringLiteral("MOutPut"));
    MOutPut->setReadOnly(true);
    MOutPut->setLineWrapMode(QPlainTextEdit::NoWrap);
    MOutPut->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MOutPut->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MOutPut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(MOutPut, 1);

    connect(TBFTPTransfer, &QToolButton::clicked, this, &TFRFTPCopy::TBFTPTransferClick);
    connect(TBSendConfig, &QToolButton::clicked, this, &TFRFTPCopy::TBSendConfigClick);
    connect(TBCheckFTP, &QToolButton::clicked, this, &TFRFTPCopy::TBCheckFTPClick);
    connect(ToolButton2, &QToolButton::clicked, this, &TFRFTPCopy::ToolButton2Click);
    // The file dialog opens at the current path; cancelling it returns an empty string and leaves
    // the field unchanged.
    connect(SBFNEUpload, &QToolButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, Tr("Zu übertragende Datei"), FNEUpload->text());
        if (!chosen.isEmpty())
            FNEUpload->setText(chosen);
    });
}

void TFRFTPCopy::Init(TChangeLog* changeLog)
{
    m_changeLog = changeLog;
}

// Any character outside A-Z, a-z, 0-9, '-', '_' and '.' becomes '_': for example, customer number
// "K 12" and id "A/B" give "K_12-A_B".
QString TFRFTPCopy::RemoteFolder()
{
    QString name = InstallDefaults().CustomerNo + QLatin1Char('-') + InstallationId();
    QString safe;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                           || c == QLatin1Char('_') || c == QLatin1Char('.');
        safe += plain ? c : QLatin1Char('_');
    }
    // The loop ends only when no ".." is left, so the folder name can never hold a parent-folder
    // step: "a...b" becomes "a_.b".
    while (safe.contains(QStringLiteral("..")))
        safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    return safe;
}

// Divisor for the progress bar's int values: 10,000,000 bytes keeps unit 1 (maximum 10,000,000),
// while 25,000,000 bytes gets unit 10,000 (maximum 2,500), which keeps large maxima small.
int TFRFTPCopy::ProgressUnit(qint64 size)
{
    return size < 10000001 ? 1 : 10000;
}

// Name plus one space, padded to 40 columns, then two spaces, then the size padded to 20: "a.zip"
// with 1234 gives the name in 40 columns, then "  1234" and 16 spaces. A name of 40 or more
// characters is not cut, so its size column moves right.
QString TFRFTPCopy::ListingLine(const QString& name, qint64 size)
{
    QString padded = name + QLatin1Char(' ');
    if (padded.size() < 40)
        padded = padded.leftJustified(40, QLatin1Char(' '));
    return padded + QStringLiteral("  ") + QString::number(size).leftJustified(20, QLatin1Char(' '));
}

void TFRFTPCopy::Log(const QString& line)
{
    MOutPut->appendPlainText(TFormTranslator::Translate(this, line));
}

// Returns true when the customer number holds more than blanks; otherwise it warns and returns
// false, since the remote folder name starts with that number.
bool TFRFTPCopy::CustomerNumberGiven()
{
    if (!InstallDefaults().CustomerNo.trimmed().isEmpty())
        return true;
    MessageDlg(kCaption,
               Tr("Für die Übertragung wird Ihre Kunden-Nr. benötigt,\ndenn sonst können die Daten Ihnen nicht "
                  "zugeordnet werden."),
               TMsgDlgType::Warning, {Btn::OK});
    return false;
}

// Lists the client's current folder, which both callers have just changed into, with one
// ListingLine per entry under a fixed header.
void TFRFTPCopy::ListInto(TSFTPClient& client)
{
    Log(QStringLiteral("FILE / SIZE"));
    Log(QStringLiteral("-----------"));
    for (const TSFTPEntry& e : client.ListDir(QStringLiteral(".")))
        Log(ListingLine(e.Name, e.Size));
}

// The steps run in order: the user's confirmation, the customer number, then the file path.
// Refusing any of them returns false before a connection is made, so an empty path is noticed only
// after the question.
bool TFRFTPCopy::UploadFile(const QString& localFile, const QString& question)
{
    if (!AskYesNo(kCaption, !question.isEmpty()
                                ? question
                                : Tr("Der Datei wird auf den FTP Server kopiert.\nSie können die Datei nur hochladen, "
                                     "NICHT löschen oder wieder herunterladen!\n\nWollen Sie die Datei wirklich "
                                     "hochladen?")))
        return false;
    if (!CustomerNumberGiven())
        return false;
    if (localFile.isEmpty())
        return false;
    const QString folder = RemoteFolder();
    // QFileInfo reports size 0 for a missing file, and the bar then gets maximum 0.
    const qint64 size = QFileInfo(localFile).size();
    m_progressUnit = ProgressUnit(size);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(int(size / m_progressUnit));

    TSFTPClient client(UploadEndpoint(GlobalLocal ? GlobalLocal->ConfigFolder(true) : QString()));
    client.VerifyHostKey = AskHostKey;
    client.Message = [this](const QString& message) {
        if (FlagDebug())
            Log(message);
    };
    // Runs inside PutFile with each reported byte count: it scales the count by m_progressUnit,
    // lets the event loop deliver a cancel click, and returns false once cancel was requested.
    client.Progress = [this](qint64 copied) {
        ProgressBar1->setValue(int(copied / m_progressUnit));
        if (FlagDebug())
            WriteLog(QStringLiteral("Copied %1 Bytes").arg(copied));
        // The user's click on "Abbrechen" must get through; the tool bar waits meanwhile.
        QCoreApplication::processEvents();
        return !m_cancelRequested;
    };
    // The flag is reset before the cancel button is enabled, so a cancel from an earlier upload
    // cannot stop this one. The tool bar is disabled so that no second transfer or listing starts
    // while processEvents runs.
    m_cancelRequested = false;
    ToolBar1->setEnabled(false);
    BBCancel->setEnabled(true);
    bool done = false;
    try {
        client.Connect();
        // A missing folder makes ChangeDir throw; the folder is then created and entered, and if
        // that second attempt fails, the outer handler logs it.
        try {
            client.ChangeDir(folder);
        } catch (const ESFTPError&) {
            client.MakeDir(folder);
            client.ChangeDir(folder);
        }
        Log(QStringLiteral("Current Directory: ") + client.CurrentDir());
        // The name the server gets: the bare name in what the ANSI code page holds.
        const QString remoteName = FromWindows1252(ToWindows1252(QFileInfo(localFile).fileName()));
        client.PutFile(localFile, remoteName);
        // Set right after PutFile returns and before the listing: an error while listing is logged
        // as an exception, but the upload still counts as done.
        done = true;
        ListInto(client);
    } catch (const ESFTPError& e) {
        Log(QStringLiteral("EXCEPTION: ") + e.Text());
        WriteLog(QStringLiteral("Upload ") + localFile + QStringLiteral(": ") + e.Text());
    }
    // The controls are restored on both the success and the SFTP-error path; the bar jumps to its
    // maximum only after a finished transfer.
    BBCancel->setEnabled(false);
    ToolBar1->setEnabled(true);
    if (done)
        ProgressBar1->setValue(ProgressBar1->maximum());
    client.Close();
    Log(QStringLiteral("------------------------------"));
    Log(done ? QStringLiteral("UPLOAD BEENDET") : Tr("UPLOAD FEHLGESCHLAGEN"));
    return done;
}

// Same connection steps as UploadFile but without confirmation or progress, so merely listing also
// creates the remote folder when it does not exist yet.
void TFRFTPCopy::ListRemoteFolder()
{
    if (!CustomerNumberGiven())
        return;
    TSFTPClient client(UploadEndpoint(GlobalLocal ? GlobalLocal->ConfigFolder(true) : QString()));
    client.VerifyHostKey = AskHostKey;
    try {
        client.Connect();
        const QString folder = RemoteFolder();
        try {
            client.ChangeDir(folder);
        } catch (const ESFTPError&) {
            client.MakeDir(folder);
            client.ChangeDir(folder);
        }
        Log(QStringLiteral("Current Directory: ") + client.CurrentDir());
        ListInto(client);
    } catch (const ESFTPError& e) {
        Log(QStringLiteral("EXCEPTION: ") + e.Text());
        WriteLog(QStringLiteral("Upload-Liste: ") + e.Text());
    }
    client.Close();
    Log(QStringLiteral("------------------------------"));
}

void TFRFTPCopy::TBFTPTransferClick()
{
    UploadFile(FNEUpload->text());
}

// Does nothing without a change log from Init, and stops when the local backup returns an empty
// path.
void TFRFTPCopy::TBSendConfigClick()
{
    if (!m_changeLog)
        return;
    // The local backup keeps everything; the copy that is sent carries no secrets.
    if (m_changeLog->BackupConfiguration(true, true).isEmpty())
        return;
    // QTemporaryDir deletes the folder and the archive when this method returns, which is after
    // UploadFile has finished with the file.
    QTemporaryDir scratch;
    const QString zip = scratch.isValid() ? m_changeLog->UploadConfigurationArchive(scratch.path()) : QString();
    if (zip.isEmpty()) {
        MessageDlg(kCaption, Tr("Die Konfiguration konnte nicht für die Übertragung zusammengestellt werden."),
                   TMsgDlgType::Error, {Btn::OK});
        return;
    }
    UploadFile(zip, Tr("Ihre Konfiguration wird auf den FTP Server kopiert.\n\nGesendet werden die Einstellungen "
                       "(Bellwyn.xml) und die Konfigurationsdatenbank.\nNicht gesendet werden Passwörter, Tokens und "
                       "andere Geheimnisse: Das ERP- und das Proxy-Passwort, die Tokens des Buchhaltungsdienstes und "
                       "jeder Wert, dessen Name ein Passwort, Token oder Geheimnis nennt, sind in der Kopie leer.\n\n"
                       "Wollen Sie die Konfiguration wirklich hochladen?"));
}

void TFRFTPCopy::TBCheckFTPClick()
{
    ListRemoteFolder();
}
