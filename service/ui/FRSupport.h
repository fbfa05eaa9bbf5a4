#pragma once
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TChangeLog;
class TMemTable;

// The support form: the user writes a case and sends it to the maker's service.
class TFRSupport : public QWidget
{
    Q_OBJECT
public:
    explicit TFRSupport(QWidget* parent = nullptr);
    ~TFRSupport() override;

    // Fills the form; the module tables are built on the first call only. The
    // form sends nothing until the user writes the case.
    void Init(int productId, TChangeLog* changeLog);
    void AddModule(int id);
    static QString ProductDisplayName(int id, bool secondName);
    static QString ModuleName(int id);

    void BBSaveClick();
    void BBAbortClick();
    void ESupportCaseChange();

    std::unique_ptr<TMemTable> TASupportSettings;
    std::unique_ptr<TMemTable> TAModul;

private:
    void ModuleChosen(int index);
    int m_productId = 0;
    TChangeLog* m_changeLog = nullptr;

    QLineEdit* EInterface = nullptr;
    QComboBox* DBLCBModul = nullptr;
    QLineEdit* ECustNo = nullptr;
    QLineEdit* ECompany = nullptr;
    QLineEdit* EContact = nullptr;
    QLineEdit* EEMail = nullptr;
    QLineEdit* EEPhoneNo = nullptr;
    QCheckBox* CBSupportType = nullptr;
    QLineEdit* EShortDesc = nullptr;
    QPlainTextEdit* ESupportCase = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
    QPushButton* BBHelp = nullptr;
};
