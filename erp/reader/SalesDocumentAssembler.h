#pragma once
// The documents of the sales read: the rows of the document statement to the
// documents the store keeps (head, addresses, positions).
#include "erp/store/OrderHeadData.h"
#include "erp/reader/COMJTLSalesCommon.h"
#include "erp/reader/ColumnPositions.h"
#include "erp/reader/SalesReadState.h"
#include "erp/store/StoredDocument.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TEUCheck;
class TKeptColumn;
class TGloJTL;
struct TEditionSwitches;
struct TSalesReadSettings;
class TSQLCont;
class TStatementAhead;
struct TPositionResult;

// What the read takes from the head of the document last stored (for the VAT
// check and the progress): a few fields, not a copy of the whole head.
struct TPostedHead
{
    QString OrderNo;
    QString VatSource;
    QString VatTarget;
    QString SourceVatId;
    QString Currency;
    QString Platform;
    QDate Date;
};

// Makes the documents of the read from the rows of the document statement:
// the head, the addresses (from the ERP's marketplace order where it holds better
// ones, read for a batch of documents at once), the numbers, dates, countries and
// tax target; the positions come from the position classifier, the issues from the checks.
class TSalesDocumentAssembler
{
public:
    explicit TSalesDocumentAssembler(TSalesReadState& reader);
    ~TSalesDocumentAssembler();

    // One row of the document query to one document of the store; returns the
    // document's amount in units of 10^Precision, converted to euro.
    qint64 GetShadowOrder(TSQLCont& doc, TSQLCont& aux, double& elapsed, const TEUCheck& euCheck);
    // The last document of GetShadowOrder: whether it was stored, and its head.
    bool LastPosted() const { return m_lastPosted; }
    const TPostedHead& LastHead() const { return m_lastHead; }

    QString CutDocumentNumber(const QString& text, bool isOrderNumber) const;
    // Rounds value / divisor half away from zero (divisor above 0).
    static qint64 RoundDiv(qint64 value, qint64 divisor);

    // Starts the document of that id (tests may start one of their own).
    void BeginDocument(const QString& oid);
    // Writes the document to the store (post) or forgets it (cancel).
    void EndDocument(bool post);

    // Addresses, bank accounts and order attributes.
    void WriteAddresses(TSQLCont& source, TSQLCont& docRow, const QString& customerNo, const QString& oid,
                        const QString& kind, RAdrContent& content);
    void ReadBankData(TSQLCont& docRow, TSQLCont& aux, const QString& customerKey);
    bool CheckOrderAttrib(qint64 orderKey, const QString& attributeName);
    // The key of the ERP order a document belongs to (0 when none is found).
    qint64 DocumentOrderKey(const TSalesDocumentHead& head);

    // Forgets the look-ups cached for a read.
    void ClearCaches();
    // Forgets the batch of marketplace addresses read; with `readers` also the
    // reader ahead and its connection.
    void ForgetBatch(bool readers);
    // Closes what the address batch holds open on the look-up connection.
    void CloseBatch();
    // The batches of marketplace addresses of the last read that came read ahead.
    int BatchesReadAhead() const { return m_batchesReadAhead; }

private:
    // The settings of the read (the reader's).
    const TSalesReadSettings& Settings() const;
    const TGloJTL& JTL() const;
    const TEditionSwitches& Edition() const;

    // The steps of GetShadowOrder, in their order.
    void ReadDocumentKind(TSQLCont& doc, TSalesDocumentHead& head);
    void ReadHeadValues(TSQLCont& doc, TSalesDocumentHead& head);
    void WriteDocumentAddresses(TSQLCont& doc, TSalesDocumentHead& head);
    void DecideDocumentVatId(TSalesDocumentHead& head);
    void ReadDebtorAccount(TSQLCont& doc, TSalesDocumentHead& head);
    void WriteNumbersAndDates(TSQLCont& doc, TSalesDocumentHead& head);
    void WriteDocumentFields(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head);
    void DecideShipCountries(TSQLCont& doc, TSalesDocumentHead& head);
    void CorrectShipFromBySellerVatId(TSQLCont& doc, TSalesDocumentHead& head);
    void DecideTaxTarget(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head, const TEUCheck& euCheck);
    TOrderHeadData PositionHead(TSQLCont& doc, TSalesDocumentHead& head);
    // Checks, counts and stores (or drops) the document; true when it was stored.
    bool FinishDocument(TSalesDocumentHead& head, const TPositionResult& positions);

