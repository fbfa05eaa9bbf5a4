/*
 * Six raw SQL strings hold the sales statements the sales read sends: for each ERP generation, one
 * that reads invoices, one that counts them, and one that reads credit notes. As raw string
 * literals, every space, trailing blank and line break is part of the text, so a change of layout
 * here changes the statement. Each statement selects by the named parameters :orderfromdate and
 * :ordertodate as a half-open range, with the start included and the end excluded. The document
 * statements are ordered by creation date, and the count statements have no order.
 */
#pragma once
// The statements of the sales read as the ERP's SQL Server receives them, for an
// ERP of version 1.6.32 (newer generation) and 1.5.10 (older generation), with
// no attribute names, no bank data, selection by period and no further filter.
// The empty line after the period is the company filter of a client without one.

inline const char* kInvoiceDocument = R"(select
inv.kRechnung as PosID, fh.kFirma as kFirma, inv.nZahlungszielTage as Zahlungsziel
,CASE WHEN (bed.nZahlungStatus = 2) THEN 'Y' ELSE 'N' END AS cBezahlt
,inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, inv.dErstellt as BillDate, inv.dErstellt as Bill2Date
,'' as OrderLedger
,au.fFaktor
,inv.cExterneAuftragsnummer as cInetBestellNr
,inv.kVersandArt, inv.kVersandArt as Versandart
,au.cAuftragsNr as cOrderNo
,au.kKunde as kkey, inv.kPlattform as nPlatform
,au.nSteuereinstellung as nUStFrei
,ISNULL(CAST(0.0 AS DECIMAL(25, 13)), 0.0) AS Gutschein
,au.dVoraussichtlichesLieferdatum as dLieferdatum
,aueck.dLetzterVersand as dVersandt, inv.dValutadatum as PaidAt
,inv.kZahlungsArt as iPayment
,inv.cKundeUstId as SVatID, inv.cVersandlandISO, inv.cUstId as CountryVatID
,inv.cZahlungsart as Payment
,inv.cWaehrung as Cur
,au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor
, pf.cID as Platform, au.dErstellt as OrderDate
,al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as alvorname, al.cName as alname
,al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as altel, al.cFax as alfax
,al.cZusatz as alzh, al.cISO as aliso
,au.cKundeUstId  as alvat
,k.nDebitorennr as debino
,ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as cuvorname, ka.cName as cuname
,ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel as cutel, ka.cFax as cufax
,'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat
,k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay
,inv.cKundennr as custno
,ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname
,ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax
,ar.cAdresszusatz as arzh
,ar.cISO as ariso
,inv.cKundeUstId as arvat, inv.cUstId as CountryVatID
,bed.fVkBruttoGesamt as gValue, bed.fVkBruttoGesamt - bed.fVkNettoGesamt as gTaxValue
,Cost1 = ''
,Cost2 = ''
,Deposit = '0'
,BelegTyp = 160
,(SELECT TOP 1 dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kAuftrag)) as dVersandt2
,(SELECT TOP 1 zah.kZahlungsart from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kAuftrag)) as iPayment2
,(SELECT TOP 1 zah.cName from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kAuftrag)) as Payment2
,(select TOP 1 aul.cISO from Verkauf.tAuftragAdresse as aul (NOLOCK) where (aul.kAuftrag = au.kAuftrag) and (aul.nTyp = 0)) as auliso
from Rechnung.tRechnung as inv (NOLOCK)
left join Verkauf.tAuftrag as au (NOLOCK)
on au.kAuftrag = (SELECT TOP 1 invpos.kAuftrag from Rechnung.tRechnungPosition as invpos (NOLOCK) where (invpos.kRechnung = inv.kRechnung))
left join Verkauf.tAuftragEckdaten as aueck (NOLOCK) on aueck.kAuftrag = au.kAuftrag
join Rechnung.tRechnungAdresse as al (NOLOCK) on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)
join Rechnung.tRechnungAdresse as ar (NOLOCK) on (ar.kRechnung = inv.kRechnung) and (ar.nTyp = 1)
left join Rechnung.tRechnungEckdaten as bed (NOLOCK) on (bed.kRechnung = inv.kRechnung)
left join tkunde as k (NOLOCK) on k.kKunde = inv.kKunde+0
left join tFirmaHistory as fh (NOLOCK) on (fh.kFirmaHistory = inv.kFirmaHistory)
left join tAdresse as ka (NOLOCK) on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)
left join tZahlungsart as za (NOLOCK) on (za.kZahlungsart = au.kZahlungsArt)
left join tPlattform as pf (NOLOCK) on (pf.nPlattform = inv.kPlattform)
where (inv.dErstellt >= :orderfromdate)
and (inv.dErstellt < :ordertodate)

