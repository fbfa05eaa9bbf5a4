// The OSS return file, the Austrian file and the corrections of earlier quarters.
#include "oss/OSS.h"
#include "oss/OSSDatabase.h"
#include "erp/issues/ExportCoverage.h"
#include "erp/store/OrderTables.h"

#include "base/Log.h"
#include "base/Progress.h"
#include "base/SortAndText.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "base/FileFunctions.h"
#include "base/FileSetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace {

// Caption shared by every message box this code shows, so that the user sees all OSS prompts and
// errors under one title.
const QString kCaption = QStringLiteral("OSS");

// Amounts are carried as whole cents and only turned into text here, so sums stay exact; 1999
// cents are passed on as 19.99 with two decimals.
QString Dot(qint64 cents)
{
    return FormatFloatDot(double(cents) / 100.0, 2);
}

} // namespace

// Maps a few country codes to the codes written into the return; the ML to NL step is taken only
// when the setting asks for it, otherwise ML passes through unchanged like every code not listed.
QString TOSS::ReturnCountry(const QString& iso) const
{
    if (iso == QLatin1String("GR"))
        return QStringLiteral("EL");
    if (iso == QLatin1String("SL"))
        return QStringLiteral("SI");
    if (iso == QLatin1String("IR"))
        return QStringLiteral("IE");
    if (iso == QLatin1String("ML") && Settings.ConvertMLtoNL)
        return QStringLiteral("NL");
    return iso;
}

// Builds one row per group of TAOSS that the return can declare, deciding for each whether it is
// written; rows that are kept but not written still come back, so callers can list them or skip
// them by Written.
QVector<TOSSFiledRow> TOSS::FiledRows(QStringList* refused, QStringList* withoutVatId) const
{
    QVector<TOSSFiledRow> rows;
    for (int i = 0; i < TAOSS->RecordCount(); ++i) {
        const TMemRecord r = TAOSS->RecordAt(i);
        const double tax = r.AsFloat(QStringLiteral("TAX"));
        // A rate that rounds to zero cents is dropped, e.g. 0.004 gives llround(0.4) = 0; groups
        // marked ERROR belong to UnfiledGroups and are never filed here.
        if (std::llround(tax * 100.0) == 0 || r.AsString(QStringLiteral("VATTYP")) == QLatin1String("ERROR"))
            continue;
        TOSSFiledRow row;
        row.Source = r.AsString(QStringLiteral("ISOSOURCE"));
        row.Country = r.AsString(QStringLiteral("ISO"));
        // With ISOSource set the report shows the ISOOUT field; otherwise it shows the destination
        // country.
        row.Shown = ISOSource ? r.AsString(QStringLiteral("ISOOUT")) : row.Country;
        row.VatType = r.AsString(QStringLiteral("VATTYP"));
        row.VatId = r.AsString(QStringLiteral("VATID"));
        row.StKey = r.AsString(QStringLiteral("STKEY"));
        row.Tax = tax;
        const qint64 gross = Cents(r, QStringLiteral("GROSS"));
        row.TaxCents = Cents(r, QStringLiteral("VALUETAXC"));
        // Net is derived rather than read: a gross of 11900 cents with 1900 cents tax gives 10000
        // cents net.
        row.NetCents = gross - row.TaxCents;
        // Sales from DE become record 3 and all other sources record 5; a row with an empty source
        // also becomes record 5.
        row.Record = row.Source == QLatin1String("DE") ? 3 : 5;
        // Record 3 is written for any non-zero gross, including negatives, while record 5 needs a
        // positive gross; a record 5 gross of -500 cents is not written and goes to refused.
        row.Written = row.Record == 3 ? gross != 0 : gross > 0;
        if (row.Record == 5 && gross < 0 && refused)
            refused->append(QStringLiteral("%1->%2 %3 % Brutto:%4")
                                .arg(row.Source, row.Country, FormatFloatDot(tax, 2), Dot(gross)));
        // A sale from a country where the company has no VAT id of its own
        // cannot be declared under it (nor under another company's).
        if (row.Record == 5 && row.Written && !row.Source.isEmpty() && row.VatId.trimmed().isEmpty()) {
            // The row is kept but not written, so the return, the report rows and the totals all
            // leave it out in the same way.
            row.Written = false;
            if (withoutVatId)
                withoutVatId->append(QStringLiteral("%1->%2 %3 % Brutto:%4")
                                         .arg(row.Source, row.Country, FormatFloatDot(tax, 2), Dot(gross)));
        }
        rows << row;
    }
    return rows;
}

