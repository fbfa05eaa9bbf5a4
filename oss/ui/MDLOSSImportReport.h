#pragma once
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

// "OSS Meldungen importieren": reads an OSS report file of an earlier quarter
// (the return file's records with ";" between the fields) and shows each sale
// from another country of dispatch and each correction in a message. It only
// shows; nothing is stored.
class TMDLOSSImportReport : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLOSSImportReport(QWidget* parent = nullptr);

    void Init();
    void TBReadOrdersClick();
    void BrowseClick();

    // One line split as the report file's fields: ";" separates, so do blanks and
    // control characters; a field in double quotes is one field.
    static QStringList SplitFields(const QString& line);

private:
    QSpinBox* SEYear = nullptr;
    QRadioButton* RBQ1 = nullptr;
    QRadioButton* RBQ2 = nullptr;
    QRadioButton* RBQ3 = nullptr;
    QRadioButton* RBQ4 = nullptr;
    QToolButton* TBReadOrders = nullptr;
    QToolButton* TBEKHelp = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QLineEdit* FNEFilename = nullptr;
    QToolButton* FNEFilenameBrowse = nullptr;
};