and (inv.nIstEntwurf = 0)
order by inv.dErstellt)";

// Counts what kInvoiceDocument reads, as one column named anzahl. It keeps that statement's from
// clause, its two inner joins on the invoice's addresses of nTyp 0 and 1, the period, the empty
// company-filter line and the draft filter nIstEntwurf = 0. It leaves out the select list, the
// order and several left joins that only feed columns. An invoice without either address row is
// dropped by the inner joins in both statements. The order is joined as the TOP 1 order of the
// invoice's positions, so an invoice without positions still counts, with null order columns.
inline const char* kInvoiceCount = R"(select
count(*) as anzahl
from Rechnung.tRechnung as inv (NOLOCK)
left join Verkauf.tAuftrag as au (NOLOCK)
on au.kAuftrag = (SELECT TOP 1 invpos.kAuftrag from Rechnung.tRechnungPosition as invpos (NOLOCK) where (invpos.kRechnung = inv.kRechnung))
left join Verkauf.tAuftragEckdaten as aueck (NOLOCK) on aueck.kAuftrag = au.kAuftrag
join Rechnung.tRechnungAdresse as al (NOLOCK) on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)
join Rechnung.tRechnungAdresse as ar (NOLOCK) on (ar.kRechnung = inv.kRechnung) and (ar.nTyp = 1)
left join tFirmaHistory as fh (NOLOCK) on (fh.kFirmaHistory = inv.kFirmaHistory)
where (inv.dErstellt >= :orderfromdate)
and (inv.dErstellt < :ordertodate)

and (inv.nIstEntwurf = 0))";

// Reads the newer generation's credit notes created in the period and drops those whose
// cGutschriftNr is empty; a NULL number is dropped too, since NULL <> '' is not true. The invoice,
// its order and the order's totals come through left joins, so a credit note without an invoice
// still gives a row, with those columns null. The billing address comes from trechnungsadresse
// through gu.kRechnungsAdresse, and the delivery address from the invoice's address of nTyp 0.
// iPayment3 follows the credit note's positions to their invoices and takes one payment type.
// There is no draft filter; the empty line is the company filter slot.
inline const char* kCreditNoteDocument = R"(select
gu.kGutschrift as PosID, gu.cWaehrung as Cur, gu.fFaktor, 
gu.kFirma, gu.kGutschrift as BillID, gu.cGutschriftNr as cVoucherNo, gu.dErstellt as BillDate,
inv.cRechnungsNr as cBillNo, inv.dErstellt as Bill2Date
,au.kVersandArt
,au.dVoraussichtlichesLieferdatum as dLieferdatum, au.dAuslieferdatum as dVersandt
,inv.cExterneAuftragsnummer as cInetBestellNr
,au.cAuftragsNr as cOrderNo, au.nSteuereinstellung as nUStFrei, 0 as PaidAt
, '' as Versandart
, au.dErstellt as OrderDate
,'' as cBezahlt
,gu.cErloeskonto as OrderLedger
,au.cUstId as SVatID, inv.cVersandlandISO
,0 as Gutschein
,au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor
,gu.kPlattform as nPlatform, pf.cID as Platform
,k.nDebitorennr as debino 
,ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as cuvorname, ka.cName as cuname
,ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel as cutel, ka.cFax as cufax
,'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat
,k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay,
al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as alvorname, al.cName as alname
,al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as altel, al.cFax as alfax
,al.cZusatz as alzh, al.cISO as aliso
,au.cKundeUstId  as alvat
,inv.cKundenNr as custno
,ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname,
ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax,
ar.cZusatz as arzh,
ar.cISO as ariso
,inv.cKundeUstId as arvat, inv.cUstId as CountryVatID
,au.kZahlungsArt as iPayment, za.cName as Payment
,gu.fPreis as gValue
,BelegTyp = 170
,null as dVersandt2
,aueck.fWertBrutto as gValue, aueck.fWertBrutto - aueck.fWertNetto as gTaxValue
,'' as auliso
,(SELECT TOP 1 zah.kZahlungsart from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kAuftrag)) as iPayment2
,(SELECT TOP 1 zah.cName from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kAuftrag)) as Payment2
,(select distinct TOP 1 bill.kZahlungsart from tgutschrift as gu1
join tGutschriftPos as gp on gp.tGutschrift_kGutschrift = gu1.kGutschrift
join Rechnung.tRechnungPosition as rp (NOLOCK) on rp.kRechnungPosition = gp.kRechnungPosition
join Rechnung.tRechnung as bill (NOLOCK) on bill.kRechnung = rp.kRechnung
where (gu1.kGutschrift = gu.kGutschrift)) as iPayment3
,Cost1 = ''
,Cost2 = ''
,Deposit = '0'
from tGutschrift as gu (NOLOCK)
left join tkunde as k (NOLOCK) on (k.kKunde = gu.kKunde)
left join tAdresse as ka (NOLOCK) on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)
left join Rechnung.tRechnung as inv (NOLOCK) on inv.kRechnung = gu.kRechnung
left join Verkauf.tAuftrag as au (NOLOCK)
on au.kAuftrag = (SELECT TOP 1 invpos.kAuftrag from Rechnung.tRechnungPosition as invpos (NOLOCK) where (invpos.kRechnung = inv.kRechnung))
left join trechnungsadresse as ar (NOLOCK) on (ar.kRechnungsAdresse = gu.kRechnungsAdresse)
left join Rechnung.tRechnungAdresse as al (NOLOCK) on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)
left join tZahlungsart as za (NOLOCK) on za.kZahlungsart = au.kZahlungsArt
left join tPlattform as pf (NOLOCK) on (gu.kPlattform = pf.nPlattform)
left join Verkauf.tAuftragEckdaten as aueck on aueck.kAuftrag = au.kAuftrag
where (gu.dErstellt >= :orderfromdate)
and (gu.dErstellt < :ordertodate)
and (gu.cGutschriftNr <> '')

