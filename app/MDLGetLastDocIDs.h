#pragma once
#include "erp/sql/SQLCont.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;

// "Letzte ID von Rechnungen und Gutschriften ermitteln": the highest invoice and
// credit-note keys of the documents created up to a chosen day. The caller reads
// the keys only after the dialog closed with mrOk; a failed query closes it with
// mrCancel, so that stored keys are never replaced by a failure.
class TMDLGetLastDocIDs : public QDialog
{
    Q_OBJECT
public:
    // The query: true with both keys, false with the error text.
    using TQuery = std::function<bool(const QDate& date, qint64& invoiceKey, qint64& creditNoteKey, QString& error)>;

    explicit TMDLGetLastDocIDs(QWidget* parent = nullptr);

    void FormCreate();
    // "ermitteln".
    void SpeedButton1Click();

    qint64 InvoiceKey() const { return m_invoiceKey; }
    qint64 CreditNoteKey() const { return m_creditNoteKey; }

    // The highest keys of the documents created before the day after the date, on
    // the ERP connection of the settings (a connection of its own).
    static bool QueryLastDocIDs(const TMSSQLParam& params, const QString& versionKey, const QDate& date,
                                qint64& invoiceKey, qint64& creditNoteKey, QString& error);
    // Replaces the query (tests); an empty one restores the ERP query.
    static void SetQuery(TQuery query);

private:
    qint64 m_invoiceKey = 0;
    qint64 m_creditNoteKey = 0;

    QDateEdit* DateTimePicker = nullptr;
    QLabel* LInfo = nullptr;
    QPushButton* SpeedButton1 = nullptr;
};
