/*
 * Holds a settings file as a DOM tree in memory. Open loads it, and the getters and setters walk
 * slash-separated key paths to element attributes. Each change sets a modified flag that Flush
 * checks before writing. Writing goes through a TFileSetWriter: a private one in WriteFile, or a
 * caller's set via AddToSet with MarkWritten after the commit.
 */
#include "base/XMLConfig.h"

#include "base/FileSetWriter.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QStringList Names(const QString& path)
{
    QStringList names = path.split('/', Qt::SkipEmptyParts);
    for (QString& n : names)
        n = n.trimmed();
    // Parts left empty after trimming are dropped too, so " A // B " gives A and B, and a path of
    // only slashes or spaces gives an empty list.
    names.removeAll(QString());
    return names;
}
}

QString XmlSafeText(const QString& text, int* replaced, QStringList* codes)
{
    int count = 0;
    QString result;
    bool copying = false; // from the first replaced character on
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        bool allowed = true;
        bool pair = false;
        if (c < 0x20)
            allowed = c == 0x09 || c == 0x0A || c == 0x0D;
        else if (c == 0xFFFE || c == 0xFFFF)
            allowed = false;
        else if (QChar::isHighSurrogate(c))
            pair = allowed = i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode());
        else if (QChar::isLowSurrogate(c))
            allowed = false;
        // Copying starts lazily at the first disallowed character, when the clean prefix
        // text[0..i) is taken at once; text with nothing to replace is returned as it came.
        if (!allowed && !copying) {
            copying = true;
            result.reserve(n);
            result.append(QStringView(text).left(i));
        }
        if (copying) {
            result.append(allowed ? text.at(i) : QChar(u' '));
            if (pair)
                result.append(text.at(i + 1));
        }
        // A valid surrogate pair is two code units; its low half was already copied with the high
        // half, so it is skipped here.
        if (pair)
            ++i;
        if (!allowed) {
            ++count;
            if (codes) {
                const QString code = QStringLiteral("U+%1").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
                if (!codes->contains(code))
                    codes->append(code);
            }
        }
    }
    if (replaced)
        *replaced = count;
    return copying ? result : text;
}

TXMLConfig::TXMLConfig(const QString& fileName)
{
    Open(fileName);
}

