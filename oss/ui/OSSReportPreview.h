#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class TRPOSSReport;

// The OSS report on screen: one page at a time, drawn by the report form, with
// page buttons and printing through the print dialog.
class TOSSReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TOSSReportPreview(const TRPOSSReport& report, QWidget* parent = nullptr);

    int Page() const { return m_page; }
    void ShowPage(int page);
    void Print();

private:
    const TRPOSSReport& m_report;
    QScrollArea* m_scroll = nullptr;
    int m_page = 1;

    QLabel* PageImage = nullptr;
    QLabel* LPage = nullptr;
    QPushButton* BBPrior = nullptr;
    QPushButton* BBNext = nullptr;
    QPushButton* BBPrint = nullptr;
    QPushButton* BBClose = nullptr;
};
