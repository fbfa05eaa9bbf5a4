/*
 * The main data module. It owns the in-memory setting tables, the document store, the
 * configuration database and the payment data, and reads sales documents into the store through
 * one program-wide reader factory. DataModuleCreate makes the configuration database and loads the
 * settings into the global settings object. LoadTables fills three of the memory tables from the
 * main settings file under the client's group; SaveTables writes them back and empties them. The
 * tables' hooks set Tag to 1 on every change unless it is -1, and the lookups walk a table row by
 * row from its first row.
 */
#include "app/dmmain.h"

#include "erp/UNClassOrderTables.h"
#include "settings/UNAppFlags.h"
#include "settings/UNClassJTL.h"
#include "settings/UNFUNCTIONS.h"
#include "settings/UNGlobals.h"
#include "settings/UNLog.h"
#include "settings/UNMemTable.h"
#include "settings/UNPrompt.h"
#include "settings/UNProgress.h"
#include "settings/UNUrlOpener.h"
#include "settings/UNXMLCONFIG.h"
#include "settings/ui/mdlhinweis.h"
#include "export/UNFibuPaymentData.h"

#include <QLabel>
#include <QPushButton>

#include "taxrules/unjtldbconfig.h"

#include <QApplication>
#include <limits>
#include <QCursor>
#include <QGuiApplication>

TDMMain* DMMain = nullptr;

namespace {
const QString kReadCaption = QStringLiteral("Beleg-Import");

// One factory shared by every module; a default-made factory is empty, so SalesReaderAvailable
// reports false until SetSalesReaderFactory sets one.
TSalesReaderFactory& ReaderFactory()
{
    static TSalesReaderFactory factory;
    return factory;
}

// Hourglass for the lifetime of the object (only where a GUI exists).
class TWaitCursor
{
public:
    TWaitCursor()
    {
        // Without a QGuiApplication, as in a console run, the cursor is left alone, and m_set
        // keeps Restore from restoring a cursor that was never set.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~TWaitCursor() { Restore(); }
    // Can be called early, as ReadDocuments does before its messages; the destructor then restores
    // nothing more.
    void Restore()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
        m_set = false;
    }

private:
    bool m_set = false;
};

bool NoSave()
{
    // Without a settings object, writing is allowed.
    return GlobalLocal && GlobalLocal->Flags->NoSave;
}

QString MainConfigFile()
{
    return GlobalLocal ? GlobalLocal->ConfigFileName(QString()) : QString();
}

QString ClientGroup()
{
    // Without a settings object, the tables use the group "Client01".
    return GlobalLocal ? GlobalLocal->Client : QStringLiteral("Client01");
}

void LogTableError(const QString& what, const QString& error)
{
    if (!error.isEmpty())
        WriteLog(what + QStringLiteral(": ") + error);
}
}

TDMMain::TDMMain(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DMMain"));
    CreateTables();
    OrderTables = std::make_unique<TOrderTables>();
    OrderTables->PrepareTables(true);
    SalesPaymentData = std::make_unique<TFibuPaymentData>(FibuPaymentSourceKind, QByteArray("Belege"),
                                                          QStringLiteral("Belege"));
    PurchasePaymentData = std::make_unique<TFibuPaymentData>(FibuPaymentSourceKind, QByteArray("Einkauf"),
                                                             QStringLiteral("Einkauf"));
}

void TDMMain::SwitchOffPaymentLedgerPriority()
{
    // Marks the main settings changed so that the next save writes the switched-off value.
    GlobalLocal->JTL->PaymentToLedgerPrio = false;
    GlobalLocal->ConfigChanged = true;
}

bool TDMMain::SelectByLastKey()
{
    // The ERP settings keep "OS/DocSelectType" "id" as 0.
    return GlobalLocal && GlobalLocal->JTL->DocSelectType == 0;
}

