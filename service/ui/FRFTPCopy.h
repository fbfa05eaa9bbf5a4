#pragma once
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolBar;
class QToolButton;
class TChangeLog;
struct TSFTPEntry;

// The upload frame: sends a file or a fresh configuration backup to the
// maker's SFTP server, into a folder named after the installation, and lists
// what was sent before.
class TFRFTPCopy : public QWidget
{
    Q_OBJECT
public:
    explicit TFRFTPCopy(QWidget* parent = nullptr);

    void Init(TChangeLog* changeLog);

    // The whole upload with confirmation (question: what is asked; empty: the
    // plain file question), output, progress and "Abbrechen"; true when the
    // file arrived.
    bool UploadFile(const QString& localFile, const QString& question = QString());
    void ListRemoteFolder();
    // Customer number + "-" + installation id, reduced to safe characters.
    static QString RemoteFolder();
    // Progress unit of a file size: 1 byte up to 10,000,000 bytes, else 10,000.
    static int ProgressUnit(qint64 size);
    // One line of the listing.
    static QString ListingLine(const QString& name, qint64 size);

    void TBFTPTransferClick();
    void TBSendConfigClick();
    void TBCheckFTPClick();
    void ToolButton2Click() {}

private:
    void Log(const QString& line);
    bool CustomerNumberGiven();
    void ListInto(class TSFTPClient& client);

    TChangeLog* m_changeLog = nullptr;
    int m_progressUnit = 1;

    QToolBar* ToolBar1 = nullptr;
    QToolButton* TBFTPTransfer = nullptr;
    QToolButton* TBSendConfig = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* TBCheckFTP = nullptr;
    QLineEdit* FNEUpload = nullptr;
    QToolButton* SBFNEUpload = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // Stops a running upload.
    QPushButton* BBCancel = nullptr;
    bool m_cancelRequested = false;
    QPlainTextEdit* MOutPut = nullptr;
};
