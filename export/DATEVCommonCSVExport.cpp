#include "export/DATEVCommonCSVExport.h"

#include "erp/OrderHeadData.h"
#include "erp/OrderTables.h"
#include "erp/StoreReading.h"
#include "settings/FibuPaymentData.h"
#include "settings/AbrechZeitraum.h"
#include "settings/AppEnv.h"
#include "settings/DATEVEXTF.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloInventoryBooking.h"
#include "settings/GlobalLocal.h"
#include "settings/Log.h"
#include "settings/Progress.h"
#include "taxrules/BGKonten.h"

#include <QFileInfo>
#include <QSqlError>

#include <vector>

namespace {

// The columns of TORDER the loop reads, in this order.
const QStringList kOrderColumns = {
    QStringLiteral("DatevKonto"), QStringLiteral("OrderNo"),   QStringLiteral("Datum"),
    QStringLiteral("Type"),       QStringLiteral("ShipDate"),  QStringLiteral("UStID"),
    QStringLiteral("Land"),       QStringLiteral("IUstLief"),  QStringLiteral("AuftragNo"),
    QStringLiteral("OID"),        QStringLiteral("UStSource"), QStringLiteral("RechNo"),
    QStringLiteral("cInetOrder"), QStringLiteral("VoucherID"), QStringLiteral("KDNr"),
    QStringLiteral("Firma"),      QStringLiteral("Payment"),   QStringLiteral("Platform"),
    QStringLiteral("Kurs"),       QStringLiteral("Waehrung"),  QStringLiteral("FehlerTyp"),
    QStringLiteral("SVATIDSource"), QStringLiteral("UStTarget"), QStringLiteral("DocFileN"),
    QStringLiteral("FibuDocID"),  QStringLiteral("Belegf1"),   QStringLiteral("Belegf2"),
    QStringLiteral("DueDate"),    QStringLiteral("deposit"),
};
enum OrderColumn {
    oDatevKonto = 1, oOrderNo, oDatum, oType, oShipDate, oUStID, oLand, oIUstLief, oAuftragNo, oOID, oUStSource,
    oRechNo, oInetOrder, oVoucherID, oKdNr, oFirma, oPayment, oPlatform, oKurs, oWaehrung, oFehlerTyp,
    oSVATIDSource, oUStTarget, oDocFileN, oFibuDocID, oBelegf1, oBelegf2, oDueDate, oDeposit
};

const QStringList kProductColumns = {
    QStringLiteral("Steuersatz"), QStringLiteral("Steuer"), QStringLiteral("Sachkonto"), QStringLiteral("Issue2"),
    QStringLiteral("Menge"),      QStringLiteral("PriceBrt"), QStringLiteral("ArtNo"),   QStringLiteral("Gkonto"),
    QStringLiteral("BelegF1"),    QStringLiteral("Kost1"),  QStringLiteral("Kost2"),     QStringLiteral("isEU"),
    QStringLiteral("isIGL"),      QStringLiteral("Purchase"), QStringLiteral("Name"),
};
enum ProductColumn {
    pSteuersatz = 1, pSteuer, pSachkonto, pIssue2, pMenge, pPriceBrt, pArtNo, pGkonto, pBelegF1, pKost1, pKost2,
    pIsEU, pIsIGL, pPurchase, pName
};

// An integer column as text ("" for NULL), without a decimal part.
QString IntegerText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? QString::number(n) : value.toString();
}

bool StartsWithAny(const QString& text, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (text.startsWith(QLatin1String(p)))
            return true;
    return false;
}

QString OneCharTranslated(const QString& code)
{
    return code.size() == 1 ? VehicleCodeToISOIfShort(code, false) : code;
}

// The document-list order of TORDER: the store's sort columns, then the row key.
QString OrderBy(const TOrderTables& store, const QSet<QString>& columns)
{
    QString orderBy;
    for (const QString& field : store.SortFields().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString upper = field.trimmed().toUpper();
        if (columns.contains(upper))
            orderBy += QStringLiteral("o.\"%1\",").arg(upper);
    }
    return orderBy + QStringLiteral("o.rowid");
}

}  // namespace

TDATEVCommonCSVExport::TDATEVCommonCSVExport(const TFibuPaymentData& batch, const QStringList* pdfFiles)
    : TDATEVExport(batch, pdfFiles)
{
    FormatKind = GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->EXTF ? GlobalLocal->DATEV->EXTF->Version : 0;
    if (FormatKind == 2 && LastMonthIndex <= MonthIndex(QDate(2021, 6, 30)))
        FormatKind = 1;
}

TDATEVCommonCSVExport::~TDATEVCommonCSVExport() = default;