bool TDMMain::DataModuleCreate()
{
    // With the trace flag each step is shown as a message; otherwise the steps are silent.
    const bool trace = GlobalLocal && GlobalLocal->Flags->Trace;
    auto traceStep = [trace](const QString& text) {
        if (trace)
            ShowMessage(text);
    };
    m_exitCode = 0;
    LoadingClients = false;
    traceStep(QStringLiteral("Start DMMain"));
    ConfigDatabase = std::make_unique<TJTLDBConfig>(GlobalLocal->DefaultConfigFolder(),
                                                    QStringLiteral("MarrowbyConfig.db"), QStringLiteral("Corrant"));
    traceStep(QStringLiteral("DMMain Classes Created"));

    // Only a warning: the start goes on.
    if (GlobalLocal->Flags->LocalIni && GlobalLocal->ProgramFolder.startsWith(QStringLiteral("c:\\Programme")))
        MessageDlg(QStringLiteral("Installation"),
                   QStringLiteral("Achtung:\n\"LocalINI Installationen dürfen nicht\nim \"Windows Programm "
                                  "Verzeichnis\"\nausgeführt werden.\nDies kann zu Problemen beim Speichern der "
                                  "Konfiguration führen.\n\nBitte verlegen Sie das Verzeichnis der Schnittstelle."),
                   TMsgDlgType::Warning, {Btn::OK});

    // This return leaves m_exitCode at 0 from the top, unlike the two failures below, which set 1.
    if (!GlobalLocal->CheckRequiredLibraries(1))
        return false;

    GlobalLocal->EditionSwitches.SetTaxoraEdition();
    GlobalLocal->ClientIdentity = QStringLiteral("BELLWYN");
    GlobalLocal->ClientCount = 1;

    traceStep(QStringLiteral("DMMain MM prepared"));
    // InitModules reports whether the database was newly made; only for a new database is the
    // LS-POS notice shown below.
    const bool newDatabase = ConfigDatabase->InitModules();
    if (ConfigDatabase->Failed()) {
        m_exitCode = 1;
        return false;
    }

    const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
    // Both settings files are loaded under the section of the edition set above, and loading may
    // ask for the program's end through TerminateRequested.
    GlobalLocal->LoadConfig(section);
    GlobalLocal->LoadFilesConfig(section);
    if (GlobalLocal->TerminateRequested) {
        m_exitCode = 1;
        return false;
    }
    ConfigDatabase->SetClient(1);

    if (newDatabase && GlobalLocal->JTL->IgnoreLSPOSOrder)
        ShowLSPOSNotice();

    traceStep(QStringLiteral("DMMain checkmodul"));
    traceStep(QStringLiteral("DMMain changelog"));
    traceStep(QStringLiteral("DMMain finished"));
    return true;
}

void TDMMain::PrepareDocumentTables()
{
    LoadTables();
}

TDMMain::~TDMMain()
{
    if (DMMain == this)
        DMMain = nullptr;
}

// A tag of -1 is kept, so such a table is never marked changed; any other tag becomes 1.
void TDMMain::MarkChanged(TMemTable& table)
{
    if (table.Tag() != -1)
        table.SetTag(1);
}

