#pragma once
#include "erp/UNCOMDATEV.h"
#include "erp/UNSQLCont.h"

#include <QString>
#include <QVector>

#include <memory>
#include <optional>

class TCSearchOrderData;

// Facts about the connected ERP, written by the ERP probe (TCOMJTL::ReadWawiInfo).
struct TJTLWawiInfo {
    QString VersionKey;  // "01-0006-0032-0000"
    QString VersionText; // "01.006.032.000"
    bool HasPurchaseInvoices = false;
    bool HasVopRechnung = false;
    bool HasPOSCashBook = false;
    QString CompanyName;
    QString CompanyWWW;
    QString EBayAccount;
    qint32 CompanyKey = 0;
    QString CompanyVATID;
    // Company keys separated by ","; a leading "N" means all companies except these.
    QString CompanyFilter;
    QString PostCode;
    QString City;
    QString DefaultCurrency;
    QString Street;
    QString CountryISO;
    QString EMail;
};

// The process's one facts record (held for the whole run; the data module shows it).
TJTLWawiInfo& ProcessWawiInfo();

struct RWarenlager {
    qint32 Key = 0;
    QString Name;
    QString CountryISO;
    QString PostCode;
};

// The reader of the ERP database. Created for one action and freed at its end.
class TCOMJTL : public TCOMDATEV
{
public:
    // info: the facts record whose version key the table map follows (the process's one by default).
    explicit TCOMJTL(TJTLWawiInfo* info = nullptr);
    ~TCOMJTL() override;

    qint32 CreditNoteCount = 0;
    qint32 InvoiceCount = 0;
    qint32 ErrorCount = 0;
    qint32 WarningCount = 0;
    bool ConnectionError = false;
    std::unique_ptr<TCSearchOrderData> SearchOrderData;
    QVector<RWarenlager> Warenlager;
    qint32 WarenlagerCount = 0;

    TJTLWawiInfo& WawiInfo() const { return *m_info; }

    // The ERP connection parameters: those of the ERP-side settings unless set here.
    TMSSQLParam ConnectionParams() const;
    void SetConnectionParams(const TMSSQLParam& param);

    // Version key and display text from tversion; both empty when they cannot be read.
    void GetERPVersion(QString& versionText, TSQLCont& cont, QString& versionKey);
    // "01-0006-0032-0000" of "1.6.32" (empty when the text has fewer than three parts).
    static void SplitVersion(const QString& text, QString& versionText, QString& versionKey);

    // True when the version key is at least the gate; an empty key is older than every gate.
    static bool VersionAtLeast(const QString& versionKey, const QString& gate);
    bool VersionAtLeast(const QString& gate) const;

    // The real name of a logical table (0..81) for the version last read.
    QString ERPTableName(int table) const;
    static QString ERPTableName(int table, const QString& versionKey);
    // Name, " as " alias (when given) and " (NOLOCK)".
    QString ERPTableAlias(int table, const QString& alias) const;
    static QString ERPTableAlias(int table, const QString& alias, const QString& versionKey);

    // Tests the connection; the server's version text on success, ConnectionError otherwise.
    void CheckConnection(QString& serverText);
    // The ERP probe: fills the facts record (not its CompanyFilter). False when a step failed.
    bool ReadWawiInfo(TJTLWawiInfo& info);

    // Document lookups (implemented with the per-document processing).
    void GetBelegfelder(int kind, const QString& invoiceNo, const QString& creditNoteNo, const QString& orderNo,
                        const QString& customerNo, const QString& internetOrderNo, const QString& platformId,
                        QString& belegfeld1, QString& belegfeld2, const QDateTime& invoiceDate, int paymentTerm,
                        const QString& paymentName, const QString& paymentId) override;
    bool GetPersonenkonto(qint64& account, QString& customerNo, QString& issueText, qint16& issueLevel,
                          bool& converted, int month, const QString& email, const QString& company,
                          qint64 defaultAccount) override;

private:
    TJTLWawiInfo* m_info;
    std::optional<TMSSQLParam> m_params;
};