// Collects the ERROR groups of both the current-quarter table and the voucher table, so the user
// and the report can see what the return leaves out.
QVector<TOSSUnfiledGroup> TOSS::UnfiledGroups() const
{
    QVector<TOSSUnfiledGroup> groups;
    for (const TMemTable* t : {TAOSS, TAOSSVoucher})
        for (int i = 0; i < t->RecordCount(); ++i) {
            const TMemRecord r = t->RecordAt(i);
            if (r.AsString(QStringLiteral("VATTYP")) != QLatin1String("ERROR"))
                continue;
            TOSSUnfiledGroup g;
            const QString source = r.AsString(QStringLiteral("ISOSOURCE"));
            const QString country = r.AsString(QStringLiteral("ISO"));
            // A group with a source is shown as source and destination joined by an arrow, e.g.
            // AT->FR; without a source only the destination appears.
            g.Shown = source.isEmpty() ? country : source + QStringLiteral("->") + country;
            g.Tax = r.AsFloat(QStringLiteral("TAX"));
            g.StKey = r.AsString(QStringLiteral("STKEY"));
            // Only voucher rows carry a quarter and a year of their own; groups from TAOSS leave
            // both at their defaults.
            if (t == TAOSSVoucher) {
                g.Quarter = r.AsInteger(QStringLiteral("Q"));
                g.Year = r.AsInteger(QStringLiteral("YEAR"));
            }
            g.GrossCents = Cents(r, QStringLiteral("GROSS"));
            // The documents of a group are looked up by its ISOTAX key, so an unknown key gives an
            // empty list.
            g.Documents = m_errorDocuments.value(r.AsString(QStringLiteral("ISOTAX")));
            groups << g;
        }
    return groups;
}

// The companies are copied and sorted, so callers that take the first one or print the list get
// the same order on every call.
QList<qint32> TOSS::RunCompanies() const
{
    QList<qint32> companies(m_runCompanies.begin(), m_runCompanies.end());
    std::sort(companies.begin(), companies.end());
    return companies;
}

QList<qint32> TOSS::ReturnCompanies() const
{
    QList<qint32> companies = RunCompanies();
    // When the run saw no company, a positive company filter stands in for it; with neither, the
    // list stays empty.
    if (companies.isEmpty() && FilteredCompany() > 0)
        companies << FilteredCompany();
    return companies;
}

QString TOSS::CompanyVatId(const QString& iso, qint32 companyId)
{
    return GetOwnVatId(iso, QString::number(companyId));
}

QVector<TOSSTaxablePerson> TOSS::TaxablePersons()
{
    // The home country falls back to DE when no country table is loaded or it names no own
    // country.
    const QString home = Countries && !Countries->OwnISO.isEmpty() ? Countries->OwnISO : QStringLiteral("DE");
    QVector<TOSSTaxablePerson> persons;
    for (const qint32 company : RunCompanies())
        persons.append({company, CompanyName(company), CompanyVatId(home, company).trimmed()});
    return persons;
}

bool TOSS::MixesTaxablePersons()
{
    // One return per own VAT id: companies that share one are one taxable
    // person; a company without a number of its own is one by itself.
    QSet<QString> identities;
    for (const TOSSTaxablePerson& p : TaxablePersons())
        identities.insert(p.VatId.isEmpty() ? QStringLiteral("#%1").arg(p.CompanyId) : p.VatId.toUpper());
    return identities.size() > 1;
}

QString TOSS::MixedTaxablePersonsText()
{
    const QString home = Countries && !Countries->OwnISO.isEmpty() ? Countries->OwnISO : QStringLiteral("DE");
    QStringList lines;
    QStringList numbers;
    for (const TOSSTaxablePerson& p : TaxablePersons()) {
        QString line = QStringLiteral("Firma %1").arg(p.CompanyId);
        if (!p.Name.isEmpty())
            line += QLatin1Char(' ') + p.Name;
        // A company without a number is named together with the home country in which it lacks
        // one.
        line += QStringLiteral(": ") + (p.VatId.isEmpty() ? QStringLiteral("keine USt-IdNr. in ") + home : p.VatId);
        lines << QStringLiteral("    ") + line;
        numbers << QString::number(p.CompanyId);
    }
    // Ends by listing the company numbers so the user can set up one client per company.
    return QStringLiteral("Die OSS-Umsätze Q%1/%2 gehören zu mehreren Unternehmen mit eigener USt-IdNr. in %3:\n")
               .arg(Quarter)
               .arg(Year)
               .arg(home)
           + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n\nEine OSS-Meldung wird je USt-IdNr. abgegeben: aus diesen Belegen werden keine "
                            "Meldung, keine AT-Datei und kein Bericht erstellt.\n"
                            "Bitte richten Sie für jedes Unternehmen einen eigenen Mandanten ein, dessen Firmenfilter "
                            "nur diese Firma enthält (Firmennummer %1; in den ERP-Einstellungen ohne \"Belege aller "
                            "Firmen auslesen\"), und erstellen Sie die Meldung in jedem dieser Mandanten.")
                 .arg(numbers.join(QStringLiteral(", ")));
}