void TDMMain::CreateTables()
{
    auto make = [this](const QString& name) {
        auto* t = new TMemTable(name, this);
        return t;
    };
    TAPKTranslate = make(QStringLiteral("TAPKTranslate"));
    TAPKTranslate->AddField(QStringLiteral("XTCKd"), TFieldType::String, 50);
    TAPKTranslate->AddField(QStringLiteral("DatevKonto"), TFieldType::Integer);
    TAPKTranslate->AddField(QStringLiteral("Mail"), TFieldType::String, 300);

    TAJTLMandanten = make(QStringLiteral("TAJTLMandanten"));
    TAJTLMandanten->AddField(QStringLiteral("URL"), TFieldType::String, 200);
    TAJTLMandanten->AddField(QStringLiteral("WebShopNo"), TFieldType::String, 10);
    TAJTLMandanten->AddField(QStringLiteral("SubShopID"), TFieldType::String, 20).DisplayLabel = QStringLiteral("Firma");
    TAJTLMandanten->AddField(QStringLiteral("Mandant"), TFieldType::String, 100);
    TAJTLMandanten->AddField(QStringLiteral("No"), TFieldType::Integer);

    TAJTLPayments = make(QStringLiteral("TAJTLPayments"));
    TAJTLPayments->AddField(QStringLiteral("Debitor"), TFieldType::Integer);
    TAJTLPayments->AddField(QStringLiteral("Payment"), TFieldType::String, 100);
    TAJTLPayments->AddField(QStringLiteral("ID"), TFieldType::Integer);
    TAJTLPayments->AddField(QStringLiteral("Currency"), TFieldType::String, 4);

    TAJTLFilter = make(QStringLiteral("TAJTLFilter"));
    TAJTLFilter->AddField(QStringLiteral("Filter"), TFieldType::Boolean);
    TAJTLFilter->AddField(QStringLiteral("Payment"), TFieldType::String, 32);
    TAJTLFilter->AddField(QStringLiteral("ID"), TFieldType::Integer);

    TAAddEKTax = make(QStringLiteral("TAAddEKTax"));
    TAAddEKTax->AddField(QStringLiteral("ID"), TFieldType::Integer);
    TAAddEKTax->AddField(QStringLiteral("article"), TFieldType::String, 100);
    TAAddEKTax->AddField(QStringLiteral("tax"), TFieldType::Float);
    TAAddEKTax->AddField(QStringLiteral("bruttonetto"), TFieldType::Boolean);
    TAAddEKTax->AddField(QStringLiteral("automatic"), TFieldType::Boolean);
    TAAddEKTax->AddField(QStringLiteral("ledger"), TFieldType::Integer);
    TAAddEKTax->AddField(QStringLiteral("minus"), TFieldType::Boolean);

    // Every posted or deleted row marks its table changed, edits of existing
    // rows included, so that the next save writes them.
    for (TMemTable* t : {TAPKTranslate, TAJTLPayments, TAJTLFilter, TAAddEKTax}) {
        t->OnAfterPost = [this](TMemTable& table) { MarkChanged(table); };
        t->OnAfterDelete = [this](TMemTable& table) { MarkChanged(table); };
    }
    // A new purchase cost kind is not taken automatically until the user says so.
    TAAddEKTax->OnAfterPost = [this](TMemTable& table) {
        // A row posted with "automatic" null is edited to false and posted again. That second post
        // runs this hook again, finds the field set and marks the table changed. With Tag -1
        // neither happens.
        if (table.Tag() != -1 && table.FieldByName(QStringLiteral("automatic")).IsNull()) {
            table.Edit();
            table.SetValue(QStringLiteral("automatic"), false);
            table.Post();
            return;
        }
        MarkChanged(table);
    };
    // TAJTLMandanten and TAAddEKTax are opened here but are neither loaded by LoadTables nor
    // written by SaveTables.
    for (TMemTable* t : {TAPKTranslate, TAJTLMandanten, TAJTLPayments, TAJTLFilter, TAAddEKTax})
        t->Open();
}

void TDMMain::LoadTables()
{
    const QString file = MainConfigFile();
    const QString group = ClientGroup();
    if (GlobalLocal)
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
    for (TMemTable* t : {TAPKTranslate, TAJTLPayments, TAJTLFilter}) {
        // A re-check reloads tables that still hold their rows: write what was
        // changed first and start from an empty table, so that the table ends
        // with one copy of its rows. Without saving, changed rows stay as they are.
        if (t->Active() && t->RecordCount() > 0) {
            if (t->Tag() == 1) {
                // A changed table that is not written also is not cleared and reloaded, so its
                // unsaved rows are not lost; a failed write is handled the same way.
                if (NoSave())
                    continue;
                QString error;
                if (!SaveTableToXml(file, *t, group, false, true, false, QString(), &error)) {
                    LogTableError(t->Name(), error);
                    continue;
                }
            }
            ClearDataset(t);
        }
        QString error;
        // A negative result is a failed load; its error is logged and the next table is loaded.
        if (LoadTableFromXml(file, *t, group, &error) < 0)
            LogTableError(t->Name(), error);
    }
}

void TDMMain::SaveTables(bool onlyMemTables)
{
    Q_UNUSED(onlyMemTables);
    const QString file = MainConfigFile();
    const QString group = ClientGroup();
    const bool noSave = NoSave();
    auto write = [&](TMemTable& t) {
        QString error;
        if (!SaveTableToXml(file, t, group, false, true, false, QString(), &error))
            LogTableError(t.Name(), error);
    };

    // Sorted by XTCKd ascending before the write, so the file holds the rows in that order.
    SortTable(*TAPKTranslate, QStringLiteral("XTCKd"), false);
    if (!noSave)
        write(*TAPKTranslate);
    // Each table is emptied after its turn, whether or not it was written.
    ClearDataset(TAPKTranslate);

    if (!noSave) {
        write(*TAJTLPayments);
        // A payment table written with no rows switches off PaymentToLedgerPrio and marks the main
        // settings changed.
        if (TAJTLPayments->RecordCount() == 0 && GlobalLocal)
            SwitchOffPaymentLedgerPriority();
    }
    ClearDataset(TAJTLPayments);

    if (!noSave)
        write(*TAJTLFilter);
    ClearDataset(TAJTLFilter);
}

