/*
 * A modal dialog that finds the highest invoice key and the highest credit-note key among
 * documents created up to a chosen day. The date starts at the last day of the previous month.
 * "ermitteln" runs the query installed through SetQuery when there is one, and QueryLastDocIDs on
 * the GlobalLocal ERP connection otherwise. The dialog keeps the keys and closes with mrOk only
 * when the query succeeds. QueryLastDocIDs chooses the table names by ERP version and takes the
 * maximum key column over the rows created before the day after the date.
 */
#include "app/MDLGetLastDocIDs.h"

#include "erp/reader/COMJTL.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"

#include <QApplication>
#include <QCursor>
#include "base/ui/DateEdit.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A function-local static, created on first use and shared by every dialog, that holds the
// installed query until it is replaced. An empty std::function means that none is installed.
TMDLGetLastDocIDs::TQuery& Query()
{
    static TMDLGetLastDocIDs::TQuery query;
    return query;
}
}

void TMDLGetLastDocIDs::SetQuery(TQuery query)
{
    // Because SpeedButton1Click tests whether Query() is empty, passing an empty function here
    // brings back the ERP query.
    Query() = std::move(query);
}

TMDLGetLastDocIDs::TMDLGetLastDocIDs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLGetLastDocIDs"));
    setWindowTitle(QStringLiteral("Letzte ID von Rechnungen und Gutschriften ermitteln"));
    setModal(true);
    auto* box = new QVBoxLayout(this);
    DateTimePicker = new TDateEdit(this);
    DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
    DateTimePicker->setCalendarPopup(true);
    DateTimePicker->setDisplayFormat(QStringLiteral("dd. MMMM yyyy"));
    LInfo = new QLabel(QStringLiteral("Es wurden alle Belege bis zum \nermittelt (Meist der letzte des Monats)"), this);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    SpeedButton1 = new QPushButton(QStringLiteral("ermitteln"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    box->addWidget(LInfo);
    box->addWidget(DateTimePicker);
    box->addWidget(SpeedButton1);
    connect(SpeedButton1, &QPushButton::clicked, this, &TMDLGetLastDocIDs::SpeedButton1Click);
    FormCreate();
}

void TMDLGetLastDocIDs::FormCreate()
{
    const QDate today = TAppEnv::Today();
    // On the 15th of a month, for example, this takes the 1st of that month minus one day, which
    // is the last day of the month before. Month ends and leap years are handled by QDate.
    DateTimePicker->setDate(QDate(today.year(), today.month(), 1).addDays(-1));
}

bool TMDLGetLastDocIDs::QueryLastDocIDs(const TMSSQLParam& params, const QString& versionKey, const QDate& date,
                                        qint64& invoiceKey, qint64& creditNoteKey, QString& error)
{
    // Versions at or above kERPVersionNewTables get their table names from ERPTableName; older
    // versions use the fixed names.
    const bool v16 = TCOMJTL::VersionAtLeast(versionKey, kERPVersionNewTables);
    const QString invoices = v16 ? TCOMJTL::ERPTableName(TERPTable::Rechnung, versionKey) : QStringLiteral("tRechnung");
    const QString creditNotes = v16 ? TCOMJTL::ERPTableName(TERPTable::Gutschrift, versionKey) : QStringLiteral("tGutschrift");
    // The cut-off is the day after the chosen date, compared with a strict "<", so documents
    // created at any time of the chosen day are included.
    const QString cut = TSQLCont::DateLiteral(date.addDays(1));
    TSQLCont cont(params, QStringLiteral("GetLastDocIDs"), false);
    cont.SetMessageWindow(&AskByPrompt);
    // A key stays 0 when its table has no row before the cut-off, because max() then returns NULL.
    qint64 keys[2] = {0, 0};
    const struct {
        QString Table;
        QString Column;
    } queries[2] = {{invoices, QStringLiteral("kRechnung")}, {creditNotes, QStringLiteral("kGutschrift")}};
    try {
        for (int i = 0; i < 2; ++i) {
            // The SQL text is cleared on each pass so that the second query does not add to the
            // first.
            cont.ClearSQL();
            cont.AddSQL(QStringLiteral("select max(%1) as lastid from %2").arg(queries[i].Column, queries[i].Table));
            cont.AddSQL(QStringLiteral("where (dErstellt < '") + cut + QStringLiteral("')"));
            cont.OpenWithoutMessage();
            if (!cont.Eof() && !cont.FieldIsNull(QStringLiteral("lastid")))
                keys[i] = cont.FieldAsLargeInt(QStringLiteral("lastid"));
            cont.Close();
        }
    } catch (const ESQLContError& e) {
        // The error text goes through MaskPassword before it reaches the message box. An error in
        // either query ends both queries, and the output keys are left untouched.
        error = TSQLCont::MaskPassword(e.Text());
        cont.Disconnect();
        return false;
    }
    cont.Disconnect();
    // Both output keys are written only after both queries have succeeded.
    invoiceKey = keys[0];
    creditNoteKey = keys[1];
    return true;
}

void TMDLGetLastDocIDs::SpeedButton1Click()
{
    qint64 invoice = 0;
    qint64 creditNote = 0;
    QString error;
    // The wait cursor covers the blocking query and is restored before any message box appears.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    bool ok = false;
    if (Query())
        ok = Query()(DateTimePicker->date(), invoice, creditNote, error);
    else
        ok = QueryLastDocIDs(GlobalLocal ? GlobalLocal->JTL->SQLServer : TMSSQLParam(),
                             ProcessWawiInfo().VersionKey, DateTimePicker->date(), invoice, creditNote, error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The stored keys stay as they are: the caller reads none.
        MessageDlg(QStringLiteral("Letzte ID von Rechnungen und Gutschriften ermitteln"),
                   QStringLiteral("Die letzten IDs konnten nicht ermittelt werden.\n") + error, TMsgDlgType::Error,
                   {Btn::OK});
        // The dialog closes with mrCancel and m_invoiceKey and m_creditNoteKey keep their earlier
        // values.
        done(mrCancel);
        return;
    }
    m_invoiceKey = invoice;
    m_creditNoteKey = creditNote;
    done(mrOk);
}
