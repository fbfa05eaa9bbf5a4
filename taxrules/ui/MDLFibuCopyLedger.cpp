/*
 * Builds the "Sachkonten Einstellungen kopieren" dialog, which lists every client of a client-list
 * string except the current one so the user can pick the client whose settings are copied.
 * SplitClientList cuts the string into entries. SplitClientEntry splits each entry into url,
 * sub-shop and name. AppendClientRow writes one row into the in-memory table TAMandanten, which a
 * TMemTableModel shows in the grid. LoadClients rebuilds the table and the model on every call.
 * SelectedClient and SelectedClientName read the grid's current row back from the table, and the
 * button only closes the dialog with mrOk.
 */
#include "taxrules/ui/MDLFibuCopyLedger.h"

#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"

#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

QStringList SplitClientList(const QString& text, int format, int& count)
{
    // Format 0 uses "@"; every other format value uses "|".
    const QString separator = format == 0 ? QStringLiteral("@") : QStringLiteral("|");
    QStringList list;
    count = 0;
    QString rest = text;
    int at;
    // Each separator ends one entry, empty ones included. For example, "a@@b" with format 0 gives
    // "a", "", "b" and count 3.
    while ((at = rest.indexOf(separator)) >= 0) {
        list << rest.left(at);
        ++count;
        rest = rest.mid(at + separator.size());
    }
    // Only non-empty text after the last separator becomes an entry, so "a@b@" gives "a", "b" and
    // count 2. In every case count ends equal to the list's size.
    if (!rest.isEmpty()) {
        list << rest;
        ++count;
    }
    return list;
}

void SplitClientEntry(const QString& entry, QString& url, QString& subShop, QString& name)
{
    // The out parameters are cleared first, so the parts an entry lacks come back empty and not
    // with earlier values.
    url.clear();
    subShop.clear();
    name.clear();
    // The first '&' splits the url from the rest, and a '%' is looked for only after it.
    // "shop.de&3%Nord" gives url "shop.de", sub-shop "3" and name "Nord", while a '%' before the
    // '&' stays in the url.
    const int amp = entry.indexOf(QLatin1Char('&'));
    if (amp >= 0) {
        url = entry.left(amp);
        subShop = entry.mid(amp + 1);
        const int pct = subShop.indexOf(QLatin1Char('%'));
        if (pct >= 0) {
            name = subShop.mid(pct + 1);
            subShop = subShop.left(pct);
        }
        return;
    }
    // Without '&', the first '%' splits url and name: "shop.de%Nord" gives "shop.de" and "Nord",
    // and "shop.de" alone gives only the url.
    url = entry;
    const int pct = url.indexOf(QLatin1Char('%'));
    if (pct >= 0) {
        name = url.mid(pct + 1);
        url = url.left(pct);
    }
}

void AppendClientRow(TMemTable& table, int number, const QString& url, const QString& subShop, const QString& name,
                     bool masked)
{
    // The number is padded to at least two digits: 7 gives "07" and 12 gives "12". The padded form
    // is used both for "Client07" and for the masked name.
    const QString two = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    const QString shown = masked ? QStringLiteral("Mandant ") + two : name;
    table.Append();
    table.FieldByName(QStringLiteral("URL")).SetValue(url);
    table.FieldByName(QStringLiteral("SubShopID")).SetValue(subShop);
    table.FieldByName(QStringLiteral("WebShopNo")).SetValue(QStringLiteral("Client") + two);
    table.FieldByName(QStringLiteral("No")).SetValue(QString::number(number));
    // An empty name falls back to the url. A masked name is never empty, so the fallback applies
    // only to unmasked rows.
    table.FieldByName(QStringLiteral("Mandant")).SetValue(shown.isEmpty() ? url : shown);
    table.Post();
}

