#pragma once
#include <QDateTime>
#include <QDialog>

class QDomElement;
class QLineEdit;
class QPushButton;
class QTableView;
class TMemTable;
class TMemTableModel;

// What the orders files of this run said about themselves: the format version
// and the shop version last read, and whether the unencrypted-transfer warning
// was shown.
struct TOrdersFileState {
    QString Version;
    QString ShopVersion;
    bool PlainWarningShown = false;
};
TOrdersFileState& OrdersFileState();

// "Setzen des Rechnungsdatums": reads the order dates of April and May 2014 from
// an orders file of the web shop ("orders_data.xml") and sets the creation date
// of each order's invoice in the ERP to the order's day.
class TMDLSetBillDate : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSetBillDate(QWidget* parent = nullptr);

    // Value codings of the orders file.
    enum TCoding { Plain = 0, AES = 1, Hex = 2 };

    void BitBtn1Click();
    void BBSetBillDateClick();

    // Reads the orders file into TAOrderdate (emptied first).
    void LoadOrders(const QString& fileName, bool warn);
    // Reads version, coding and shop version of the root element; accepted is
    // false for a version this program does not read.
    int CheckHeader(const QDomElement& root, bool warn, bool& accepted);
    static void ReadNodeValue(QString& text, const QDomElement& element, const QString& childName, int coding);
    static void DecodeValue(QString& text, const QString& raw, int coding);
    // Hexadecimal pairs to the bytes they stand for; a pair that is no hexadecimal
    // number is reported and left out.
    static void HexToText(QByteArray& bytes, const QString& hex);
    // The day of "yyyy-mm-dd hh:nn:ss" (the time is not used); invalid for a text
    // without a date.
    static QDateTime ParseDateTime(const QString& text);

    // No (external order number), Date, updated.
    TMemTable* TAOrderdate = nullptr;
    TMemTableModel* DSOrderdate = nullptr;

private:
    void FormCreate();

    QLineEdit* FNEPaypal = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BBSetBillDate = nullptr;
    QTableView* DBGrid1 = nullptr;
};
