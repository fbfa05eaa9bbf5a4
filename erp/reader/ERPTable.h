#pragma once
// The ERP tables the reader names in its statements. TCOMJTL::ERPTableName gives a
// table's real name for an ERP version; beside each value stands its name in the
// current ERP, in brackets the older generation's where the reader needs it.
// The values are numbered in a row from 0; kERPTableCount follows the last one.
enum class TERPTable {
    Auftrag = 0,                  // Verkauf.tAuftrag
    AuftragAdresse,               // Verkauf.tAuftragAdresse
    AuftragEckdaten,              // Verkauf.tAuftragEckdaten
    AuftragPosition,              // Verkauf.tAuftragPosition
    AuftragText,                  // Verkauf.tAuftragText
    Adresse,                      // tAdresse
    Artikel,                      // tArtikel
    ArtikelAttribut,              // tArtikelAttribut
    ArtikelAttributSprache,       // tArtikelAttributSprache
    ArtikelBeschreibung,          // tArtikelBeschreibung
    Attribut,                     // tAttribut
    AttributSprache,              // tAttributSprache
    BestandWareneingangGebucht,   // Bellwyn_BestandWareneinganggebucht, the program's own
    BestellHinweis,               // tBestellHinweis
    BestellPos,                   // DEPRECATED.vBestellpos (tbestellpos before 1.6)
    Bestellung,                   // DEPRECATED.vBestellung (tBestellung before 1.6)
    BestellungAttribute,          // DEPRECATED.vBestellungAttribute
    BestellungEckdaten,           // DEPRECATED.vBestellungEckdaten
    Firma,                        // tFirma
    FirmaHistory,                 // tFirmaHistory
    FirmaUStIdNr,                 // tFirmaUStIdNr
    EbayCheckout,                 // ebay_checkout
    EbayUser,                     // ebay_user
    EbayBuyer,                    // ebay_buyer
    EbayTransaction,              // ebay_transaction
    EingangsRechnung,             // tEingangsRechnung
    EingangsRechnungExport,       // Bellwyn_EingangsRechnungExport, the program's own
    EingangsRechnungPos,          // tEingangsrechnungPos
    EingangsRechnungZahlung,      // tEingangsrechnungZahlung_DEPRECATED
    EingangsRechnungZusatzkosten, // tEingangsrechnungzusatzkosten
    Gutschrift,                   // tGutschrift
    GutschriftPos,                // tGutschriftpos
    Hersteller,                   // tHersteller
    InetZahlungsInfo,             // tinetzahlungsinfo
    Kategorie,                    // tkategorie
    KategorieArtikel,             // tkategorieartikel
    KategorieSprache,             // tKategorieSprache
    Kontodaten,                   // tkontodaten
    Kunde,                        // tkunde
    KundenGruppe,                 // tKundenGruppe
    Lagerbestand,                 // tlagerbestand
    AmazonBestellungPos,          // pf_amazon_bestellungpos
    AmazonItem,                   // pf_amazon_Item
    AmazonSettlement,             // pf_amazon_settlement
    AmazonSettlementPos,          // pf_amazon_settlementpos
    Lieferadresse,                // tlieferadresse
    LieferantenBestellung,        // tLieferantenBestellung
    LieferantenBestellungPos,     // tLieferantenBestellungPos
    Lieferant,                    // tlieferant
    Lieferschein,                 // tLieferschein
    LieferscheinPos,              // tLieferscheinPos
    LiefArtikel,                  // tliefartikel
    Plattform,                    // tPlattform
    RechnungAlt,                  // DEPRECATED.vRechnung (tRechnung before 1.6)
    Rechnung,                     // Rechnung.tRechnung
    RechnungPosition,             // Rechnung.tRechnungPosition
    RechnungPositionEckdaten,     // Rechnung.tRechnungPositionEckdaten
    RechnungAdresse,              // Rechnung.tRechnungAdresse, the invoice's addresses
    RechnungEckdaten,             // Rechnung.tRechnungEckdaten
    Rechnungsadresse,             // trechnungsadresse, the billing addresses of the older orders
    RMRetoure,                    // tRMRetoure
    Steuerschluessel,             // tSteuerschluessel
    Steuerklasse,                 // tSteuerklasse
    Steuersatz,                   // tSteuersatz
    Steuerzone,                   // tsteuerzone
    SteuerzoneLand,               // tSteuerzoneland
    SteuersatzSchluessel,         // tSteuersatzschluessel
    Shop,                         // tShop
    Int,                          // tint
    Versandart,                   // tversandart
    Waehrung,                     // tWaehrung
    Warengruppe,                  // tWarenGruppe
    WarenlagerEingang,            // tWarenLagerEingang
    WarenlagerAusgang,            // tWarenLagerAusgang
    Warenlager,                   // tWarenLager
    WarenlagerPlatz,              // tWarenLagerPlatz
    Zahlung,                      // tZahlung
    ZahlungsabgleichAusgang,      // tZahlungsabgleichAusgang
    ZahlungsabgleichUmsatz,       // tZahlungsabgleichUmsatz
    Zahlungsart,                  // tZahlungsart
    AmazonVCSZuordnung,           // Amazon.tAmazonbestellpositionVCSZuordnung
    PosKassenbuch,                // POS_KassenBuch
};

inline constexpr int kERPTableCount = int(TERPTable::PosKassenbuch) + 1;
