/*
 * Loads an orders XML file of the web shop into an in-memory table shown in a grid, then asks the
 * ERP reader to set each listed order's invoice date. "Einlesen" runs LoadOrders, which checks the
 * root element through CheckHeader, reads each ORDERS_DATA child through ReadNodeValue and
 * DecodeValue (AES, hexadecimal or plain), and keeps only the rows whose date ParseDateTime
 * accepts and the month filter lets through. "Setzen" walks the table's rows and marks the ones
 * the reader reports as set. The process-wide OrdersFileState remembers the versions last read and
 * whether the unencrypted-transfer warning was already shown, so that warning appears once per
 * run.
 */
#include "erp/ui/MDLSetBillDate.h"

#include "settings/ui/ProgramReadSettings.h"
#include "base/ui/FormTranslator.h"

#include "erp/reader/COMJTL.h"
#include "base/AppEnv.h"
#include "base/CodePage.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "base/Scrambler.h"
#include "settings/InstallDefaults.h"
#include "base/WaitCursor.h"

#include <QDomDocument>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// CheckHeader accepts only this version and "2.00"; this one is also the version named in its
// messages.
const char* const kExpectedVersion = "2.01";

}

TOrdersFileState& OrdersFileState()
{
    // A function-local static, built on the first call and kept for the whole process, so every
    // dialog of the run shares one state.
    static TOrdersFileState state;
    return state;
}

