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

    QLabel* Image1 = nullptr;
    QLabel* LMessage = nullptr;
    QCheckBox* CBAutoUpdate = nullptr;
    QPushButton* BBOK = nullptr;
    QPushButton* BBAppUpdate = nullptr;
    QPushButton* BBHelp = nullptr;

    void BBOKClick();
    void BBAppUpdateClick();
    void BBHelpClick();

private:
    TChangeLog& m_changeLog;
};
