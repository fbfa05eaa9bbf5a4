#pragma once
#include <QDate>
#include <QString>
#include <QVector>

struct TZipEntry;

// One file that an export or a backup wrote.
struct TFibuFile {
    QString FileName;    // full path
    QString DisplayName; // kind name, with "_MM_YYYY" when the file has a period
    qint32 Kind = 0;     // file kind given by the writer (61: a document PDF)
    QString Text;        // always empty here
    QDate PeriodDate;    // null when the file has no period
};

// The list of files that one export or backup wrote, in the order they were added.
class TFibuFiles
{
public:
    TFibuFiles() = default;
    ~TFibuFiles() { Clear(); }

    // Appends a file; periodDate null (or invalid) means the file has no period.
    void AddFile(const QString& fileName, qint32 kind, const QDate& periodDate = QDate());

    qint32 Count() const { return qint32(m_files.size()); }
    const TFibuFile& operator[](int index) const { return m_files[index]; }
    const QVector<TFibuFile>& Files() const { return m_files; }
    void Clear() { m_files.clear(); }
    // The files as entries of a zip archive.
    QVector<TZipEntry> ZipEntries() const;

    // Kind code of a file kind; unknown kinds give 1000.
    static qint32 KindCode(qint32 kind);
    // Name of a kind code; unknown codes (0 and 1000 among them) give "unbekannt".
    static QString KindName(qint32 code);
    // "%4.4d_%2.2d" (year, month) with yearFirst, otherwise "%2.2d_%4.4d" (month, year).
    static QString PeriodText(qint32 monthIndex, bool yearFirst);

private:
    QVector<TFibuFile> m_files;
};

// The file kinds the writers of this program use.
namespace FibuFileKind {
constexpr qint32 Backup = 0;
constexpr qint32 SalesBookings = 58;
constexpr qint32 PurchaseBookings = 59;
constexpr qint32 MasterData = 60;
constexpr qint32 DocumentPDF = 61;
}