TMDLSetBillDate::TMDLSetBillDate(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSetBillDate"));
    setWindowTitle(QStringLiteral("Setzen des Rechnungsdatums"));
    resize(600, 450);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    FNEPaypal = new QLineEdit(this);
    FNEPaypal->setObjectName(QStringLiteral("FNEPaypal"));
    BitBtn1 = new QPushButton(QStringLiteral("Einlesen"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BBSetBillDate = new QPushButton(QStringLiteral("Setzen"), this);
    BBSetBillDate->setObjectName(QStringLiteral("BBSetBillDate"));
    top->addWidget(FNEPaypal, 1);
    top->addWidget(BitBtn1);
    top->addWidget(BBSetBillDate);
    main->addLayout(top);

    TAOrderdate = new TMemTable(QStringLiteral("TAOrderdate"), this);
    TAOrderdate->AddField(QStringLiteral("No"), TFieldType::String, 20).DisplayLabel = QStringLiteral("Auftragsnummer");
    TAOrderdate->AddField(QStringLiteral("Date"), TFieldType::Date).DisplayLabel = QStringLiteral("Bestelldatum");
    TAOrderdate->AddField(QStringLiteral("updated"), TFieldType::Boolean).DisplayLabel =
        QStringLiteral("Rechnungsdatum gesetzt");
    TAOrderdate->Open();
    DSOrderdate = new TMemTableModel(TAOrderdate, this);
    DSOrderdate->CaptionContext = TFormTranslator::SharedContext;
    DSOrderdate->setObjectName(QStringLiteral("DSOrderdate"));
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DSOrderdate);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->resizeColumnsToContents();
    // Each reset of the model, such as LoadOrders emptying and refilling the table, fits the
    // columns to the new rows again.
    connect(DSOrderdate, &QAbstractItemModel::modelReset, DBGrid1, [this] { DBGrid1->resizeColumnsToContents(); });
    main->addWidget(DBGrid1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &TMDLSetBillDate::BitBtn1Click);
    connect(BBSetBillDate, &QPushButton::clicked, this, &TMDLSetBillDate::BBSetBillDateClick);
    FormCreate();
}

void TMDLSetBillDate::FormCreate()
{
    // The file name is appended straight to the program folder text; no separator is added here.
    FNEPaypal->setText(TAppEnv::ProgramFolder() + QStringLiteral("orders_data.xml"));
}

void TMDLSetBillDate::BitBtn1Click()
{
    TWaitCursor wait;
    LoadOrders(FNEPaypal->text(), true);
}

void TMDLSetBillDate::BBSetBillDateClick()
{
    TWaitCursor wait;
    TCOMJTL reader(ProgramReadSettings());
    // Questions the reader has while setting dates are put to the user through prompts.
    reader.Tell = &AskByPrompt;
    for (int row = 0; row < TAOrderdate->RecordCount(); ++row) {
        // Record numbers of TMemTable count from 1, so row 0 is record 1.
        TAOrderdate->SetRecNo(row + 1);
        const TMemRecord r = TAOrderdate->CurrentRecord();
        // The order's day is passed at midnight. A row whose call returns false keeps "updated"
        // false, so the grid shows which orders were not set; a second click runs every row again,
        // including those already set.
        if (reader.SetBillDate(r.AsString(QStringLiteral("No")), QDateTime(r.AsDate(QStringLiteral("Date")), QTime(0, 0)))) {
            TAOrderdate->Edit();
            TAOrderdate->SetValue(QStringLiteral("updated"), true);
            TAOrderdate->Post();
        }
    }
}

void TMDLSetBillDate::LoadOrders(const QString& fileName, bool warn)
{
    QDomDocument doc;
    QFile file(fileName);
    // The document is only parsed when the file opened, through the short-circuit of &&.
    const bool parsed = file.open(QIODevice::ReadOnly) && doc.setContent(&file);
    TAOrderdate->Open();
    // The table is emptied before any check, so an unreadable file, a wrong root or a refused
    // version leaves an empty grid.
    TAOrderdate->EmptyTable();
    if (!parsed)
        return;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("ORDERS"))
        return;
    bool accepted = false;
    const int coding = CheckHeader(root, warn, accepted);
    if (!accepted)
        return;
    // Controls are held off while rows are appended and enabled again afterwards; First then puts
    // the cursor on record 1.
    TAOrderdate->DisableControls();
    for (QDomElement e = root.firstChildElement(QStringLiteral("ORDERS_DATA")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("ORDERS_DATA"))) {
        QString number;
        QString dateText;
        ReadNodeValue(number, e, QStringLiteral("orders_id"), coding);
        ReadNodeValue(dateText, e, QStringLiteral("date_purchased"), coding);
        // A missing or malformed date gives an invalid day, and the filter below then skips that
        // order.
        const QDate day = ParseDateTime(dateText).date();
        // Only the orders of April and May 2014 get their invoice date.
        if (!day.isValid() || day.year() != 2014 || (day.month() != 4 && day.month() != 5))
            continue;
        TAOrderdate->Append();
        TAOrderdate->SetValue(QStringLiteral("No"), number);
        TAOrderdate->SetValue(QStringLiteral("Date"), day);
        TAOrderdate->SetValue(QStringLiteral("updated"), false);
        TAOrderdate->Post();
    }
    TAOrderdate->EnableControls();
    TAOrderdate->First();
}

