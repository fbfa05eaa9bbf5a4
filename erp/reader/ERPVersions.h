#pragma once
// The ERP versions from which the reader's statements change, as version keys
// ("01-0006-0026-0000" for 1.6.26.0, see TCOMJTL::SplitVersion). A key compares as
// text: TCOMJTL::VersionAtLeast(key) is true from the named version on.
#include <QLatin1StringView>

// The last version before platforms: the versions after it keep the platform on the
// credit note and the platforms left out of the export in the configuration database.
inline constexpr QLatin1StringView kERPVersionBeforePlatforms{"00-0009-9780-0000"};

// The last version whose attribute names stand in tAttribut; later ones keep them
// per language in tAttributSprache.
inline constexpr QLatin1StringView kERPVersionLastPlainAttributes{"00-0009-9923-0000"};

// Tax zones belong to a company (tsteuerzone.kFirma).
inline constexpr QLatin1StringView kERPVersionCompanyTaxZones{"00-0009-9955-0000"};

// The tax rates in tSteuersatz, their tax key in the column kStSchl.
inline constexpr QLatin1StringView kERPVersionTaxRateTable{"00-0009-9960-0000"};

// Table names in mixed case (tArtikel, tBestellung).
inline constexpr QLatin1StringView kERPVersionMixedCaseNames{"01-0000-0000-0000"};

// The ship-from country: on the order, on the tax zones (tsteuerzone.cLandISO), and a
// company's VAT identification numbers per country in tFirmaUStIdNr.
inline constexpr QLatin1StringView kERPVersionShipFromCountry{"01-0000-0001-0000"};

// The currency of the shipping country and its factor on the order.
inline constexpr QLatin1StringView kERPVersionShippingCurrency{"01-0001-0000-0000"};

// The customer's addresses in tAdresse and the order's net value.
inline constexpr QLatin1StringView kERPVersionCustomerAddresses{"01-0004-0000-0000"};

// A VAT identification number on each address (tAdresse.cUSTID).
inline constexpr QLatin1StringView kERPVersionAddressVatIds{"01-0005-0001-0000"};

// The purchase invoices' payments move to tEingangsrechnungZahlung_DEPRECATED.
inline constexpr QLatin1StringView kERPVersionPurchasePaymentsDeprecated{"01-0005-0010-0000"};

// The newer generation: orders and invoices in the schemas Verkauf and Rechnung, the
// older tables as views in DEPRECATED, companies with their history.
inline constexpr QLatin1StringView kERPVersionNewTables{"01-0006-0000-0000"};

// The seller's VAT identification number on the invoice, which corrects the
// ship-from country; it came with the newer generation.
inline constexpr QLatin1StringView kERPVersionSellerVatId = kERPVersionNewTables;

// The invoice's gross total (fVkBruttoGesamt) in its key figures.
inline constexpr QLatin1StringView kERPVersionGrossTotal{"01-0006-0009-0000"};

// Cancellation invoices are documents of their own.
inline constexpr QLatin1StringView kERPVersionCancellationDocuments{"01-0006-0026-0000"};

// The customer's VAT identification number on the order (cKundeUstId).
inline constexpr QLatin1StringView kERPVersionOrderCustomerVatId{"01-0006-0032-0000"};