    // One address as WriteAddresses writes it; `mail`: the source's mail, read
    // here when it holds none yet (the three addresses of a document share it).
    void WriteAddress(TSQLCont& source, TSQLCont& docRow, const QString& customerNo, const QString& oid,
                      const QString& kind, RAdrContent& content, std::optional<QString>& mail);
    QString CutCustomerNumber(const QString& text) const;
    // Midnight of the day in local time.
    QDateTime DayStart(const QDate& day);
    QString CachedVATIDfromISO(const QString& iso, const QString& companyKey);
    qint32 CachedSteuerzone(TSQLCont& aux, const QString& shipFrom, const QString& shipTo,
                            const QString& companyKey);

    // The marketplace order's addresses of the document, read for a batch of
    // documents at once: the address container with the order's row as its
    // current row, or null when the ERP has no order of that number.
    TSQLCont* AlternativeAddressRow(const QString& orderNo);
    void ReadAlternativeAddressBatch(const QString& orderNo);
    // The marketplace orders of the documents ahead, `orderNo` first: the numbers
    // of a batch statement.
    QStringList AddressNumbersAhead(const QString& orderNo);
    // The numbers AddressNumbersAhead will give at the first document after the
    // current one whose marketplace order the batch just read does not hold;
    // empty when no such document lies within the rows ahead.
    QStringList NextAddressNumbers();
    // A row of the document statement ahead as the batch numbers take it: whether
    // its platform is a marketplace, and then its marketplace order's number.
    struct TOrderAhead {
        bool Marketplace = false;
        QString Number;
    };
    // Row i ahead (0: the current row) of these columns; the rows are taken from
    // them once for each batch read (AddressNumbersAhead and NextAddressNumbers
    // look at the same rows).
    const TOrderAhead& OrderAhead(const TKeptColumn& platforms, const TKeptColumn& orders, qsizetype i);
    // What an address batch statement of these numbers is written from, and its name for the read ahead.
    static void FillAddressBatch(TSQLCont& cont, const TBatchStatement& statement, const QStringList& numbers);
    static QString AddressBatchKey(const QString& text, const QStringList& numbers);
    // The address batch statement of this read.
    const TBatchStatement& AddressBatchStatement();
    // A document whose marketplace order may hold better addresses.
    static bool IsMarketplaceOrder(const QString& platform, const QString& orderNo);

    TSalesReadState& m_reader;
    // The columns read from every document row, and those of the addresses in a
    // document row and in a row of the marketplace order.
    TColumnPositions m_docColumns;
    TColumnPositions m_docAddressColumns;
    TColumnPositions m_orderAddressColumns;
    // Lookups cached for one read.
    QHash<QString, QString> m_vatIdCache;
    // The zones asked for, by ship-from and ship-to country and company (the
    // three texts as they are: no key text joined from them for each document).
    struct TZoneKey {
        QString ShipFrom;
        QString ShipTo;
        QString CompanyKey;
        bool operator==(const TZoneKey&) const = default;
        friend size_t qHash(const TZoneKey& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.ShipFrom, key.ShipTo, key.CompanyKey);
        }
    };
    QHash<TZoneKey, qint32> m_zoneCache;
    // The zone last asked for (CachedSteuerzone).
    struct TZoneAsked {
        bool Valid = false;
        QString ShipFrom;
        QString ShipTo;
        QString CompanyKey;
        qint32 Zone = 0;
    };
    TZoneAsked m_lastZone;
    std::unique_ptr<TSQLCont> m_addressCont;
    // The next batch's marketplace addresses, read ahead; and the container whose
    // rows serve the batch read (m_addressCont, or one the read ahead lends).
    std::unique_ptr<TStatementAhead> m_addressAhead;
    TSQLCont* m_addressSource = nullptr;
    int m_batchesReadAhead = 0;
    // The marketplace orders of the batch read: the numbers asked for, and the
    // first row of each number as the ERP gave it and compared as a server
    // compares by default (without case and trailing blanks).
    QSet<QString> m_addressAsked;
    // The rows ahead taken for the batch being read (OrderAhead).
    QVector<TOrderAhead> m_ordersAhead;
    QHash<QString, int> m_addressRows;
    QHash<QString, int> m_addressRowsFolded;
    TBatchStatement m_addressStatement;
    bool m_lastPosted = false;
    TPostedHead m_lastHead;
    // The start of the last day asked for (DayStart).
    QDate m_startedDay;
    QDateTime m_dayStart;
};