bool TXMLConfig::Open(const QString& fileName, QString* error)
{
    m_fileName = fileName;
    m_modified = false;
    m_doc = QDomDocument();
    m_existed = QFileInfo::exists(fileName);
    auto makeEmpty = [this] {
        m_doc = QDomDocument();
        m_doc.appendChild(m_doc.createElement(QStringLiteral("CONFIG")));
    };
    // A missing file is not an error; m_existed stays false and the file is first written when
    // something changes.
    if (!m_existed) {
        makeEmpty();
        return true;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        makeEmpty();
        return false;
    }
    const QByteArray data = f.readAll();
    QString msg;
    int line = 0, column = 0;
    if (!m_doc.setContent(data, &msg, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 (Zeile %2, Spalte %3)").arg(msg).arg(line).arg(column);
        makeEmpty();
        return false;
    }
    if (m_doc.documentElement().isNull()) {
        makeEmpty();
    }
    return true;
}

// The last name is the attribute and the rest is the element path: "A/B/Value" gives "A/B" and
// "Value", while "Value" alone gives an empty element path, meaning the root. Returns false only
// for a path with no names.
bool TXMLConfig::SplitPath(const QString& path, QString& elementPath, QString& attribute) const
{
    QStringList names = Names(path);
    if (names.isEmpty())
        return false;
    attribute = names.takeLast();
    elementPath = names.join('/');
    return true;
}

// Read-only walk from the root along the first child of each name; once a name is missing the
// result is null. An empty path gives the root.
QDomElement TXMLConfig::FindElement(const QString& elementPath) const
{
    QDomElement e = m_doc.documentElement();
    for (const QString& name : Names(elementPath)) {
        if (e.isNull())
            break;
        e = e.firstChildElement(name);
    }
    return e;
}

// With create, a missing root and any missing path elements are appended, and each appended path
// element sets the change mark; without create, the first missing element returns null.
QDomElement TXMLConfig::Element(const QString& elementPath, bool create)
{
    QDomElement e = m_doc.documentElement();
    if (e.isNull()) {
        if (!create)
            return e;
        e = m_doc.createElement(QStringLiteral("CONFIG"));
        m_doc.appendChild(e);
    }
    for (const QString& name : Names(elementPath)) {
        QDomElement child = e.firstChildElement(name);
        if (child.isNull()) {
            if (!create)
                return child;
            child = m_doc.createElement(name);
            e.appendChild(child);
            m_modified = true;
        }
        e = child;
    }
    return e;
}

// An attribute that exists but is empty gives the empty string; only a missing element or
// attribute gives the default.
QString TXMLConfig::GetValue(const QString& path, const QString& defaultValue) const
{
    QString elementPath, attribute;
    if (!SplitPath(path, elementPath, attribute))
        return defaultValue;
    const QDomElement e = FindElement(elementPath);
    if (e.isNull() || !e.hasAttribute(attribute))
        return defaultValue;
    return e.attribute(attribute);
}

// Spaces around the number are ignored; anything that is not a whole number in range, e.g. "12a"
// or an empty value, gives the default.
int TXMLConfig::GetValue(const QString& path, int defaultValue) const
{
    bool ok = false;
    const int v = GetValue(path, QString()).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

qint64 TXMLConfig::GetValue64(const QString& path, qint64 defaultValue) const
{
    bool ok = false;
    const qint64 v = GetValue(path, QString()).trimmed().toLongLong(&ok);
    return ok ? v : defaultValue;
}

// Case-insensitive without trimming: "true" and "TRUE" give true, while "1" or " true" give the
// default.
bool TXMLConfig::GetValue(const QString& path, bool defaultValue) const
{
    const QString text = GetValue(path, QString()).toUpper();
    if (text == QLatin1String("TRUE"))
        return true;
    if (text == QLatin1String("FALSE"))
        return false;
    return defaultValue;
}

bool TXMLConfig::HasValue(const QString& path) const
{
    QString elementPath, attribute;
    if (!SplitPath(path, elementPath, attribute))
        return false;
    const QDomElement e = FindElement(elementPath);
    return !e.isNull() && e.hasAttribute(attribute);
}

// The cleaned value is what gets compared, so storing the same text again, or text that cleans to
// the stored value, leaves the change mark alone and Flush writes nothing.
void TXMLConfig::SetValue(const QString& path, const QString& rawValue)
{
    QString elementPath, attribute;
    if (!SplitPath(path, elementPath, attribute))
        return;
    int replaced = 0;
    QStringList codes;
    const QString value = XmlSafeText(rawValue, &replaced, &codes);
    if (replaced > 0)
        WriteLog(QStringLiteral("%1: %2 Zeichen, die XML nicht aufnehmen kann (%3), durch Leerzeichen ersetzt (%4)")
                     .arg(path)
                     .arg(replaced)
                     .arg(codes.join(QStringLiteral(", ")), m_fileName));
    QDomElement e = FindElement(elementPath);
    if (!e.isNull() && e.hasAttribute(attribute) && e.attribute(attribute) == value)
        return;
    e = Element(elementPath, true);
    e.setAttribute(attribute, value);
    m_modified = true;
}

void TXMLConfig::SetValue(const QString& path, int value)
{
    SetValue(path, QString::number(value));
}

void TXMLConfig::SetValue64(const QString& path, qint64 value)
{
    SetValue(path, QString::number(value));
}

void TXMLConfig::SetValue(const QString& path, bool value)
{
    SetValue(path, value ? QStringLiteral("True") : QStringLiteral("False"));
}

// The path is first taken as an element path. Only when no such element exists, or it is the root,
// is its last name taken as an attribute, so when "A/B" names both, the element goes.
void TXMLConfig::DeletePath(const QString& path)
{
    QDomElement e = FindElement(path);
    if (!e.isNull() && e != m_doc.documentElement()) {
        e.parentNode().removeChild(e);
        m_modified = true;
        return;
    }
    QString elementPath, attribute;
    if (!SplitPath(path, elementPath, attribute))
        return;
    e = FindElement(elementPath);
    if (!e.isNull() && e.hasAttribute(attribute)) {
        e.removeAttribute(attribute);
        m_modified = true;
    }
}

// A declaration the DOM serializes is cut off up to its line end, so exactly one declaration,
// naming utf-8, heads the text; nesting is indented by two spaces.
QString TXMLConfig::ToText() const
{
    QString body = m_doc.toString(2);
    if (body.startsWith(QLatin1String("<?xml"))) {
        const int end = body.indexOf('\n');
        body = body.mid(end + 1);
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + body;
}

bool TXMLConfig::Flush(QString* error)
{
    if (!m_modified)
        return true;
    return WriteFile(error);
}

bool TXMLConfig::AddToSet(TFileSetWriter& set, QString* error)
{
    if (m_fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("Kein Dateiname");
        return false;
    }
    const QFileInfo info(m_fileName);
    if (!info.dir().exists() && !MakePrivateFolder(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Das Verzeichnis <%1> kann nicht erstellt werden.").arg(info.absolutePath());
        return false;
    }
    // A short write counts as a failure just like a failed open; the cause is the set's own if it
    // has one, else the device's error string.
    QIODevice* out = set.Open(m_fileName, m_access);
    const QByteArray data = ToText().toUtf8();
    if (!out || out->write(data) != data.size()) {
        if (error)
            *error = !set.ErrorCause().isEmpty() ? set.ErrorCause()
                                                 : TFileSetWriter::FileErrorCause(out ? out->errorString() : QString(), m_fileName);
        set.Discard();
        return false;
    }
    return true;
}

void TXMLConfig::MarkWritten()
{
    m_modified = false;
    m_existed = true;
}

// Uses a set holding only this file, so the write is whole or none. Only a successful commit
// clears the change mark, so after a failure a later Flush tries again.
bool TXMLConfig::WriteFile(QString* error)
{
    TFileSetWriter set;
    if (!AddToSet(set, error))
        return false;
    if (!set.Commit()) {
        if (error)
            *error = set.ErrorCause();
        return false;
    }
    MarkWritten();
    return true;
}