// Returns true when all companies form one taxable person; otherwise it logs the text on a single
// line and shows it as an error.
bool TOSS::CheckOneTaxablePerson()
{
    if (!MixesTaxablePersons())
        return true;
    const QString text = MixedTaxablePersonsText();
    // Newlines are replaced in the log copy only; the dialog keeps the line breaks.
    WriteLog(QStringLiteral("OSS: keine Datei erzeugt: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    Messages.Show(kCaption, text, TMsgDlgType::Error);
    return false;
}

// The checks run in a fixed order and stop at the first one that fails: one taxable person, then
// missing rates, then the ERROR groups, which need the user's agreement.
bool TOSS::CheckBeforeFiles()
{
    if (!CheckOneTaxablePerson())
        return false;
    if (!CheckMissingRates(kCaption))
        return false;
    // A group with a rate that does not fit its country cannot be declared:
    // the return goes without it only when the user has seen it and agrees.
    const QVector<TOSSUnfiledGroup> groups = UnfiledGroups();
    // Once the user has agreed, later calls on the same object pass without asking again, so a
    // second file of the same run does not repeat the question.
    if (groups.isEmpty() || m_unfiledConfirmed)
        return true;
    QStringList lines;
    QStringList logLines;
    for (const TOSSUnfiledGroup& g : groups) {
        lines << g.Text() + QStringLiteral(":\n    ") + g.Documents.join(QStringLiteral(", "));
        logLines << g.Text() + QStringLiteral(" Belege: ") + g.Documents.join(QStringLiteral(", "));
    }
    // The period label is used only to prefix the log lines written after the user agrees.
    const QString period = QStringLiteral("OSS-Meldung-%1-Q%2").arg(Year).arg(Quarter);
    const QString question =
        QStringLiteral("Diese Länder und Steuersätze passen nicht zu den Steuersätzen des Landes und können nicht "
                       "gemeldet werden:\n")
        + lines.join('\n')
        + QStringLiteral("\n\nSollen die Meldung, die AT-Datei und der Bericht ohne diese Belege erstellt werden?\n"
                         "Die Belege werden im Protokoll und auf der letzten Seite des Berichts als nicht gemeldet "
                         "aufgeführt.");
    if (!Messages.Ask(kCaption, question)) {
        WriteLog(QStringLiteral("OSS: fehlerhafte Steuersätze, keine Datei erzeugt: ") + logLines.join(QStringLiteral("; ")));
        return false;
    }
    // Each group that is left out is logged separately, with its documents, under the period
    // label.
    m_unfiledConfirmed = true;
    for (const QString& line : logLines)
        WriteLog(period + QStringLiteral(": nicht gemeldet (Steuersatz passt nicht zum Land): ") + line);
    return true;
}

// Asks only when the file already exists; a missing file needs no question and lets the caller go
// on.
bool TOSS::PrepareFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return true;
    // "Ja" lets the new file replace it once it is complete; until then, and
    // when it cannot be written, the file stays as it is.
    const QFileInfo info(fileName);
    // A "no" makes the caller stop before anything is written.
    return Messages.Ask(kCaption, QStringLiteral("Die Datei\n%1\n%2\nexistiert bereits!\n\nSoll diese gelöscht werden?")
                                      .arg(QDir::toNativeSeparators(info.absolutePath()), info.fileName()));
}

// Takes a predicate that tells, for a document key, whether the written file contains that
// document; without a store nothing is checked.
void TOSS::HintErrorDocuments(const std::function<bool(const QString& key)>& inFile)
{
    if (!Store)
        return;
    // Documents of the read that are not in the sums are left out by the rules, not lost: only errors are named.
    TExportCoverage coverage;
    // Only the error documents are carried over from the computed coverage into a default object,
    // whose lines are then both logged and shown as hints.
    coverage.ErrorDocuments = ExportCoverage(Store->Database(), inFile).ErrorDocuments;
    for (const QString& line : coverage.Lines()) {
        WriteLog(QStringLiteral("OSS: ") + line);
        Hint(line, false);
    }
}

// The message names the file the writer failed on and its cause; any addition is logged on one
// line as well as shown.
void TOSS::ShowFileError(const TFileSetWriter& files, const QString& addition)
{
    const QString name = files.ErrorFileName();
    QString text = QStringLiteral("Die Datei\n%1\nkonnte nicht geschrieben werden:\n%2")
                       .arg(QDir::toNativeSeparators(name), files.ErrorCause());
    // The note that the old file is unchanged is added only when such a file exists under that
    // name.
    if (!name.isEmpty() && QFileInfo::exists(name))
        text += QStringLiteral("\nDie vorhandene Datei ist unverändert.");
    if (!addition.isEmpty()) {
        text += QLatin1Char('\n') + addition;
        WriteLog(QStringLiteral("OSS: ") + name + QStringLiteral(": ") + QString(addition).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    Messages.Show(kCaption, text, TMsgDlgType::Error);
}

// Writes the prepared set of files and, when asked and the run is not yet archived, puts the run
// into the archive so that both succeed or neither does.
bool TOSS::CommitFiles(TFileSetWriter& files, bool archive)
{
    // Without archiving, or when the run is already archived, committing the files is all that is
    // left to do.
    if (!archive || Archive.RunArchived()) {
        if (files.Commit())
            return true;
        ShowFileError(files);
        return false;
    }
    // The archive entry goes first, in a transaction of its own: a run that
    // cannot be archived writes no file. The files follow; when they fail,
    // the entry is taken back out, so that archive and folder agree whichever
    // step fails. (Filed without an entry, the quarter would be unknown to the
    // corrections of later quarters.)
    // The files are forced to the disk with the set's journal before the
    // entry is made: a program killed between the entry and the files' renames
    // finds, at the next start, a journal that the archive decides.
    if (!files.Prepare(TOSSArchive::kArchiveCheckKind, TOSSArchive::ArchiveCheckArgument(Archive.ArchiveFile(), Archive.RunGuid))) {
        ShowFileError(files, QStringLiteral("Der Lauf wurde nicht archiviert."));
        return false;
    }
    TOSSArchive::TArchivedRun run;
    // Failed stops everything; Archived means this call made the entry; any other step means
    // nothing new has to be taken back.
    const TOSSArchive::TArchiveStep step = Archive.CopyRunToArchive(run);
    if (step == TOSSArchive::TArchiveStep::Failed) {
        // The prepared files are thrown away, so the folder stays as it was before the call.
        files.Discard();
        QStringList names;
        for (const QString& name : files.FileNames())
            names << QDir::toNativeSeparators(name);
        WriteLog(QStringLiteral("OSS: nicht geschrieben, weil der Lauf nicht archiviert werden konnte: ")
                 + names.join(QStringLiteral(", ")));
        Messages.Show(kCaption,
                      QStringLiteral("Die Datei\n%1\nwurde nicht geschrieben, weil der Lauf nicht archiviert werden "
                                     "konnte.")
                          .arg(names.join(QLatin1Char('\n'))),
                      TMsgDlgType::Error);
        return false;
    }
    // Commit fails after the archive step: only an entry made by this call is removed again.
    if (!files.Commit()) {
        QString addition;
        if (step == TOSSArchive::TArchiveStep::Archived) {
            QString error;
            if (Archive.RemoveArchivedRun(run, &error)) {
                addition = QStringLiteral("Der Lauf wurde nicht archiviert.");
            } else {
                // The entry stays: the run counts as archived, and the file can
                // be written again from the tables without a second entry.
                Archive.RunTakenOver();
                addition = QStringLiteral("Der Lauf ist im OSS-Archiv eingetragen; der Eintrag konnte nicht "
                                          "zurückgenommen werden:\n%1\nBitte erstellen Sie die Datei erneut, sobald "
                                          "der Fehler behoben ist.")
                               .arg(error);
            }
        }
        ShowFileError(files, addition);
        return false;
    }
    // After success the run counts as taken over, so later files of the same run do not archive it
    // again.
    Archive.RunTakenOver();
    return true;
}

// Writes one file through a file set, so that it replaces an existing file only on commit, with or
// without archiving.
bool TOSS::WriteTextFile(const QString& fileName, const QByteArray& bytes, bool archive)
{
    TFileSetWriter files;
    // A null device means the file could not be opened; the writer then holds the reason shown to
    // the user.
    QIODevice* out = files.Open(fileName);
    if (!out) {
        ShowFileError(files);
        return false;
    }
    // A failed write is kept by the writer: the commit then fails with its reason.
    out->write(bytes);
    return CommitFiles(files, archive);
}

// Writes the OSS return CSV named <year>_<quarterText>.CSV in the export folder, then hints error
// documents and shows the report; returns an empty string on any stop.
QString TOSS::CreateOSSReportFile(int year, const QString& quarterText)
{
    const QString fileName = IncludeFolder(ExportFolder()) + QString::number(year) + QLatin1Char('_') + quarterText
                             + QStringLiteral(".CSV");
    // Checks run before the overwrite question, so the user is not asked about a file that would
    // not be written anyway.
    if (!CheckBeforeFiles() || !PrepareFile(fileName))
        return QString();

    QStringList countries;
    QStringList records;
    // Maps a country code for the return and adds it to the country list once, keeping the mapped
    // code for the record.
    const auto collect = [&](const QString& iso) {
        const QString c = ReturnCountry(iso);
        if (!countries.contains(c))
            countries << c;
        return c;
    };
    QStringList refused;
    QStringList withoutVatId;
    const QVector<TOSSFiledRow> rows = FiledRows(&refused, &withoutVatId);
    // Record 3 rows add their country even when they are not written, so a country with zero gross
    // still gets a country line.
    for (const TOSSFiledRow& r : rows)
        if (r.Record == 3) {
            const QString c = collect(r.Country);
            if (r.Written)
                records << QStringLiteral("3,") + c + QLatin1Char(',') + r.VatType + QLatin1Char(',')
                               + FormatFloatDot(r.Tax, 2) + QLatin1Char(',') + Dot(r.NetCents) + QLatin1Char(',')
                               + Dot(r.TaxCents);
        }
    // Record 5 rows come after all record 3 rows, and only written ones add a country.
    for (const TOSSFiledRow& r : rows)
        if (r.Record == 5 && r.Written) {
            const QString c = collect(r.Country);
            records << QStringLiteral("5,") + c + QStringLiteral(",1,") + r.Source + QLatin1Char(',') + r.VatId
                           + QStringLiteral(",,") + r.VatType + QLatin1Char(',') + FormatFloatDot(r.Tax, 2)
                           + QLatin1Char(',') + Dot(r.NetCents) + QLatin1Char(',') + Dot(r.TaxCents);
        }
    // Negative record 5 sales are each logged and shown together in one warning; the file is still
    // written without them.
    if (!refused.isEmpty()) {
        for (const QString& line : refused)
            WriteLog(QStringLiteral("OSS-Meldung-%1-%2: negativer Betrag wird nicht gemeldet: ").arg(year).arg(quarterText)
                     + line);
        Messages.Show(kCaption,
                      QStringLiteral("Diese Umsätze aus anderen Ländern sind negativ und werden nicht gemeldet:\n")
                          + refused.join('\n'),
                      TMsgDlgType::Warning);
    }
    if (!withoutVatId.isEmpty()) {
        for (const QString& line : withoutVatId)
            WriteLog(QStringLiteral("OSS-Meldung-%1-%2: keine eigene USt-IdNr. im Abgangsland, nicht gemeldet: ")
                         .arg(year)
                         .arg(quarterText)
                     + line);
        Messages.Show(kCaption,
                      QStringLiteral("Für diese Umsätze aus anderen Ländern hat die Firma keine eigene USt-IdNr. im "
                                     "Abgangsland; sie werden nicht gemeldet:\n")
                          + withoutVatId.join('\n'),
                      TMsgDlgType::Warning);
    }
    // Corrections are added only when there are any and the user confirms them through
    // PrepareCorrections.
    if (PrepareCorrections()) {
        for (int i = 0; i < TACorrections->RecordCount(); ++i) {
            const TMemRecord r = TACorrections->RecordAt(i);
            const qint64 dif = Cents2(r.AsFloat(QStringLiteral("VALUEDIF")));
            // A remark marks a correction that cannot be filed (no earlier run, or a positive
            // difference); it is logged and skipped.
            if (!r.AsString(QStringLiteral("REMARK")).isEmpty()) {
                WriteLog(QStringLiteral("OSS-Meldung-%1-%2 / %3 Betrag:%4 kann nicht gemeldet werden, weil keine "
                                        "Vormeldung vorliegt")
                             .arg(r.AsInteger(QStringLiteral("YEAR")))
                             .arg(r.AsInteger(QStringLiteral("Q")))
                             .arg(r.AsString(QStringLiteral("ISO")), OSSFormatComma(double(dif) / 100.0, 2)));
                continue;
            }
            // A correction that sums to zero cents needs no record 6.
            if (dif == 0)
                continue;
            const QString c = collect(r.AsString(QStringLiteral("ISO")));
            // Record 6 carries country, year, quarter, the old value and the new value in dot
            // format.
            records << QStringLiteral("6,") + c + QLatin1Char(',') + QString::number(r.AsInteger(QStringLiteral("YEAR")))
                           + QLatin1Char(',') + QString::number(r.AsInteger(QStringLiteral("Q"))) + QLatin1Char(',')
                           + Dot(Cents2(r.AsFloat(QStringLiteral("VALUEOLD")))) + QLatin1Char(',')
                           + Dot(Cents2(r.AsFloat(QStringLiteral("VALUENEW"))));
        }
    }
    // Only the country lines are sorted; the records keep their order of records 3, then 5, then
    // 6.
    countries.sort();
    // Every line ends in CR LF; country codes are written as Latin-1 and the records as UTF-8.
    QByteArray bytes("#v1.1\r\n");
    for (const QString& c : countries)
        bytes += "1," + c.toLatin1() + "\r\n";
    for (const QString& r : records)
        bytes += r.toUtf8() + "\r\n";
    // The return is archived with the file (the report preview after it finds the run archived).
    if (!WriteTextFile(fileName, bytes, true))
        return QString();
    // Documents count as in the file when the bill lists mark them reported.
    HintErrorDocuments([this](const QString& key) { return BillLists.IsReported(key); });
    QString pdf;
    // Called with preview set and no PDF, so it shows the report or prints it; the return file is
    // already written at this point.
    CreatePdfReport(pdf, QString(), QString::number(year), quarterText, true, false);
    return fileName;
}

// Writes the Austrian XML file for the quarter from the stored documents; an incomplete read
// writes nothing.
QString TOSS::CreateAustrianReportFile(int year, const QString& quarterText, IProgress* progress)
{
    const QString fileName = IncludeFolder(ExportFolder()) + QString::number(year) + QLatin1Char('_') + quarterText
                             + QStringLiteral("_AT.TXT");
    if (!CheckBeforeFiles())
        return QString();
    // The declaration is the company's of the read: under its own number in
    // Austria (none when it has none there), never under another company's.
    const QList<qint32> companies = ReturnCompanies();
    // Without any company of the run the VAT id is looked up under company 0; otherwise the first
    // company in sorted order is used.
    const QString ownId = companies.isEmpty() ? GetOwnVatId(QStringLiteral("AT"), QStringLiteral("0"))
                                              : CompanyVatId(QStringLiteral("AT"), companies.first());
    // The VAT id is looked up before the overwrite question, so a "no" at the question only stops
    // the write.
    if (!PrepareFile(fileName))
        return QString();
    QString text;
    QTextStream out(&text);
    out << "<Erklaerungen>\r\n";
    out << "  <Identifikation>\r\n";
    out << "    <uidIossid>" << ownId << "</uidIossid>\r\n";
    // The period is padded to two digits, so quarter 3 is written as 03.
    out << "    <period>" << QStringLiteral("%1").arg(Quarter, 2, 10, QLatin1Char('0')) << "</period>\r\n";
    out << "    <year>" << Year << "</year>\r\n";
    out << "  </Identifikation>\r\n";
    QSet<QString> reported;
    // Without a store or a country table the file holds only the identification block.
    if (Store && Countries) {
        const TEUCheck euCheck(*Countries);
        const QString home = Countries->OwnISO;
        if (progress) {
            // The progress range is set to the document count because the callback steps once for
            // each stored document.
            progress->SetMax(GetDocumentCount());
            progress->SetPosition(0);
        }
        QString unreadable;
        const bool allRead = ForEachStoredDocument([&](const TOSSDocument& stored, const QString&, const QDate&, qint64, bool hasVatId) {
            if (progress)
                progress->Step();
            const auto eu = [&](const QString& iso) {
                return euCheck.IsEUMember(iso, QDateTime(stored.Date, QTime(0, 0)));
            };
            // Domestic shipments and documents with a customer VAT id are not declared.
            if (stored.ShipTo == stored.ShipFrom || hasVatId)
                return;
            // A document is kept when it goes to the home country from an EU member or between two
            // EU members, membership being judged on the document's date.
            if (!((stored.ShipTo == home && eu(stored.ShipFrom)) || (eu(stored.ShipTo) && eu(stored.ShipFrom))))
                return;
            TOSSDocument doc = stored;
            // The ERP keys collected here tell HintErrorDocuments which documents the file
            // contains.
            reported.insert(stored.ErpKey);
            // The second number becomes the document number in this file, and the second number
            // itself is cleared.
            doc.DocNo = stored.SecondNo;
            doc.SecondNo.clear();
            // Each document is declared under its own company's VAT id in the ship-from country,
            // not under the file's identification id.
            doc.OwnVatId = CompanyVatId(stored.ShipFrom, stored.CompanyId);
            AddDocument(TOSSMode::Austrian, nullptr, doc, &out);
        }, &unreadable);
        // A file with part of the documents would be filed as the whole quarter.
        if (!allRead) {
            Messages.Show(kCaption,
                          QStringLiteral("Die gelesenen Belege konnten nicht vollständig gelesen werden:\n%1\n"
                                         "Die Datei wurde nicht erstellt.")
                              .arg(unreadable),
                          TMsgDlgType::Error);
            return QString();
        }
    }
    // The closing tag is written and the stream flushed before the text is encoded, so the buffer
    // is complete.
    out << "</Erklaerungen>\r\n";
    out.flush();
    // Archived with the file, as the report preview after it would (not with "-DEBUGFULL").
    if (!WriteTextFile(fileName, text.toUtf8(), Settings.ArchiveRuns))
        return QString();
    HintErrorDocuments([&reported](const QString& key) { return reported.contains(key); });
    QString pdf;
    CreatePdfReport(pdf, QString(), QString::number(year), quarterText, true, false);
    return fileName;
}

// ---------------------------------------------------------------------------
// Corrections of earlier quarters

qint64 Cents2(double value)
{
    // Rounds a currency amount to whole cents, e.g. 19.99 gives 1999, so sums of many amounts
    // build up no fractions.
    return qint64(std::llround(value * 100.0));
}

// Fills TACorrections with one row per country and earlier quarter from the voucher table, adds
// what the archive knows of those quarters, and returns true only for rows the user confirms.
bool TOSS::PrepareCorrections()
{
    if (!TACorrections) {
        // The table is created once and reused; each call empties it first, so rows never carry
        // over between calls.
        TACorrections = new TMemTable(QStringLiteral("TACorrections"));
        TACorrections->AddField(QStringLiteral("ISO"), TFieldType::String, 3);
        TACorrections->AddField(QStringLiteral("VALUEOLD"), TFieldType::Float);
        TACorrections->AddField(QStringLiteral("VALUEOLDDIF"), TFieldType::Float);
        TACorrections->AddField(QStringLiteral("VALUEDIF"), TFieldType::Float);
        TACorrections->AddField(QStringLiteral("VALUENEW"), TFieldType::Float);
        TACorrections->AddField(QStringLiteral("CUR"), TFieldType::String, 3);
        TACorrections->AddField(QStringLiteral("Q"), TFieldType::Integer);
        TACorrections->AddField(QStringLiteral("YEAR"), TFieldType::Integer);
        TACorrections->AddField(QStringLiteral("REMARK"), TFieldType::String, 100);
        TACorrections->CreateTable();
    }
    TMemTable& c = *TACorrections;
    c.EmptyTable();
    c.Open();
    // With VALUEOLD 100.00, VALUEDIF -30.00 and VALUEOLDDIF -10.00 the new value is 10000 - 3000 -
    // 1000 = 6000 cents, i.e. 60.00.
    const auto post = [&c] {
        // VALUENEW follows the other three on every post, in cents.
        const qint64 n = Cents2(c.Value(QStringLiteral("VALUEOLD")).toDouble())
                         + Cents2(c.Value(QStringLiteral("VALUEDIF")).toDouble())
                         + Cents2(c.Value(QStringLiteral("VALUEOLDDIF")).toDouble());
        c.SetValue(QStringLiteral("VALUENEW"), double(n) / 100.0);
        c.Post();
    };
    for (int i = 0; i < TAOSSVoucher->RecordCount(); ++i) {
        const TMemRecord v = TAOSSVoucher->RecordAt(i);
        // Groups with a faulty rate are not filed (CheckBeforeFiles), nor corrected.
        if (v.AsString(QStringLiteral("VATTYP")) == QLatin1String("ERROR"))
            continue;
        const QString iso = v.AsString(QStringLiteral("ISO"));
        const int q = v.AsInteger(QStringLiteral("Q"));
        const int year = v.AsInteger(QStringLiteral("YEAR"));
        const qint64 tax = Cents(v, QStringLiteral("VALUETAX"));
        // Vouchers of the same country, quarter and year are merged into one row.
        if (c.Locate(QStringLiteral("ISO;Q;YEAR"), {iso, q, year})) {
            // A zero voucher leaves an existing row as it is.
            if (tax == 0)
                continue;
            const qint64 sum = Cents2(c.Value(QStringLiteral("VALUEDIF")).toDouble()) + tax;
            c.Edit();
            c.SetValue(QStringLiteral("VALUEDIF"), double(sum) / 100.0);
            post();
            // A row whose differences cancel out is removed after posting; -12.50 followed by
            // +12.50 leaves no row.
            if (sum == 0)
                c.Delete();
        } else {
            // The first voucher of a group creates the row whatever its amount, zero included.
            c.Append();
            c.SetValue(QStringLiteral("ISO"), iso);
            c.SetValue(QStringLiteral("VALUEDIF"), double(tax) / 100.0);
            c.SetValue(QStringLiteral("Q"), q);
            c.SetValue(QStringLiteral("YEAR"), year);
            post();
        }
    }
    // The second pass needs all merged rows; SetRecNo counts from one, hence i + 1.
    for (int i = 0; i < c.RecordCount(); ++i) {
        c.SetRecNo(i + 1);
        qint64 reported = 0, earlier = 0;
        QString remark;
        ComputeCorrections(c.Value(QStringLiteral("ISO")).toString(), c.Value(QStringLiteral("Q")).toInt(),
                           c.Value(QStringLiteral("YEAR")).toInt(), reported, earlier, remark);
        c.Edit();
        c.SetValue(QStringLiteral("VALUEOLD"), double(reported) / 100.0);
        c.SetValue(QStringLiteral("VALUEOLDDIF"), double(earlier) / 100.0);
        c.SetValue(QStringLiteral("REMARK"), remark);
        // A positive difference gets a remark, which makes the return file skip it.
        if (Cents2(c.Value(QStringLiteral("VALUEDIF")).toDouble()) > 0)
            c.SetValue(QStringLiteral("REMARK"), QStringLiteral("Korrekturen > 0 können nicht verarbeitete werden"));
        post();
    }
    // The cursor is set back to the first row for the confirmation that follows.
    c.First();
    if (c.RecordCount() == 0)
        return false;
    // Without a confirmation callback no correction is ever filed.
    return ConfirmCorrections && ConfirmCorrections(c);
}

// Gives, in cents, the tax filed in the latest run for the country and quarter, and the
// corrections of that quarter filed in later runs; the remark says why no earlier return can be
// found.
void TOSS::ComputeCorrections(const QString& country, int quarter, int year, qint64& reported, qint64& earlier,
                              QString& remark)
{
    reported = 0;
    earlier = 0;
    remark.clear();
    const QString file = Archive.ArchiveFile();
    // A missing archive or one that fails to open leaves both sums at zero and no remark.
    if (!QFileInfo::exists(file))
        return;
    TOSSDatabase archive(file, QStringLiteral("oss_corrections"));
    if (!archive.Open())
        return;
    QSqlQuery q(archive.Db());
    // The highest ID is taken as the latest run of this client for that year and quarter.
    q.prepare(QStringLiteral("select max(ID) as _export from \"OSSEXPORT\"\nWhere (\"CLIENT\" = :CLIENT)\n"
                             "and (\"YEAR\" = :YEAR)\nand (\"QUARTER\" = :QUARTER)"));
    q.bindValue(QStringLiteral(":CLIENT"), Settings.ClientNo);
    q.bindValue(QStringLiteral(":YEAR"), year);
    q.bindValue(QStringLiteral(":QUARTER"), quarter);
    // No run means there is nothing to correct against; the remark keeps the correction out of the
    // return.
    if (!q.exec() || !q.next() || q.value(0).isNull()) {
        remark = QStringLiteral("kein Export vorhanden, um die Gutschrift zu korrigieren!");
        return;
    }
    const qint64 run = q.value(0).toLongLong();
    const QDate from = QuarterFirstDay(year, quarter);
    // The end date is exclusive: the query takes DOCDATE >= from and < to, covering exactly three
    // months.
    const QDate to = from.addMonths(3);
    // Amounts are kept in the documents' currencies; a row without a rate is in euros.
    const auto taxSum = [&](bool correction, const QString& runCondition, bool withCorrectionColumn, bool& failed) {
        QSqlQuery s(archive.Db());
        QString sql = QStringLiteral(
            "select tax, sum((VALUE + TAXVALUE) / (case when round(coalesce(EXCHRATE, 0), 3) in (0, 1) then 1 else "
            "EXCHRATE end)) * TAX / (100 + TAX) as SUMME from ORDERDETAIL\nWhere (\"CLIENT\" = :CLIENT)\n"
            "and (ISOTARGET = :ISO)\nand (DOCDATE >= :FROM)\nand (DOCDATE < :TO)\nand (TAXTYPE <> 'ERROR')\n");
        if (withCorrectionColumn)
            sql += correction ? QStringLiteral("and (CORRECTION = 1)\n") : QStringLiteral("and (CORRECTION = 0)\n");
        sql += runCondition + QStringLiteral("\ngroup by TAX");
        s.prepare(sql);
        s.bindValue(QStringLiteral(":CLIENT"), Settings.ClientNo);
        s.bindValue(QStringLiteral(":ISO"), country);
        s.bindValue(QStringLiteral(":FROM"), from.toString(QStringLiteral("yyyy-MM-dd")));
        s.bindValue(QStringLiteral(":TO"), to.toString(QStringLiteral("yyyy-MM-dd")));
        qint64 cents = 0;
        // A query that fails returns zero and sets failed, which the caller uses to spot an
        // archive without the CORRECTION column.
        failed = !s.exec();
        while (!failed && s.next())
            cents += Cents2(s.value(1).toDouble());
        return cents;
    };
    bool failed = false;
    // The reported value counts only rows of the latest run that are not corrections.
    reported = taxSum(false, QStringLiteral("and (EXPORT = %1)").arg(run), true, failed);
    if (failed) {
        // An archive from before corrections were kept.
        reported = taxSum(false, QStringLiteral("and (EXPORT = %1)").arg(run), false, failed);
        return;
    }
    // Corrections reported before: the latest run of each later quarter of this
    // client that holds corrections, the quarter being filed now left out (its
    // new run replaces the earlier ones).
    QSqlQuery runs(archive.Db());
    runs.prepare(QStringLiteral("select oe.YEAR, oe.QUARTER, max(oe.ID) as _id from ORDERDETAIL as od\n"
                                "join OSSEXPORT as oe on (oe.ID = od.EXPORT)\nwhere (od.CORRECTION = 1)\n"
                                "and (oe.CLIENT = :CLIENT)\ngroup by oe.YEAR, oe.QUARTER"));
    runs.bindValue(QStringLiteral(":CLIENT"), Settings.ClientNo);
    QStringList ids;
    if (runs.exec())
        while (runs.next()) {
            const int runYear = runs.value(0).toInt();
            const int runQuarter = runs.value(1).toInt();
            // Quarters are compared as year * 4 + quarter; correcting Q2 of year Y keeps a run of
            // Q1 of year Y+1, since (Y+1)*4+1 is greater than Y*4+2.
            if (runYear * 4 + runQuarter <= year * 4 + quarter)
                continue;
            // The period being filed now is compared against the members Year and Quarter, not
            // against the parameters.
            if (runYear == Year && runQuarter == Quarter)
                continue;
            ids << QString::number(runs.value(2).toLongLong());
        }
    // Without any later run holding corrections, earlier stays zero.
    if (!ids.isEmpty())
        earlier = taxSum(true, QStringLiteral("and (EXPORT in (%1))").arg(ids.join(QLatin1Char(','))), true, failed);
}

// Adds a slash unless the folder is empty or already ends in one; C:\out becomes C:\out/, while an
// empty folder stays empty, so names become relative.
QString IncludeFolder(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}