order by gu.dErstellt)";

// Version 1.5.10.
inline const char* kOldInvoiceDocument = R"(select
au.kBestellung as PosID, inv.kFirma, inv.nZahlungsziel as Zahlungsziel
,inv.cBezahlt
,inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, inv.dErstellt as BillDate, inv.dErstellt as Bill2Date
,inv.cErloeskonto as OrderLedger
,au.fFaktor
,au.cInetBestellNr
,au.tVersandArt_kVersandArt as kVersandArt, au.tVersandArt_kVersandArt as Versandart
,au.cBestellNr as cOrderNo
,au.tKunde_kKunde as kkey, au.nPlatform
,au.nUStFrei,au.fGutschein as Gutschein
,au.dLieferdatum, au.dVersandt, au.dBezahlt as PaidAt
,au.kZahlungsArt as iPayment
,au.cUstId as SVatID, au.cVersandlandISO
,za.cName as Payment
,au.cWaehrung as Cur
,au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor
, pf.cID as Platform, au.dErstellt as OrderDate
,al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as alvorname, al.cName as alname
,al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as altel, al.cFax as alfax
,al.cZusatz as alzh, al.cISO as aliso
,(select liadr.cUSTID from tAdresse as liadr (NOLOCK) where (liadr.kAdresse = au.tAdresse_kAdresse)) as alvat
,k.nDebitorennr as debino
,ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as cuvorname, ka.cName as cuname
,ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel as cutel, ka.cFax as cufax
,'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat
,k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay
,ar.cKundenNr as custno
,ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname
,ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax
,ar.cZHaenden as arzh
,ar.cISO as ariso
, ka.cUSTID as arvat
,bed.fWert as gValue, bed.fWert - bed.fWertNetto as gTaxValue
,Cost1 = ''
,Cost2 = ''
,Deposit = '0'
,BelegTyp = 160
,(SELECT TOP 1 dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kBestellung)) as dVersandt2
,(SELECT TOP 1 zah.kZahlungsart from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kBestellung)) as iPayment2
,(SELECT TOP 1 zah.cName from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kBestellung)) as Payment2
,'' as auliso
from tRechnung as inv (NOLOCK)
join tBestellung as au (NOLOCK) on au.kBestellung = inv.tBestellung_kBestellung+0
left join tlieferadresse as al (NOLOCK) on (al.kLieferAdresse = au.kLieferAdresse)
left join trechnungsadresse as ar (NOLOCK) on (ar.kRechnungsAdresse = au.kRechnungsAdresse)
left join tBestellungEckDaten as bed (NOLOCK) on (bed.kBestellung = au.kBestellung)
left join tkunde as k (NOLOCK) on k.kKunde = au.tKunde_kKunde+0
left join tAdresse as ka (NOLOCK) on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)
left join tZahlungsart as za (NOLOCK) on (za.kZahlungsart = au.kZahlungsArt)
left join tPlattform as pf (NOLOCK) on (pf.nPlattform = au.nPlatform)
where (inv.dErstellt >= :orderfromdate)
and (inv.dErstellt < :ordertodate)

order by inv.dErstellt)";