void TDMMain::SortTable(TMemTable& table, const QString& fieldList, bool descending)
{
    if (!table.Active())
        return;
    table.DisableControls();
    // last is the index of the final row, so 5 rows sort positions 0 to 4; with fewer than two
    // rows there is nothing to sort.
    const int last = table.RecordCount() - 1;
    if (last > 0) {
        if (descending)
            SortDatasetDescending(table, fieldList, 0, last);
        else
            SortDatasetAscending(table, fieldList, 0, last);
    }
    table.EnableControls();
}

bool TDMMain::LookupPKTranslate(const QString& customerNo, const QString& mail, qint64& account)
{
    TMemTable& t = *TAPKTranslate;
    if (!t.Active() || t.RecordCount() == 0)
        return false;
    t.DisableControls();
    bool found = false;
    // The first row that matches by mail or by customer number wins. An empty argument never
    // matches, so two empty arguments find nothing. The cursor stays on the found row, or past the
    // end.
    for (t.First(); !t.Eof(); t.Next()) {
        const TMemRecord r = t.CurrentRecord();
        if ((!mail.isEmpty() && r.AsString(QStringLiteral("Mail")) == mail)
            || (!customerNo.isEmpty() && r.AsString(QStringLiteral("XTCKd")) == customerNo)) {
            account = r.AsLargeInt(QStringLiteral("DatevKonto"));
            found = true;
            break;
        }
    }
    t.EnableControls();
    return found;
}

qint32 TDMMain::LookupPaymentDebtor(const QString& paymentId, const QString& currency)
{
    // Only the digits are kept, so "PAY-0042" gives key 42. An id with no digits, or with too many
    // for a 64-bit number, gives key 0.
    QString digits;
    for (const QChar c : paymentId)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    const qint64 key = ok ? id : 0;

    TMemTable& t = *TAJTLPayments;
    if (!t.Active())
        return 0;
    t.DisableControls();
    qint32 result = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const TMemRecord r = t.CurrentRecord();
        // Rows with a null ID never match, so key 0 finds only a row whose ID is 0.
        if (r.IsNull(QStringLiteral("ID")) || r.AsLargeInt(QStringLiteral("ID")) != key)
            continue;
        const QString rowCurrency = r.AsString(QStringLiteral("Currency"));
        // An empty currency on either side matches any. The first matching row's debtor is
        // returned; 0 when nothing matches or the table is closed.
        if (rowCurrency.isEmpty() || currency.isEmpty() || rowCurrency == currency) {
            result = r.AsInteger(QStringLiteral("Debitor"));
            break;
        }
    }
    t.EnableControls();
    return result;
}

void TDMMain::SetSalesReaderFactory(TSalesReaderFactory factory)
{
    ReaderFactory() = std::move(factory);
}

bool TDMMain::SalesReaderAvailable()
{
    return bool(ReaderFactory());
}

