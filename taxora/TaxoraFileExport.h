#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;
class TFileSetWriter;

// One output file of the Taxora CSV export at a time: the fixed title line,
// then the data lines the export builds, each ended by CR LF. The file is
// written to a temporary file and put in place by Close, so a run that fails
// never leaves half a file and never destroys an earlier file of that name.
// With a file set (SetFileSet) the files of a run are put in place together by
// the set's Commit: Close then only ends the file.
//
// Lines are gathered and go to the file in large pieces; Close writes the rest.
// Every call returns false on a failed file operation; ErrorString() then
// holds the system's message. The writer reports nothing itself.
class TTaxoraFileExport
{
public:
    explicit TTaxoraFileExport(const QString& separator);
    ~TTaxoraFileExport();
    TTaxoraFileExport(const TTaxoraFileExport&) = delete;
    TTaxoraFileExport& operator=(const TTaxoraFileExport&) = delete;

    // The 20 column titles in their order.
    static const QStringList& Titles();
    // The title line in Windows-1252, without its line end.
    QByteArray HeaderLine() const;

    // The set the following files join (null: every file is put in place by its Close).
    void SetFileSet(TFileSetWriter* set) { m_set = set; }

    // Starts the file (an existing one is replaced when Close succeeds), sets
    // BytesWritten to 0 and writes the title line.
    bool Open(const QString& fileName);
    // Writes the title line through WriteLine.
    bool WriteHeaderLine();
    // Adds the length of the text to BytesWritten, then writes the text and CR LF.
    // The bytes are written as given (the export builds them in Windows-1252).
    bool WriteLine(const QByteArray& text);
    // The buffer the next lines are built in directly, each ended by CR LF.
    QByteArray& Buffer() { return m_pending; }
    // Counts the lineCount lines of `bytes` bytes just built in Buffer():
    // BytesWritten grows by their bytes without the line ends.
    bool LinesAdded(qint64 bytes, int lineCount);
    // Puts the file in place (with a file set: ends it). False when it could not be written completely.
    bool Close();
    // Drops an unfinished file (with a file set: every file of the set); a file
    // of that name written earlier stays as it was.
    void Abort();

    bool IsOpen() const;
    QString FileName() const { return m_fileName; }
    QString ErrorString() const { return m_error; }

    // Text bytes of the current file; line ends are not counted, the title line is.
    qint64 BytesWritten = 0;

private:
    bool Fail(const QString& error);
    // Hands the gathered lines to the file.
    bool Flush();

    QString m_separator;
    QString m_fileName;
    QString m_error;
    TFileSetWriter* m_set = nullptr;
    std::unique_ptr<TFileSetWriter> m_ownSet;
    QIODevice* m_file = nullptr;
    QByteArray m_pending;
};