// Counts the older generation's invoices in the period as anzahl. The inner join on tBestellung
// drops an invoice without an order, as kOldInvoiceDocument does, so both statements agree on that
// case; the address joins are left joins and drop nothing. This generation has no draft filter,
// and the empty line before the closing parenthesis is the company filter slot of a client without
// one. The +0 turns the join column into an expression: the compared values stay the same, but SQL
// Server cannot seek an index on inv.tBestellung_kBestellung for this join.
inline const char* kOldInvoiceCount = R"(select
count(*) as anzahl
from tRechnung as inv (NOLOCK)
join tBestellung as au (NOLOCK) on au.kBestellung = inv.tBestellung_kBestellung+0
left join tlieferadresse as al (NOLOCK) on (al.kLieferAdresse = au.kLieferAdresse)
left join trechnungsadresse as ar (NOLOCK) on (ar.kRechnungsAdresse = au.kRechnungsAdresse)
where (inv.dErstellt >= :orderfromdate)
and (inv.dErstellt < :ordertodate)
)";

// Reads the older generation's credit notes: every tGutschrift row created in the period, with no
// filter on its number, unlike the newer statement. All joins are left joins, so each credit note
// yields at least one row even without an invoice. The order is found through the invoice's
// tBestellung_kBestellung, and the delivery address through that order's kLieferAdresse, so with
// no invoice both come out null. The billing address comes from the credit note's own
// kRechnungsAdresse. Payment comes from the order's kZahlungsArt, and iPayment2 and Payment2 come
// from a TOP 1 tZahlung row of the order; this statement has no iPayment3 column.
inline const char* kOldCreditNoteDocument = R"(select
gu.kGutschrift as PosID, gu.cWaehrung as Cur, gu.fFaktor, 
gu.kFirma, gu.kGutschrift as BillID, gu.cGutschriftNr as cVoucherNo, gu.dErstellt as BillDate,
inv.cRechnungsNr as cBillNo, inv.dErstellt as Bill2Date
,au.tVersandArt_kVersandArt as kVersandArt, au.dLieferdatum, au.dVersandt, 0 as PaidAt
,au.cInetBestellNr, au.cBestellNr as cOrderNo, au.nUStFrei
, '' as Versandart
, au.dErstellt as OrderDate
,'' as cBezahlt
,gu.cErloeskonto as OrderLedger
,au.cUstId as SVatID, au.cVersandlandISO
,0 as Gutschein
,au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor
,gu.kPlattform as nPlatform, pf.cID as Platform
,k.nDebitorennr as debino 
,ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as cuvorname, ka.cName as cuname
,ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel as cutel, ka.cFax as cufax
,'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat
,k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay,
al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as alvorname, al.cName as alname
,al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as altel, al.cFax as alfax
,al.cZusatz as alzh, al.cISO as aliso
,(select liadr.cUSTID from tAdresse as liadr (NOLOCK) where (liadr.kAdresse = au.tAdresse_kAdresse)) as alvat
,ar.cKundenNr as custno
,ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as arvorname, ar.cName as arname,
ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as artel, ar.cFax as arfax,
ar.cZHaenden as arzh,
ar.cISO as ariso
, ka.cUSTID as arvat
,au.kZahlungsArt as iPayment, za.cName as Payment
,gu.fPreis as gValue
,BelegTyp = 170
,null as dVersandt2
,bed.fWert as gValue, bed.fWert - bed.fWertNetto as gTaxValue
,(SELECT TOP 1 zah.kZahlungsart from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kBestellung)) as iPayment2
,(SELECT TOP 1 zah.cName from tZahlung as zah (NOLOCK) where (zah.kBestellung = au.kBestellung)) as Payment2
,''as auliso
,Cost1 = ''
,Cost2 = ''
,Deposit = '0'
from tGutschrift as gu (NOLOCK)
left join tkunde as k (NOLOCK) on (k.kKunde = gu.kKunde)
left join tAdresse as ka (NOLOCK) on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)
left join tRechnung as inv (NOLOCK) on inv.kRechnung = gu.kRechnung
left join tBestellung as au (NOLOCK) on au.kBestellung = inv.tBestellung_kBestellung
left join trechnungsadresse as ar (NOLOCK) on ar.kRechnungsAdresse = gu.kRechnungsAdresse
left join tlieferadresse as al (NOLOCK) on (al.kLieferAdresse = au.kLieferAdresse+0)
left join tZahlungsart as za (NOLOCK) on za.kZahlungsart = au.kZahlungsArt
left join tPlattform as pf (NOLOCK) on (gu.kPlattform = pf.nPlattform)
left join tBestellungEckDaten as bed (NOLOCK) on (bed.kBestellung = au.kBestellung)
where (gu.dErstellt >= :orderfromdate)
and (gu.dErstellt < :ordertodate)

order by gu.dErstellt)";
