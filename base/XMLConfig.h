#pragma once
#include <QDomDocument>
#include <QString>
#include <QStringList>

#include "base/FileSetWriter.h"

// The XML configuration behind every settings file: root element "CONFIG",
// a key path "A/B/C/Value" names the attribute "Value" of the element C inside
// B inside A. The whole file is read on Open and written by Flush, atomically
// (temporary file, then rename) and only when something changed.
// Text as XML 1.0 can hold it: every character it does not allow (C0 controls
// other than tab, CR and LF; U+FFFE, U+FFFF; a surrogate without its partner)
// becomes a space. replaced (when given) receives how many were replaced, codes
// (when given) gains the code of each replaced character not yet in it ("U+000B"),
// so that a log line names the characters without holding them.
QString XmlSafeText(const QString& text, int* replaced = nullptr, QStringList* codes = nullptr);

class TXMLConfig
{
public:
    TXMLConfig() = default;
    explicit TXMLConfig(const QString& fileName);

    // Loads the file; a missing file gives an empty configuration (no error).
    // A file that cannot be read or parsed gives false with the reason in error,
    // and the configuration stays empty.
    bool Open(const QString& fileName, QString* error = nullptr);
    QString FileName() const { return m_fileName; }
    bool IsOpen() const { return !m_fileName.isEmpty(); }
    bool Exists() const { return m_existed; }

    QString GetValue(const QString& path, const QString& defaultValue) const;
    QString GetValue(const QString& path, const char* defaultValue) const { return GetValue(path, QString::fromUtf8(defaultValue)); }
    int GetValue(const QString& path, int defaultValue) const;
    qint64 GetValue64(const QString& path, qint64 defaultValue) const;
    bool GetValue(const QString& path, bool defaultValue) const;
    bool HasValue(const QString& path) const;

    // Characters XML cannot hold are stored as spaces (logged once per value).
    void SetValue(const QString& path, const QString& value);
    void SetValue(const QString& path, const char* value) { SetValue(path, QString::fromUtf8(value)); }
    void SetValue(const QString& path, int value);
    void SetValue64(const QString& path, qint64 value);
    void SetValue(const QString& path, bool value);

    // Removes the element (with everything below it) or the attribute at path.
    void DeletePath(const QString& path);

    // Element at an element path ("A/B"), null when missing; with create the
    // missing elements are made.
    QDomElement Element(const QString& elementPath, bool create = false);
    QDomElement Root() const { return m_doc.documentElement(); }

    bool Modified() const { return m_modified; }
    void MarkModified() { m_modified = true; }
    // Writes the file when something changed; false with the reason on failure
    // (the file then stays as it was and the change mark stays set).
    bool Flush(QString* error = nullptr);
    // Writes the file in any case, whole or not at all.
    bool WriteFile(QString* error = nullptr);
    // Adds the file to a set of files written together; once the set is
    // committed, MarkWritten clears the change mark. False (with the cause) when
    // the file cannot be opened in the set.
    bool AddToSet(TFileSetWriter& set, QString* error = nullptr);
    void MarkWritten();
    // Who may read the file once it is written (the settings files: the owner alone).
    void SetAccess(TFileAccess access) { m_access = access; }

    QString ToText() const;

private:
    bool SplitPath(const QString& path, QString& elementPath, QString& attribute) const;
    QDomElement FindElement(const QString& elementPath) const;

    QString m_fileName;
    QDomDocument m_doc;
    bool m_modified = false;
    bool m_existed = false;
    TFileAccess m_access = TFileAccess::Keep;
};