TMDLFibuCopyLedger::TMDLFibuCopyLedger(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLFibuCopyLedger"));
    setWindowTitle(QStringLiteral("Sachkonten Einstellungen kopieren"));
    setModal(true);
    resize(500, 240);

    // A table exists from construction on, so SelectedClient and SelectedClientName find a
    // non-null, empty table before LoadClients runs.
    TAMandanten = std::make_unique<TMemTable>(QStringLiteral("TAMandanten"));
    auto* layout = new QVBoxLayout(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Alle Sachkontenzuordnungen kopieren"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SpeedButton1->setMinimumHeight(50);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(SpeedButton1);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMDLFibuCopyLedger::SpeedButton1Click);
}

TMDLFibuCopyLedger::~TMDLFibuCopyLedger()
{
    // The grid is a child widget that the QDialog base deletes only after both unique_ptr members
    // are freed, so it must not keep a pointer to the model they own.
    DBGrid1->setModel(nullptr);
}

void TMDLFibuCopyLedger::LoadClients(const QString& clientList, int clientListFormat)
{
    // The grid lets go of the model, and the model is freed, before the table it points into is
    // replaced.
    DBGrid1->setModel(nullptr);
    m_source.reset();
    // A fresh table on each call keeps repeated LoadClients calls from adding the fields or rows a
    // second time.
    TAMandanten = std::make_unique<TMemTable>(QStringLiteral("TAMandanten"));
    TMemTable& t = *TAMandanten;
    t.AddField(QStringLiteral("No"), TFieldType::String, 30).Visible = false;
    t.AddField(QStringLiteral("URL"), TFieldType::String, 200).Visible = false;
    t.AddField(QStringLiteral("SubShopID"), TFieldType::String, 200).Visible = false;
    t.AddField(QStringLiteral("WebShopNo"), TFieldType::String, 200).Visible = false;
    TFieldDef& name = t.AddField(QStringLiteral("Mandant"), TFieldType::String, 200);
    name.DisplayLabel = QStringLiteral("Mandant");
    t.CreateTable();
    t.Open();

    // Without GlobalLocal, client 1 counts as the current client and masking is off.
    const int current = GlobalLocal ? GlobalLocal->ClientNo : 1;
    const bool masked = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Blind;
    int count = 0;
    // Trimming keeps surrounding whitespace, such as a trailing newline, from becoming an extra
    // last entry.
    const QStringList entries = SplitClientList(clientList.trimmed(), clientListFormat, count);
    for (int i = 0; i < entries.size(); ++i) {
        // The number is the 1-based position in the list, not the row index, so skipping the
        // current client leaves gaps. A list of three with current client 2 gives rows numbered 1
        // and 3.
        const int number = i + 1;
        if (number == current)
            continue;
        QString url, subShop, clientName;
        SplitClientEntry(entries.at(i), url, subShop, clientName);
        // The sub-shop shows only in the displayed name, e.g. "Nord (3)". AppendClientRow gets an
        // empty sub-shop, so the SubShopID field stays empty, and a masked row replaces the whole
        // name.
        if (!subShop.isEmpty())
            clientName += QStringLiteral(" (") + subShop + QLatin1Char(')');
        AppendClientRow(t, number, url, QString(), clientName, masked);
    }
    t.First();
    m_source = std::make_unique<TMemTableModel>(TAMandanten.get());
    DBGrid1->setModel(m_source.get());
    DBGrid1->setColumnWidth(0, 400);
    if (!t.IsEmpty())
        DBGrid1->selectRow(0);
}

int TMDLFibuCopyLedger::SelectedClient() const
{
    if (!TAMandanten || TAMandanten->IsEmpty())
        return 0;
    const QModelIndex index = DBGrid1->currentIndex();
    // Without a valid current index, the first row is read.
    const int row = index.isValid() ? index.row() : 0;
    // "No" is stored as a string and converted back, so the result is the client's list number,
    // not the grid row.
    return TAMandanten->RecordAt(row).AsString(QStringLiteral("No")).toInt();
}

QString TMDLFibuCopyLedger::SelectedClientName() const
{
    if (!TAMandanten || TAMandanten->IsEmpty())
        return QString();
    const QModelIndex index = DBGrid1->currentIndex();
    return TAMandanten->RecordAt(index.isValid() ? index.row() : 0).AsString(QStringLiteral("Mandant"));
}

void TMDLFibuCopyLedger::SpeedButton1Click()
{
    // The dialog only closes with mrOk; the opener reads SelectedClient afterwards.
    done(mrOk);
}