bool TDMMain::ReadDocuments(const QDate& fromDate, const QDate& toDate, int kind, const QString& customerFilter,
                            TReadDocumentsResult& result)
{
    result = TReadDocumentsResult();
    m_touchedStore = false;
    // result and m_touchedStore are reset first, so every early return leaves no counts and an
    // untouched store.
    if (fromDate > toDate) {
        MessageDlg(kReadCaption, QStringLiteral("Ihre Datumsangaben sind nicht korrekt!"), TMsgDlgType::Warning,
                   {Btn::OK});
        return false;
    }

    if (!GlobalLocal || GlobalLocal->JTL->SQLServer.Database.isEmpty()) {
        ShowNoDatabaseHint();
        return false;
    }
    const bool byLastKey = SelectByLastKey();
    const qint64 lastInvoice = GlobalLocal->JTL->LastInvoiceID;
    const qint64 lastVoucher = GlobalLocal->JTL->LastVoucherID;
    // The keys are checked only when selecting by last key, since only then does the reader use
    // them. Example: a stored 3000000000 is above 2147483647 and stops the read instead of being
    // cut to 32 bits.
    if (byLastKey && (lastInvoice < 0 || lastInvoice > std::numeric_limits<qint32>::max() || lastVoucher < 0
                      || lastVoucher > std::numeric_limits<qint32>::max())) {
        // The reader takes 32-bit keys; a larger stored key is never cut down.
        MessageDlg(kReadCaption,
                   QStringLiteral("Die gespeicherten letzten IDs (%1 / %2) liegen außerhalb des gültigen Bereichs.\n"
                                  "Bitte korrigieren Sie sie unter Setup / JTL-Einstellungen.")
                       .arg(lastInvoice)
                       .arg(lastVoucher),
                   TMsgDlgType::Error, {Btn::OK});
        return false;
    }
    if (!SalesReaderAvailable()) {
        MessageDlg(kReadCaption,
                   QStringLiteral("Das Auslesen der Belege ist in dieser Programmversion noch nicht verfügbar."),
                   TMsgDlgType::Error, {Btn::OK});
        return false;
    }

    // No return lies between here and the end, so m_reading is always cleared again.
    m_reading = true;
    TWaitCursor wait;
    if (byLastKey)
        MessageDlg(kReadCaption,
                   QStringLiteral("Die Belege werden über die letzte ID ermittelt.\nDas Datum wird nicht "
                                  "berücksichtigt."),
                   TMsgDlgType::Information, {Btn::OK});
    TSalesReadRequest request;
    request.FromDate = fromDate;
    request.ToDate = toDate;
    request.Kind = kind;
    request.CustomerFilter = customerFilter;
    request.Precision = GlobalLocal->GetPrecision();
    request.SelectionMode = byLastKey ? 1 : 0;
    request.LastInvoiceID = qint32(lastInvoice);
    request.LastVoucherID = qint32(lastVoucher);

    // The view's grids stay unlinked while the store is filled, and are linked again after
    // Refresh, also when the read failed.
    if (View)
        View->LinkGrids(false);
    TReadDocumentsResult counts;
    QString vatHtml;
    bool readOk = false;
    // From here on the store may be changed, whether or not the read succeeds.
    m_touchedStore = true;
    {
        // The reader lives only in this block; a factory that returns null counts as a failed
        // read.
        std::unique_ptr<ISalesDocumentReader> reader = ReaderFactory()();
        readOk = reader && reader->ReadSalesDocuments(request, *OrderTables, counts, vatHtml);
    }
    bool ok = false;
    if (readOk) {
        // The hourglass ends before any message box is shown.
        wait.Restore();
        // Success needs at least one row in TORDER; DocumentCount is invoices plus credit notes,
        // so 12 and 3 give 15. A read with no rows reports no new documents and returns false,
        // with result left empty.
        if (OrderTables->RowCount(QStringLiteral("TORDER")) > 0) {
            result = counts;
            DocumentCount = counts.Invoices + counts.CreditNotes;
            ok = true;
        } else {
            MessageDlg(kReadCaption, QStringLiteral("Es gibt zur Zeit keinen neuen Belege."),
                       TMsgDlgType::Information, {Btn::OK});
        }
    }
    // Runs after every read, successful or not, so the store's lists match what was read.
    OrderTables->Refresh();
    if (View) {
        View->LinkGrids(true);
        // Called with false and an empty text when the reader gave no VAT text.
        View->ShowVatHints(!vatHtml.isEmpty(), vatHtml);
    }
    m_reading = false;
    return ok;
}

void TDMMain::ShowLSPOSNotice()
{
    TMDLHinweis dlg;
    dlg.setObjectName(QStringLiteral("MDLHinweisLSPOS"));
    dlg.LHeadline->setText(QStringLiteral("LS-POS Belege ignorieren"));
    dlg.LText->setText(QStringLiteral("Die Option \"LS-POS Aufträge nicht übernehmen\"\nwurde entfernt. Bitte "
                                      "selektieren Sie Ihre JTL-Plattformen,\ndie Sie nicht exportieren wollen "
                                      "unter:\nSetup / JTL-Einstellungen / LS-POS Aufträge ausschließen"));
    dlg.BBHelp->hide();
    dlg.exec();
}

void TDMMain::ShowNoDatabaseHint()
{
    TMDLHinweis dlg;
    dlg.setObjectName(QStringLiteral("MDLHinweisNoDatabase"));
    dlg.LHeadline->setText(QStringLiteral("Konfiguration"));
    dlg.LText->setText(QStringLiteral("Um die Belege aus JTL auslesen zu können müssen Sie\nunter "
                                      "\"Setup/Allgemeine-Einstellungen/Datenbank\"\nIhre Zugangsdaten zur MS-SQL "
                                      "Datenbank eintragen.\n\nSiehe \"weitere Hilfe\""));
    // The help button leads to a page under the module's HelpBaseAddress.
    dlg.HelpAddress = HelpBaseAddress + QStringLiteral("/doku.php?id=jtl:jtl_setup_menu");
    dlg.exec();
}
