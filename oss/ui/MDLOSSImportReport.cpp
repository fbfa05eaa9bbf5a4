/*
 * Shows the contents of an OSS return file as message boxes, one per record. The file is read line
 * by line as windows-1252, and a version line must match. SplitFields splits each remaining line,
 * and records of kind 5 and 6 with the expected field count are shown with their amounts as whole
 * numbers. Nothing is written or stored, and the read does not use the period controls that Init
 * presets.
 */
#include "oss/ui/MDLOSSImportReport.h"

#include "base/ui/DMImages.h"
#include "oss/ui/OSSGridModel.h"
#include "oss/ui/OSSQuarterChoice.h"
#include "base/AppEnv.h"
#include "base/FileFunctions.h"
#include "base/ui/Prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An amount of the report file shown as a whole number of cents: the first "."
// goes, the rest must be a whole number ("20.00" is 2000).
bool AmountField(const QString& field, QString& shown)
{
    // Only the first point is removed, so a second one makes parsing fail; a non-number shows an
    // error box and returns false, which stops the whole read in TBReadOrdersClick.
    QString digits = field;
    const int point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0)
        digits.remove(point, 1);
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok) {
        ShowMessageBox(QStringLiteral("OSS"), QStringLiteral("\"%1\" ist kein gültiger ganzzahliger Wert.").arg(digits),
                       TMsgDlgType::Error);
        return false;
    }
    shown = QString::number(value);
    return true;
}

} // namespace

TMDLOSSImportReport::TMDLOSSImportReport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLOSSImportReport"));
    setWindowTitle(QStringLiteral("OSS Meldungen importieren"));
    auto* layout = new QVBoxLayout(this);

    // The period box comes with a horizontal layout, cast here to add a stretch after its
    // controls.
    auto* period = MakeOSSQuarterBox(this, SEYear, RBQ1, RBQ2, RBQ3, RBQ4);
    static_cast<QHBoxLayout*>(period->layout())->addStretch();
    layout->addWidget(period);

    auto* toolbar = new QHBoxLayout;
    using DMImages::TImageList;
    TBReadOrders = NewOSSToolButton(QStringLiteral("TBReadOrders"), QStringLiteral("Meldung importieren"),
                              DMImages::Image(TImageList::ProcessImages32, 0), QSize(110, 70), this);
    TBEKHelp = NewOSSToolButton(QStringLiteral("TBEKHelp"), QStringLiteral("Hilfe"),
                          DMImages::Image(TImageList::ProcessImages32, 3), QSize(110, 70), this);
    ToolButton1 = NewOSSToolButton(QStringLiteral("ToolButton1"), QStringLiteral("Maske schließen"),
                             DMImages::Image(TImageList::ProcessImages32, 11), QSize(110, 70), this);
    toolbar->addWidget(TBReadOrders);
    toolbar->addWidget(TBEKHelp);
    toolbar->addSpacing(12);
    toolbar->addWidget(ToolButton1);
    toolbar->addStretch();
    layout->addLayout(toolbar);

    auto* fileBox = new QGroupBox(QStringLiteral("OSS-Datei"), this);
    QFont bold = fileBox->font();
    bold.setBold(true);
    fileBox->setFont(bold);
    auto* fileLayout = new QHBoxLayout(fileBox);
    FNEFilename = new QLineEdit(fileBox);
    FNEFilename->setObjectName(QStringLiteral("FNEFilename"));
    // The group box font is bold for its title, so the edit and browse button get the dialog's
    // normal font back.
    FNEFilename->setFont(font());
    FNEFilenameBrowse = new QToolButton(fileBox);
    FNEFilenameBrowse->setObjectName(QStringLiteral("FNEFilenameBrowse"));
    FNEFilenameBrowse->setText(QStringLiteral("…"));
    FNEFilenameBrowse->setFont(font());
    fileLayout->addWidget(FNEFilename, 1);
    fileLayout->addWidget(FNEFilenameBrowse);
    layout->addWidget(fileBox);
    layout->addStretch();

    connect(TBReadOrders, &QToolButton::clicked, this, &TMDLOSSImportReport::TBReadOrdersClick);
    connect(ToolButton1, &QToolButton::clicked, this, &QDialog::reject);
    connect(FNEFilenameBrowse, &QToolButton::clicked, this, &TMDLOSSImportReport::BrowseClick);
    resize(620, 280);
}

void TMDLOSSImportReport::Init()
{
    PresetOSSQuarter(SEYear, RBQ1, RBQ2, RBQ3, RBQ4);
}