bool TDATEVCommonCSVExport::AcceptDocument(const QString&, const QString&, const QDate&, bool, QString&)
{
    return true;
}

void TDATEVCommonCSVExport::StoreDocumentErrors(TOrderTables& store)
{
    // Documents refused or written with a fault carry the error in the document list.
    for (const QString& oid : std::as_const(m_documentErrorOrder)) {
        QSqlQuery q(store.Database());
        q.prepare(QStringLiteral("UPDATE \"TORDER\" SET \"FEHLERTYP\" = 2, \"FEHLERTEXT\" = "
                                 "TRIM(COALESCE(\"FEHLERTEXT\", '') || char(13) || :text, char(13)) WHERE \"OID\" = :oid"));
        q.bindValue(QStringLiteral(":text"), m_documentErrors.value(oid).join(QLatin1Char('\r')));
        q.bindValue(QStringLiteral(":oid"), oid);
        q.exec();
    }
    m_documentErrors.clear();
    m_documentErrorOrder.clear();
}

QString TDATEVCommonCSVExport::BookingFault(const TBookingValues&)
{
    return QString();
}

void TDATEVCommonCSVExport::MarkDocumentError(const QString& key, const QString& text)
{
    auto it = m_documentErrors.find(key);
    if (it == m_documentErrors.end()) {
        m_documentErrorOrder << key;
        it = m_documentErrors.insert(key, QStringList());
    }
    if (!it->contains(text))
        *it << text;
}

QString TDATEVCommonCSVExport::CountryOrVATID(const QString& vatId, const QString& country)
{
    if (!GlobalLocal || !GlobalLocal->EditionSwitches.ERPEdition)
        return QString();
    return !vatId.isEmpty() ? vatId : OneCharTranslated(country);
}

void TDATEVCommonCSVExport::EUFieldsForLedger(TEUClass euClass, bool thirdCountry, int rate, const QString& ledger,
                                              const QString& vatId, const QString& country,
                                              const QString& taxTarget, QString& euText, QString& thirdCountryText)
{
    thirdCountryText.clear();
    euText.clear();
    if (thirdCountry) {
        if (GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->Sales.ThirdCountryISOCost1)
            thirdCountryText = country;
        return;
    }
    if (IsEU(euClass)) {
        if (rate == 0 && !vatId.isEmpty())
            euText = CountryOrVATID(vatId, country);
        else if (taxTarget == QLatin1String("EU"))
            euText = country;
        else
            euText = OneCharTranslated(taxTarget);
        return;
    }
    if (StartsWithAny(ledger, {"8315", "4315"})) {
        euText = CountryOrVATID(vatId, country);
    } else if (StartsWithAny(ledger, {"832", "432"})) {
        euText = !vatId.isEmpty() ? vatId : OneCharTranslated(taxTarget);
    } else if (StartsWithAny(ledger, {"840", "440", "830", "430"})) {
        euText.clear();
    } else if (StartsWithAny(ledger, {"812", "412", "831", "431"})) {
        euText = CountryOrVATID(vatId, country);
    } else if (!vatId.isEmpty() && !taxTarget.isEmpty() && QStringLiteral("EU").contains(taxTarget)) {
        euText = vatId;
        euText.remove(QLatin1Char(' '));
    } else {
        euText = OneCharTranslated(country);
    }
}

QStringList TDATEVCommonCSVExport::ExportMonths(TOrderTables& store, qint64& highestInvoice,
                                                qint64& highestCreditNote, const TDATEVExportOptions& options)
{
    BeginExport();
    TDATEVExportOptions opts = options;
    if (opts.DocumentCount < 0)
        opts.DocumentCount = store.RowCount(QStringLiteral("TORDER"));
    if (FirstMonthIndex == 0)
        return QStringList();

    if (opts.Progress)
        opts.Progress->SetMax((LastMonthIndex - FirstMonthIndex + 1) * qMax(opts.DocumentCount, 0));
    EnsureMonthIndex(store.Database());
    BeforeMonths();
    for (int index = FirstMonthIndex; index <= LastMonthIndex; ++index) {
        QString error, fileName;
        if (!BuildFileName(0, MonthIndexYear(index), MonthIndexMonth(index), 1, error, fileName)) {
            AddError(error);
            continue;
        }
        if (opts.Progress) {
            opts.Progress->SetCaption(QStringLiteral("Datei erstellen"));
            opts.Progress->SetText(QStringLiteral("Monat ") + PeriodText(index, false) + QStringLiteral(" -> ")
                                   + QFileInfo(fileName).fileName());
        }
        WriteMonth(store, fileName, index, highestInvoice, highestCreditNote, opts);
    }

    // Documents refused for a fault: the log names every one of them, a line for each fault.
    for (const QString& fault : std::as_const(m_refusedOrder))
        WriteLog(QStringLiteral("DATEV-Export: ") + fault + QStringLiteral(" (nicht exportiert): ")
                 + m_refused[fault].join(QStringLiteral(", ")));

    StoreDocumentErrors(store);

    QStringList names;
    for (const TFibuFile& f : Files.Files())
        names << f.FileName;
    return names;
}

