#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TChangeLog;

// "Hinweis auf verfügbare Updates": shown at start-up when a newer version can
// be installed; offers to install it at once.
class TMDLAutoUpdateRequest : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLAutoUpdateRequest(TChangeLog& changeLog, QWidget* parent = nullptr);

    // The message about the new version and whether updates are looked for at start-up.
    void SetNotice(const QString& message, bool autoSearch);
    // The user's choice of looking for updates at start-up.
    bool AutoSearch() const;

    void BBOKClick();
    void BBAppUpdateClick();
    void BBHelpClick();

private:
    TChangeLog& m_changeLog;

    QLabel* Image1 = nullptr;
    QLabel* LMessage = nullptr;
    QCheckBox* CBAutoUpdate = nullptr;
    QPushButton* BBOK = nullptr;
    QPushButton* BBAppUpdate = nullptr;
    QPushButton* BBHelp = nullptr;
};