void TMDLOSSImportReport::BrowseClick()
{
    QFileDialog dialog(this, QStringLiteral("OSS-Datei"));
    // Uses the Qt dialog rather than the native one and allows only existing files; it starts in
    // the documents folder when the field is empty, otherwise in the folder of the current path.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setNameFilters({QStringLiteral("CSV-Dateien (*.csv *.CSV)"), QStringLiteral("Alle Dateien (*)")});
    const QString current = FNEFilename->text();
    dialog.setDirectory(current.isEmpty() ? TAppEnv::DocumentsFolder() : QFileInfo(current).absolutePath());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FNEFilename->setText(dialog.selectedFiles().constFirst());
}

// Splits at semicolons, with characters 1 to 32 counting as blanks around fields. An unquoted
// field also ends at a blank, so "a b;c" gives a, b and c, and a trailing semicolon adds an empty
// last field: "a;b;" gives a, b and an empty string.
QStringList TMDLOSSImportReport::SplitFields(const QString& line)
{
    QStringList fields;
    const qsizetype n = line.size();
    auto blank = [&](qsizetype i) { return i < n && line[i].unicode() >= 1 && line[i].unicode() <= 32; };
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString field;
        if (line[i] == QLatin1Char('"')) {
            // A quoted field; a doubled quote inside stands for one.
            ++i;
            // A quote that is never closed carries the field to the end of the line.
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && line[i].unicode() > 32 && line[i] != QLatin1Char(';'))
                ++i;
            field = line.mid(start, i - start);
        }
        fields << field;
        while (blank(i))
            ++i;
        // Blanks after a semicolon are skipped, and two semicolons in a row give an empty unquoted
        // field because the scan stops at the second one at once.
        if (i < n && line[i] == QLatin1Char(';')) {
            if (i + 1 == n)
                fields << QString();
            do
                ++i;
            while (blank(i));
        }
    }
    return fields;
}

void TMDLOSSImportReport::TBReadOrdersClick()
{
    const QString fileName = FNEFilename->text();
    if (!OwnFileExists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("Es ist ein Fehler bei der Dateiverarbeitung aufgetreten. Einzelheiten: ")
                    + file.errorString());
        return;
    }
    // The return file is written in the Windows code page.
    QStringDecoder decode("windows-1252");
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        if (file.error() != QFileDevice::NoError) {
            ShowMessage(QStringLiteral("Es ist ein Fehler bei der Dateiverarbeitung aufgetreten. Einzelheiten: ")
                        + file.errorString());
            return;
        }
        QString line = decode(raw);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // The only comment line allowed is the exact tag #v1.1; any other line starting with #
        // ends the read with a warning, even after records were shown.
        if (line.startsWith(QLatin1Char('#'))) {
            if (line == QLatin1String("#v1.1"))
                continue;
            MessageDlg(QStringLiteral("OSS"), QStringLiteral("Die OSS Datei wurde nicht in der korrekten Version erstellt!"),
                       TMsgDlgType::Warning, {Btn::OK});
            return;
        }
        const QStringList f = SplitFields(line);
        const QString kind = f.value(0);
        // Kind 5 needs exactly ten fields and kind 6 exactly six; a record of either kind with
        // another count is passed over silently.
        if (kind == QLatin1String("5") && f.size() == 10) {
            QString rate, net, tax;
            // Fields 7 to 9 are the rate and the two amounts, so a rate of "19.00" is shown as
            // 1900, and one bad field ends the read.
            if (!AmountField(f[7], rate) || !AmountField(f[8], net) || !AmountField(f[9], tax))
                return;
            ShowMessage(QStringLiteral("S5 - Land:") + f[3] + QStringLiteral("->") + f[1] + QLatin1Char('\n')
                        + QStringLiteral("UstID:") + f[4] + QLatin1Char('\n') + QStringLiteral("Typ:") + f[6]
                        + QLatin1Char('\n') + QStringLiteral("Prozent:") + rate + QLatin1Char('\n')
                        + QStringLiteral("Betrag:") + net + QStringLiteral(" / ") + tax);
        } else if (kind == QLatin1String("6") && f.size() == 6) {
            QString before, corrected;
            // Fields 4 and 5 are the amounts before and after the correction, shown after the
            // country and year/quarter from fields 1 to 3.
            if (!AmountField(f[4], before) || !AmountField(f[5], corrected))
                return;
            ShowMessage(QStringLiteral("S6 - Land:") + f[1] + QLatin1Char('\n') + QStringLiteral("Jahr/Q:") + f[2]
                        + QLatin1Char('/') + f[3] + QLatin1Char('\n') + QStringLiteral("Alt:") + before
                        + QLatin1Char('\n') + QStringLiteral("Neu:") + corrected);
        }
        // Records "1" and "3" and every other line are not shown.
    }
}
