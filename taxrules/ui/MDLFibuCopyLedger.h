#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>

class QTableView;
class QToolButton;
class TMemTable;
class TMemTableModel;

// The entries of a client list: "@" separates them for format 0, "|" for any
// other format. A separator at the end gives no empty last entry; two in a row
// give an empty entry between them.
QStringList SplitClientList(const QString& text, int format, int& count);
// An entry "url[&sub-shop][%name]" or "url[%name]".
void SplitClientEntry(const QString& entry, QString& url, QString& subShop, QString& name);
// Appends one row to the client table; masked shows "Mandant nn" as the name.
void AppendClientRow(TMemTable& table, int number, const QString& url, const QString& subShop, const QString& name,
                     bool masked);

// "Sachkonten Einstellungen kopieren": lists the other clients; the user picks
// the one whose ledger settings are copied into the current client.
class TMDLFibuCopyLedger : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLFibuCopyLedger(QWidget* parent = nullptr);
    ~TMDLFibuCopyLedger() override;

    std::unique_ptr<TMemTable> TAMandanten;

    // Fills the table with every client of the list but the current one
    // (the settings' client number); "-BLIND" masks the names.
    void LoadClients(const QString& clientList, int clientListFormat);
    // The number of the chosen client; 0 when none is chosen.
    int SelectedClient() const;
    // The name shown for the chosen client.
    QString SelectedClientName() const;

private:
    void SpeedButton1Click();
    std::unique_ptr<TMemTableModel> m_source;

    QTableView* DBGrid1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
};
