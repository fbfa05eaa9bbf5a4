#pragma once
// The records the small stand-in ERPs of the read fixtures are written from: a
// writer on a fresh schema, the merchant, customers, addresses and positions.
#include "tools/DemoERPBuilder.h"

#include <QString>

#include <memory>

// Creates the stand-in schema in file and opens a writer on it with the default
// ERP version and an open transaction; null with the reason in error otherwise.
std::unique_ptr<TStandInWriter> OpenStandInWriter(const QString& file, QString* error);

// A selling platform (tPlattform) with the currency EUR.
bool AddPlatform(TStandInWriter& writer, int key, const QString& id, const QString& name);

// The merchant of the read fixtures: Lindenhof GmbH in Leipzig.
TStandInCompany LindenhofCompany();

// A customer created on 2 January 2023.
TStandInCustomer StandInCustomer(const QString& customerNo, const TStandInAddress& address);

// The home-country customer of the small read fixtures: Anna Meier in Leipzig, no. 10023.
TStandInCustomer LeipzigCustomer();

TStandInAddress StandInAddress(const QString& company, const QString& firstName, const QString& lastName,
                               const QString& street, const QString& postCode, const QString& city,
                               const QString& country, const QString& iso, const QString& vatId = QString());

TStandInPosition StandInPosition(const QString& artNo, const QString& name, double quantity, double gross,
                                 double rate, int type = 1);
