#pragma once
#include "taxrules/CommonConfigDB.h"

#include <QDateTime>
#include <memory>

// The module "JTL": per-client options for reading the ERP, the platforms whose
// documents are left out (PLATFORMEXCLUDE) and the payment terms per payment
// method (PAYMENTTARGET).
class TConfigDBERPOptions : public TCommonConfigDB
{
public:
    explicit TConfigDBERPOptions(TDBConfig* config);
    ~TConfigDBERPOptions() override;

    // Datasets ("PlatFormEx", "PaymentTarget") and the lookup of the terms type.
    std::unique_ptr<TCachedTable> PlatformExclude;
    std::unique_ptr<TCachedTable> PaymentTarget;
    TLookupTable TAPaymentTargetType;
    // Data sources for the grids and the choice list of the terms type.
    TCachedTableModel* PlatformExcludeSource() const { return m_platformSource.get(); }
    TCachedTableModel* PaymentTargetSource() const { return m_paymentSource.get(); }
    TLookupModel* PaymentTargetTypeSource() const { return m_typeSource.get(); }

    void DeriveFields() override;

    // Opens the excluded platforms of the current client.
    bool PreparePlatformExclude();
    // Connects, opens the excluded platforms and prepares (closed) the payment terms.
    bool PreparePaymentTarget();
    bool OpenPaymentTarget();
    // With post the changes are written first; when that fails the dataset
    // stays open with its changes and false is returned.
    bool ClosePaymentTarget(bool post);
    bool ApplyPlatformExclude();
    // Writes the changes of the payment terms and the excluded platforms in one
    // transaction: all or none; on failure both keep their changes.
    bool ApplyTables();

    // The numbers of the current client's excluded platforms, separated by ",".
    // False when the table could not be read (list empty then).
    bool GetExcludedPlatforms(QString& list);
    // The due date of a document, invalid when there is none.
    QDateTime GetDueDate(int termDays, bool directDebit, const QDateTime& documentDate, const QString& paymentKey,
                         double& discount, QString& terms);
    // Whether the current client has a row for the payment method.
    bool LookupPaymentTarget(const QString& paymentKey, int& type, int& days, double& discount, QString& terms);
    // Imports the payment terms of one client from the older settings.
    bool ImportPaymentTargets(int client, QString& error);

private:
    void BuildSteps();
    std::unique_ptr<TCachedTableModel> m_platformSource;
    std::unique_ptr<TCachedTableModel> m_paymentSource;
    std::unique_ptr<TLookupModel> m_typeSource;
};
