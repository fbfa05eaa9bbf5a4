#pragma once
#include "base/UserMessage.h"

#include <QObject>
#include <QString>

class TDBConfig;
class TMemTable;
class TMemTableModel;

// What the purchase-tax articles take from the settings; the data module fills
// them before it loads or saves the table. The defaults are those of a new installation.
struct TAddTaxSettings {
    qint32 SourceKind = 0;                         // the edition's document source
    QString Client = QStringLiteral("Client01");  // the client whose rows are loaded and saved
    bool VATService = false;                       // the edition for the Taxora service
    bool NoSave = false;                           // "-NOSAVE"
};

// The purchase-tax articles of the current client: additional-cost positions of
// purchase invoices (shipping, gift wrap, ...) that the accounting export books
// with their own tax rate, ledger account and sign. The data module owns the one
// instance; the rows are kept in the main settings file under the client's key.
class TAddTax : public QObject
{
    Q_OBJECT
public:
    explicit TAddTax(QObject* parent = nullptr);
    ~TAddTax() override;

    // Fields: article (text 100), tax (percent), bruttonetto, automatic, ledger,
    // minus, CostUnit, taxcode.
    TMemTable* TAAddTax = nullptr;
    // The grid model of the setup frame ("DSAddTax1").
    TMemTableModel* DSAddTax1 = nullptr;

    TAddTaxSettings Settings;

    // The configuration database whose sales tax ledger decides, in the edition
    // for the Taxora service, whether stored rows are loaded (none when unset).
    TDBConfig* ConfigDatabase = nullptr;

    // Opens the table and, when asked, appends the rows stored in the file for
    // the client of the settings. In the edition for the Taxora service the rows are read
    // only while the client has no sales tax-ledger rules. What the user has to
    // hear of the stored rows (a date in a wrong form) goes to notices (to the log
    // without them).
    void Load(const QString& fileName, bool loadRows, TUserMessages* notices = nullptr);
    // Writes a changed table for the client of the settings (not with NoSave) and
    // empties it unless the rows are to be kept.
    void Save(const QString& fileName, bool keepRows);
    // The additional-cost articles of the edition's document source, each once.
    void AddDefaultArticles(int unused = 0);
    // Appends the article unless the table holds it already.
    void AddArticle(const QString& article, bool minus);
    // Exact comparison, letter case included.
    bool ContainsArticle(const QString& article);

private:
    void TAAddTaxNewRecord();
    void TAAddTaxAfterEdit();
};
