#pragma once
#include <QDate>
#include <QWidget>

class QCheckBox;
class QLabel;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolBar;
class QToolButton;
class QUrl;
class TChangeLog;
class TFRFTPCopy;
class TFRSupport;
class TMemTableModel;

// The page "Changelog": the released versions with their changes, the refresh
// from the maker's service, the update, the configuration backup and, on tabs
// hidden at first, the support form and the upload frame.
class TFRChangeLog : public QWidget
{
    Q_OBJECT
public:
    explicit TFRChangeLog(QWidget* parent = nullptr);

    // Once, while the main window is built.
    void Init(TChangeLog* changeLog);
    // The first day the refresh asks for: 548 days back, or the program file's
    // date when that is earlier.
    static QDate RefreshSince(const QDate& today, const QDateTime& programFileDate);

    void ShowVersionText();
    void UpdateRefreshLabel();

    void BBLoadChangeLogClick();
    void BBUpdateAppClick();
    void TBAmaHelpClick();
    void TBSaveConfigClick();
    void CBAutoUpdateClick();
    void DBFRChangelogHTMLChangesDblClick();
    void HtmlViewerLinkClick(const QUrl& url);

    // Whether a tab of PCChangelog is shown.
    bool TabShown(QWidget* page) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetTabShown(QWidget* page, bool shown);
    void ToggleUploadTab();

    TChangeLog* m_changeLog = nullptr;
    TMemTableModel* m_model = nullptr;
    bool m_filling = false;

    QTabWidget* PCChangelog = nullptr;
    QWidget* TSCChangelog = nullptr;
    QWidget* TSCSupport = nullptr;
    QWidget* TSFTPUpload = nullptr;
    QLabel* LLastRelease = nullptr;
    QToolBar* TBMChangeLog = nullptr;
    QToolButton* TBChangeLogAkt = nullptr;
    QToolButton* TBUpdateApp = nullptr;
    QToolButton* TBAmaHelp = nullptr;
    QToolButton* TBSaveConfig = nullptr;
    QCheckBox* CBAutoUpdate = nullptr;
    QCheckBox* CBFTPDownload = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* DBFRChangelogHTMLChanges = nullptr;
    QLabel* DBText1 = nullptr;
    QLabel* DBText2 = nullptr;
    QTextBrowser* Html_Viewer = nullptr;
    TFRSupport* FRSupport1 = nullptr;
    TFRFTPCopy* FRFTPCopy1 = nullptr;
};