bool TDATEVCommonCSVExport::WriteMonth(TOrderTables& store, const QString& firstFileName, int monthIndex,
                                       qint64& highestInvoice, qint64& highestCreditNote,
                                       const TDATEVExportOptions& options)
{
    const int year = MonthIndexYear(monthIndex);
    const int month = MonthIndexMonth(monthIndex);
    QString fileName = firstFileName;
    StartFile(fileName, monthIndex, 0);

    const bool test = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Test;
    const int limit = test ? BookingsPerTestFile : BookingsPerFile;
    int fileNumber = 1;
    int bookingsInFile = 0;
    const int fileKind = FibuFileKind::SalesBookings;
    QStringList writtenNames;

    if (FormatKind == 2 && TAppEnv::Today() < QDate(2021, 8, 1))
        Issues.Add(TExportIssueLevel::Information, QString(),
                   QStringLiteral("Bitte beachten Sie,\rdass EXTF Format 7.00 für OSS\rnur von Ihrem Steuerberater "
                                  "eingespielt werden kann,\rwenn er die DATEV ReWe Version 10.1 installiert hat."));

    const TGloDATEV* datev = GlobalLocal ? GlobalLocal->DATEV.get() : nullptr;
    const TEditionSwitches edition = GlobalLocal ? GlobalLocal->EditionSwitches : TEditionSwitches();
    const bool purchaseText = datev && datev->BelegTextPurchasePrice;
    const bool inventory = edition.InventoryBooking;
    const QString accrualExpense =
        datev && datev->InventoryBooking ? QString::number(datev->InventoryBooking->AccrualsExpense) : QString();
    const QString accrualLedger =
        datev && datev->InventoryBooking ? QString::number(datev->InventoryBooking->AccrualsLedger) : QString();

    TBGKonten lines(qBound(0, options.Decimals, 18), options.Cumulate);
    if (options.Progress)
        options.Progress->SetMax(options.DocumentCount);

    const QSqlDatabase db = store.Database();
    const QSet<QString> orderColumns = StoreColumns(db, QStringLiteral("TORDER"));
    const QSet<QString> productColumns = StoreColumns(db, QStringLiteral("TPRODUCT"));
    if (!orderColumns.contains(QStringLiteral("OID")) || !orderColumns.contains(QStringLiteral("ABRZEITR"))) {
        FinishFile(0, fileName, writtenNames, fileKind, true);
        AfterMonth();
        return true;
    }
    const QString orderBy = OrderBy(store, orderColumns);
    TDetailCursor orders(db);
    orders.Prepare(QStringLiteral("SELECT o.rowid,%1 FROM \"TORDER\" o WHERE o.\"ABRZEITR\" = :month ORDER BY %2")
                       .arg(StoreSelectItems(QStringLiteral("o"), kOrderColumns, orderColumns), orderBy));
    orders.Bind(":month", monthIndex);
    TDetailCursor products(db);
    const bool hasProducts = productColumns.contains(QStringLiteral("OID"));
    if (hasProducts) {
        products.Prepare(QStringLiteral("SELECT o.rowid,%1 FROM \"TORDER\" o JOIN \"TPRODUCT\" p ON p.\"OID\" = o.\"OID\" "
                                        "WHERE o.\"ABRZEITR\" = :month ORDER BY %2,p.rowid")
                             .arg(StoreSelectItems(QStringLiteral("p"), kProductColumns, productColumns), orderBy));
        products.Bind(":month", monthIndex);
    }
    if (!orders.Run() || (hasProducts && !products.Run())) {
        AddError(QStringLiteral("Die Belege konnten nicht gelesen werden: ") + orders.Error() + products.Error());
        FinishFile(0, fileName, writtenNames, fileKind, true);
        AfterMonth();
        return false;
    }

    int documentNumber = 0;
    TBookingValues v;
    std::vector<TBookingValues> documentLines;
    TBGLine line;
    for (; orders.Valid(); orders.Next()) {
        const qint64 key = orders.Value(0).toLongLong();
        // Positions of documents passed over stay behind the cursor.
        const auto skipPositions = [&] {
            while (products.AtDocument(key))
                products.Next();
        };
        lines.Clear();
        const double kurs = options.RatesFromERP ? orders.Value(oKurs).toDouble() : 0.0;
        const QString currency = orders.Text(oWaehrung);
        if (options.Progress)
            options.Progress->SetPosition(++documentNumber);
        if (options.SkipIssueLevel20 && orders.Value(oFehlerTyp).toInt() == int(TIssueLevel::Further)) {
            skipPositions();
            continue;
        }

        const QString account = IntegerText(orders.Value(oDatevKonto));
        const QDate documentDate = StoredDate(orders.Value(oDatum));
        const QString type = orders.Text(oType);
        const bool creditNote = IsCreditNote(type);
        const QDate shipDate = StoredDate(orders.Value(oShipDate));
        const QString vatId = orders.Text(oUStID);
        const QString country = orders.Text(oLand);
        QString taxTarget = orders.Text(oIUstLief);
        const bool thirdCountry = taxTarget == QLatin1String("Drittl.");
        const int eu = taxTarget.indexOf(QLatin1String("-EU"));
        if (eu >= 0)
            taxTarget.remove(eu, 3);
        const QString oid = orders.Text(oOID);
        if (options.SelectByLastKey)
            TrackHighestDocumentKey(oid, type, highestInvoice, highestCreditNote);
        const QString shipFrom = orders.Text(oUStSource);

        QString orderNo, invoiceNo, externalNo;
        GetDocumentNumbers(orders.Text(oAuftragNo), orders.Text(oRechNo),
                           orders.Text(oOrderNo), orders.Text(oInetOrder), 0, orderNo,
                           invoiceNo, externalNo);
        const QString documentText =
            BuildBookingText(type, orderNo, invoiceNo, orders.Text(oVoucherID),
                             orders.Text(oKdNr), orders.Text(oFirma),
                             orders.Text(oPayment), externalNo, shipFrom,
                             orders.Text(oPlatform), 0, options.SuppressCompany);

        const bool baseFromERP = options.RatesFromERP && currency != QLatin1String("EUR") && kurs != 0.0 && kurs != 1.0;
        // A document refused for a fault: out of the files whole, marked, and named by its number.
        const auto refuse = [&](const QString& fault) {
            SkippedDocuments << oid;
            MarkDocumentError(oid, QStringLiteral("DATEV-Export: ") + fault + QStringLiteral(", nicht exportiert"));
            if (!m_refused.contains(fault))
                m_refusedOrder << fault;
            const QString number = orders.Text(oOrderNo).trimmed();
            m_refused[fault] << (number.isEmpty() ? oid : number);
            Issues.Add(TExportIssueLevel::Error, m_refused[fault].last(), fault + QStringLiteral(" (nicht exportiert)"));
        };
        QString documentFault;
        if (!AcceptDocument(oid, currency, documentDate, baseFromERP, documentFault)) {
            if (documentFault.isEmpty())
                SkippedDocuments << oid;
            else
                refuse(documentFault);
            skipPositions();
            continue;
        }

        // A down-payment document with its deposit rows books on them alone: the
        // debtor against the deposit account. Its positions are what the deposit
        // rows repeat, so booking them as revenue as well would book it twice.
        const bool depositDocument = StoredBool(orders.Value(oDeposit));
        struct RPosition {
            bool deposit = false;
            QString ledger, contra, kost1, kost2, docField, text, issue2;
            int taxKey = -1;
            int rate = 0;
            double amount = 0;
            TEUClass euClass = TEUClass::None;
        };
        std::vector<RPosition> positions;
        bool hasDepositRows = false;
        while (products.AtDocument(key)) {
            RPosition& p = positions.emplace_back();
            const QVariant taxKeyValue = products.Value(pSteuersatz);
            p.taxKey = taxKeyValue.isNull() ? -1 : taxKeyValue.toInt();
            p.rate = RateTenths(products.Value(pSteuer).toDouble());
            const QString artNo = products.Text(pArtNo);
            p.deposit = depositDocument && artNo.trimmed() == QLatin1String("Anzahlung");
            hasDepositRows = hasDepositRows || p.deposit;
            const bool inventoryLine =
                inventory && (artNo == QLatin1String("inventory") || artNo == QLatin1String("accruals"));
            p.euClass = EUClassFromFlags(StoredBool(products.Value(pIsEU)), StoredBool(products.Value(pIsIGL)));
            p.text = purchaseText ? QString::asprintf("%.2f ", products.Value(pPurchase).toDouble()) + artNo
                                        + QLatin1Char(' ') + products.Text(pName)
                                  : QString();
            p.ledger = products.Text(pSachkonto);
            p.contra = inventoryLine || p.deposit ? products.Text(pGkonto) : QString();
            p.kost1 = products.Text(pKost1);
            p.kost2 = products.Text(pKost2);
            p.docField = inventoryLine ? products.Text(pBelegF1) : QString();
            p.issue2 = products.Text(pIssue2);
            p.amount = products.Value(pPriceBrt).toDouble() * products.Value(pMenge).toDouble();
            products.Next();
        }
        for (const RPosition& p : positions) {
            if (hasDepositRows && !p.deposit)
                continue;
            lines.AddLine(p.ledger, p.contra, p.kost1, p.kost2, p.docField, QString(), p.taxKey, p.rate, p.amount,
                          p.text, QString(), p.issue2, p.euClass);
        }

        // What every line of the document carries.
        const QDate dueDate = StoredDate(orders.Value(oDueDate));
        const QString docField1 = orders.Text(oBelegf1);
        const QString docField2 = orders.Text(oBelegf2);
        const QString shipFromVATID = orders.Text(oSVATIDSource);
        const QString destinationCountry = orders.Text(oUStTarget);
        const QString documentId = edition.BMD             ? orders.Text(oDocFileN)
                                   : edition.DocumentLinks ? orders.Text(oFibuDocID)
                                                           : QString();

        const int count = lines.Count;
        documentLines.clear();
        for (int n = 1; n <= count; ++n) {
            lines.GetLine(n, line);
            if (line.Amount == 0)
                continue;
            v = TBookingValues();
            v.Account = account;
            v.Ledger = line.Account;
            v.Kost1 = line.Kost1;
            v.Kost2 = line.Kost2;
            v.TaxKey = QString::number(line.TaxRateId);
            v.TaxKey2 = line.Issue2;
            v.CreditNote = creditNote;
            v.TaxTarget = taxTarget;
            v.OrderNo = orderNo;
            v.AmountCents = line.Amount;
            v.Rate = line.Vat;
            v.Currency = currency;
            v.DocumentDate = documentDate;
            v.PerformanceDate = shipDate;
            v.DueDate = dueDate;
            v.BookingText = purchaseText ? line.LineText : (line.BookText + QLatin1Char(' ') + documentText).trimmed();
            if (baseFromERP) {
                v.ExchangeRate = kurs;
                v.BaseCurrency = QStringLiteral("EUR");
                v.BaseAmount = double(line.Amount) / 100.0 / kurs;
            }
            if (!line.ContraAccount.isEmpty())
                v.Account = line.ContraAccount;

            const bool accrual = count > 1 && inventory && (line.Account == accrualExpense || line.Account == accrualLedger);
            if (count == 1 && edition.BMD) {
                v.EUText = vatId;
            } else if (!accrual) {
                QString third;
                EUFieldsForLedger(line.EUClass, thirdCountry, line.Vat, line.Account, vatId, country, taxTarget,
                                  v.EUText, third);
                if (!third.isEmpty())
                    v.Kost1 = third;
                if (!v.EUText.isEmpty())
                    v.EUOriginCountry = shipFrom;
            }
            v.DocField1 = !line.DocField.isEmpty() ? line.DocField : docField1;
            v.DocField2 = docField2;
            v.ShipFromVATID = shipFromVATID;
            v.DestinationCountry = destinationCountry;
            v.DocumentId = documentId;
            v.DocumentKind = 0;
            v.BookPositive = options.BookPositive;
            v.DocumentKey = oid;
            documentLines.push_back(v);
        }

        // A document goes to the file whole or not at all.
        QString fault;
        for (const TBookingValues& l : documentLines) {
            fault = BookingFault(l);
            if (!fault.isEmpty())
                break;
        }
        if (!fault.isEmpty()) {
            refuse(fault);
            documentLines.clear();
        }
        for (TBookingValues& l : documentLines) {
            WriteBooking(l);
            WrittenDocuments.insert(oid);
            ++bookingsInFile;
        }
        documentLines.clear();

        if (bookingsInFile > limit) {
            bookingsInFile = 0;
            ++fileNumber;
            if (!FinishFile(0, fileName, writtenNames, fileKind, false)) {
                AfterMonth();
                return false;
            }
            QString error;
            if (!BuildFileName(0, year, month, fileNumber, error, fileName)) {
                // Nothing of the rest of the month is written under an empty name.
                AddError(error);
                FinishFile(0, QString(), writtenNames, fileKind, true);
                AfterMonth();
                return false;
            }
            StartFile(fileName, monthIndex, 0);
        }
    }
    FinishFile(0, fileName, writtenNames, fileKind, true);
    AfterMonth();
    return true;
}