int TMDLSetBillDate::CheckHeader(const QDomElement& root, bool warn, bool& accepted)
{
    TOrdersFileState& state = OrdersFileState();
    QString version = root.attribute(QStringLiteral("version"));
    const QString crypt = root.attribute(QStringLiteral("crypt"));
    state.ShopVersion = root.attribute(QStringLiteral("shopversion"));
    // "1" means AES and "2" means hexadecimal; any other value, a missing attribute included, is
    // read as plain text.
    const int coding = crypt == QLatin1String("1") ? AES : crypt == QLatin1String("2") ? Hex : Plain;
    accepted = true;

    // With warn false the flag stays unset, so a later call that warns still shows the message;
    // the log entry is written on every plain file.
    if (coding == Plain && !state.PlainWarningShown) {
        if (warn) {
            MessageDlg(QStringLiteral("Verschlüsselung"),
                       QStringLiteral("ACHTUNG: Die Daten wurden unverschlüsselt übertragen.\nBitte kopieren Sie "
                                      "die Datei <AES.class.php> in das Root-Verzeichnis ihres Web-Shops."),
                       TMsgDlgType::Warning, {Btn::OK});
            state.PlainWarningShown = true;
        }
        WriteLog(QStringLiteral("Unverschlüsselte Übertragung."));
    }
    if (version.isEmpty())
        version = QStringLiteral("1.00");
    state.Version = version;

    const QString expected = QString::fromLatin1(kExpectedVersion);
    // For example, "2.00" and "2.01" pass, while "1.00" sets accepted to false.
    if (version != QLatin1String("2.00") && version != expected) {
        accepted = false;
        if (warn) {
            // The comparison is of text, not numbers: expected "2.01" against found "1.00" is not
            // less, so the file is called outdated; against "3.00" it is less, so the program is
            // called too old.
            const QString text = expected < version
                ? QStringLiteral("Ihre Programmversion ist zu alt für die aktuell in ihrem Shop installierte test "
                                 "Datei.\n\nErwartete Version:%1\nGefundene Version:%2")
                      .arg(expected, version)
                : QStringLiteral("Die in ihrem Shop installierte test Datei ist veraltet.\nBitte ersetzen Sie diese "
                                 "mit der Version %1\n\nGefunden wurde die Version: %2")
                      .arg(expected, version);
            MessageDlg(QStringLiteral("Installation"), text, TMsgDlgType::Warning, {Btn::OK});
        }
        WriteLog(QStringLiteral("Unterschiedliche Versionen der Datei test. Erwartet:") + expected
                 + QStringLiteral(" gefunden:") + version);
    }
    // The coding is returned even for a refused version; LoadOrders stops on accepted alone.
    return coding;
}

void TMDLSetBillDate::ReadNodeValue(QString& text, const QDomElement& element, const QString& childName, int coding)
{
    const QDomElement child = element.firstChildElement(childName);
    const QDomNode first = child.isNull() ? QDomNode() : child.firstChild();
    // A missing child or an element with no content gives an empty raw text, which is still passed
    // through DecodeValue.
    const QString raw = first.isNull() ? QString() : first.nodeValue();
    DecodeValue(text, raw, coding);
}

void TMDLSetBillDate::DecodeValue(QString& text, const QString& raw, int coding)
{
    QString decoded;
    if (coding == AES) {
        // The key is the installation's service key (installation defaults).
        decoded = FromWindows1252(AESDecryptHex(raw, ServiceKey(), 2));
    } else if (coding == Hex) {
        QByteArray bytes;
        HexToText(bytes, raw);
        decoded = FromWindows1252(bytes);
    } else {
        decoded = raw;
    }
    // U+00DF is replaced by "ss" after decoding, and surrounding blanks are trimmed last.
    decoded.replace(QChar(0x00DF), QLatin1String("ss"));
    text = decoded.trimmed();
}

void TMDLSetBillDate::HexToText(QByteArray& bytes, const QString& hex)
{
    bytes.clear();
    // The text is read two characters at a time, and a trailing odd character is dropped. For
    // example, "41G2" gives the byte 0x41 and reports "G2".
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const QString pair = hex.mid(i, 2);
        bool ok = false;
        const uint value = pair.toUInt(&ok, 16);
        if (!ok) {
            ShowMessage(QStringLiteral("Set Bill Date: \"%1\" ist keine Hexadezimalzahl.").arg(pair));
            continue;
        }
        // Two hexadecimal digits give at most 0xFF, so the value fits one byte.
        bytes.append(char(value));
    }
}

QDateTime TMDLSetBillDate::ParseDateTime(const QString& text)
{
    // The fixed positions read characters 0–3 as the year, 5–6 as the month and 8–9 as the day;
    // non-numeric parts become 0.
    const int year = text.mid(0, 4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    // Only an all-zero result, as from an empty text or "0000-00-00", is logged; a partly zero
    // result falls through and fails QDate validity below.
    if (year == 0 && month == 0 && day == 0) {
        WriteLog(QStringLiteral("Falsches Datum: ") + text);
        return QDateTime();
    }
    const QDate date(year, month, day);
    // An impossible day, such as the 30th of February, gives an invalid QDateTime, so LoadOrders
    // skips that order.
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}
