#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Lets the user correct or confirm a configured folder that does not exist.
// Closes with mrYes on "Pfad anlegen oder speichern" (Path is then the folder in
// DirEdit) and with mrNo on "Änderungen verwerfen".
class TMDLCheckPath : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLCheckPath(QWidget* parent = nullptr);

    void Init(const QString& path, const QString& purpose);

    QString Path;

private:
    void BBSaveClick();
    void BBAbortClick();
    void ChooseDirectory();

    QLabel* LTitle = nullptr;
    QLineEdit* DirEdit = nullptr;
    QToolButton* DirEditButton = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
};

// Shows the dialog for a missing folder; the answer of AskPath.
int ShowCheckPathDialog(QString& folder, const QString& purpose);
// Makes AskPath show the dialog.
