#pragma once
#include <QString>

// The temporary German VAT rates of July to December 2020: a German document
// whose rates do not fit its service month gets its service month moved into
// (or out of) that window.
//
// taxTarget: the document's tax target; vatCountry: its VAT country as the ERP
// delivers it; rateKind: 1 normal German rates, 2 the lowered rates of the
// second half of 2020; serviceMonth: month index of the service date.
// True when the service month was moved; note then says why.
bool CheckVatCutServiceDate(const QString& taxTarget, const QString& vatCountry, int& rateKind, QString& note,
                            int& serviceMonth);
