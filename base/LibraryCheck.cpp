/*
 * Checks at start-up that the shared libraries in a fixed-order table can be found, are 64-bit
 * shared objects and pass a run-time probe, and tells the user or the log why start-up must stop.
 * CheckRequiredLibraries takes the table from a replaceable source or DefaultRequiredLibraries and
 * works by index: entries 0 and 1 only warn on a failed probe, entry 2 stops at once, and entries
 * from 3 on are checked only in mode 1. CheckEntry locates each file through the dynamic loader or
 * a folder search and classifies it from its ELF or PE header. JoinStatus then gathers the
 * statuses left in the table into the stop messages.
 */
#include "base/LibraryCheck.h"

#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/FileFunctions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <dlfcn.h>
#include <link.h>
#include <openssl/opensslv.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("UNLibraryCheck", text);
}

QString InstallCaption()
{
    return Tr("Installation");
}

#if defined(__x86_64__)
// The multiarch triplet of the build's CPU, used in the library and ODBC folder paths; on other
// CPUs it is empty and those paths are skipped.
const char* const kMultiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
const char* const kMultiarch = "aarch64-linux-gnu";
#elif defined(__i386__)
const char* const kMultiarch = "i386-linux-gnu";
#else
const char* const kMultiarch = "";
#endif

// The folders the dynamic loader looks in besides its cache.
QStringList LoaderFolders()
{
    QStringList folders;
    // LD_LIBRARY_PATH comes first, as the loader searches it before the system folders; empty
    // items such as those from "::" are skipped.
    for (const QString& f : qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << f;
    const QString ma = QString::fromLatin1(kMultiarch);
    if (!ma.isEmpty())
        folders << QStringLiteral("/lib/") + ma << QStringLiteral("/usr/lib/") + ma;
    folders << QStringLiteral("/lib64") << QStringLiteral("/usr/lib64") << QStringLiteral("/lib")
            << QStringLiteral("/usr/lib") << QStringLiteral("/usr/local/lib");
    return folders;
}

QString FindInFolders(const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString file = IncludeTrailingPathDelimiter(folder) + name;
        if (OwnFileExists(file))
            return file;
    }
    return QString();
}

QString Locate(const TRequiredLibrary& lib)
{
    // An entry with its own folders is looked for only there, never through the loader.
    if (!lib.Folders.isEmpty())
        return FindInFolders(lib.Name, lib.Folders);
    // Asks for the file the loader would really load. Only when the loader cannot load the name,
    // because the file is missing or is a build it rejects, are the usual folders searched, so
    // such a file is still found and classified.
    const QString loaded = LoadedLibraryFile(lib.Name);
    if (!loaded.isEmpty())
        return loaded;
    return FindInFolders(lib.Name, LoaderFolders());
}

void CheckEntry(TRequiredLibrary& lib)
{
    lib.FoundFile = Locate(lib);
    // Classification order: missing first, then a 32-bit image, then anything else that is not a
    // 64-bit shared object (an ELF executable, an unreadable file) counts as unusable.
    if (lib.FoundFile.isEmpty())
        lib.Status = lsMissing;
    else if (lib.BitnessTested && GetDLLType(lib.FoundFile) == 2)
        lib.Status = lsWrongBuild;  // only a 32-bit image is called one
    else if (lib.BitnessTested && !IsSharedLibrary64(lib.FoundFile))
        lib.Status = lsUnusable;
    else
        lib.Status = lsOk;
}

bool ProbeFails(const TRequiredLibrary& lib)
{
    // An entry without a probe counts as passing; the probe gets the file CheckEntry found.
    return lib.Probe && !lib.Probe(lib.FoundFile);
}

// Loads the library (it stays loaded: the program uses it anyway, and some
// libraries must not be unloaded once initialised) and resolves the symbols.
void* OpenWithSymbols(const QString& file, std::initializer_list<const char*> symbols)
{
    // A missing symbol gives nullptr, with the library left loaded just as for a passing one.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    for (const char* symbol : symbols) {
        if (!dlsym(handle, symbol))
            return nullptr;
    }
    return handle;
}

// OpenSSL of the same major version and at least the minor version the
// program was built with.
bool ProbeOpenSsl(const QString& file, const char* entrySymbol)
{
    void* handle = OpenWithSymbols(file, {entrySymbol, "OpenSSL_version_num"});
    if (!handle)
        return false;
    using VersionFn = unsigned long (*)();
    const auto version = reinterpret_cast<VersionFn>(dlsym(handle, "OpenSSL_version_num"));
    const unsigned long loaded = version();
    const unsigned long built = OPENSSL_VERSION_NUMBER;
    // OpenSSL 3 keeps the major version in the top four bits and major plus minor in the top
    // twelve. A build against 3.0 (0x300 after >> 20) accepts a loaded 3.2 (0x302), but a 4.x
    // fails the first test, and a 3.0 under a 3.1 build fails the second.
    return (loaded >> 28) == (built >> 28) && (loaded >> 20) >= (built >> 20);
}

// The SQLite the program's database driver uses must offer pragma_table_info
// as a table-valued function and ALTER TABLE ... RENAME TO.
bool ProbeSqlite(const QString&)
{
    // A unique connection name keeps this test from reusing or replacing a connection the program
    // already has.
    const QString name = QStringLiteral("librarycheck_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("create table t (a integer, b text)"))
                && q.exec(QStringLiteral("select name from pragma_table_info('t') order by cid")) && q.next()
                && q.value(0).toString() == QLatin1String("a")
                && q.exec(QStringLiteral("alter table t rename to u"))
                && q.exec(QStringLiteral("select count(*) from u")) && q.next();
            q.finish();
            db.close();
        }
    }
    // The inner scope has already destroyed db and q, as Qt expects before a connection name is
    // removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool ProbeOdbc(const QString& file)
{
    return IsUsableOdbcDriver(file);
}

QString Lines(std::initializer_list<QString> lines)
{
    QStringList list;
    for (const QString& l : lines)
        list << l;
    return list.join(QLatin1Char('\n'));
}

// Names are joined with a bare comma, e.g. "libssl.so.3,libodbc.so.2"; count receives the number
// of matches, and 0 matches give an empty text.
QString JoinStatus(const QVector<TRequiredLibrary>& libs, int status, int& count)
{
    QStringList names;
    for (const TRequiredLibrary& lib : libs) {
        if (lib.Status == status)
            names << lib.Name;
    }
    count = names.size();
    return names.join(QLatin1Char(','));
}

// Why the program ends: in a batch run one line in the log, otherwise a message
// the user reads.
void ReportStop(const QStringList& lines, bool batch, const TAskUser& tell)
{
    if (batch) {
        QStringList logLines = lines;
        // Empty spacer lines are dropped so the message becomes one space-separated log line.
        logLines.removeAll(QString());
        WriteLog(logLines.join(QLatin1Char(' ')));
    } else {
        AskUser(tell, {InstallCaption(), lines.join(QLatin1Char('\n')), TMsgDlgType::Error});
    }
}

}

bool IsUsableOdbcDriver(const QString& file)
{
    // The short-circuit order means only an existing 64-bit shared object is ever dlopened, and it
    // must export both ODBC entry points.
    return !file.isEmpty() && OwnFileExists(file) && IsSharedLibrary64(file)
        && OpenWithSymbols(file, {"SQLAllocHandle", "SQLDriverConnect"}) != nullptr;
}

QString LoadedLibraryFile(const QString& soname)
{
    // A bare soname makes dlopen use the loader's own search, and the link map's l_name is the
    // path it chose. dlclose only drops this reference, so a library the program had already
    // loaded stays loaded.
    void* handle = dlopen(QFile::encodeName(soname).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return QString();
    QString file;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        file = QFile::decodeName(map->l_name);
    dlclose(handle);
    return file;
}

QStringList OdbcDriverFolders()
{
    // Where the driver packages put their drivers (the same places the
    // build's odbcinst.ini is written from).
    QStringList folders;
    const QString ma = QString::fromLatin1(kMultiarch);
    if (!ma.isEmpty())
        folders << QStringLiteral("/usr/lib/%1/odbc").arg(ma);
    // The fixed list follows the architecture's own folder; on x86_64 and aarch64 the matching
    // entry is skipped as a duplicate.
    for (const QString& f : {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"), QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                             QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64")}) {
        if (!folders.contains(f))
            folders << f;
    }
    return folders;
}

QVector<TRequiredLibrary> DefaultRequiredLibraries()
{
    const auto entry = [](const QString& name, const QStringList& folders,
                          std::function<bool(const QString&)> probe) {
        TRequiredLibrary lib;
        lib.Name = name;
        // Every default entry is 64-bit tested and has no folders, so Locate asks the loader.
        // CheckRequiredLibraries relies on the order of the four entries below.
        lib.BitnessTested = true;
        lib.Folders = folders;
        lib.Probe = std::move(probe);
        return lib;
    };
    return {
        entry(QStringLiteral("libssl.so.3"), {}, [](const QString& f) { return ProbeOpenSsl(f, "SSL_CTX_new"); }),
        entry(QStringLiteral("libcrypto.so.3"), {}, [](const QString& f) { return ProbeOpenSsl(f, "EVP_DecryptInit_ex"); }),
        entry(QStringLiteral("libsqlite3.so.0"), {}, ProbeSqlite),
        entry(QStringLiteral("libodbc.so.2"), {}, ProbeOdbc),
    };
}

namespace {
std::function<QVector<TRequiredLibrary>()>& RequiredLibrariesSource()
{
    // A function-local static; while it is empty, CheckRequiredLibraries uses
    // DefaultRequiredLibraries.
    static std::function<QVector<TRequiredLibrary>()> source;
    return source;
}
}

void SetRequiredLibrariesSource(std::function<QVector<TRequiredLibrary>()> source)
{
    RequiredLibrariesSource() = std::move(source);
}

bool CheckRequiredLibraries(int mode, bool batch, const TAskUser& tell)
{
    const auto& source = RequiredLibrariesSource();
    QVector<TRequiredLibrary> libs = source ? source() : DefaultRequiredLibraries();
    return CheckRequiredLibraries(libs, mode, batch, tell);
}

bool CheckRequiredLibraries(QVector<TRequiredLibrary>& libs, int mode, bool batch, const TAskUser& tell)
{
    bool result = true;
    const int count = int(libs.size());
    // Resetting first makes entries this run does not check, such as index 3 and up outside mode
    // 1, count as OK in the lists below.
    for (TRequiredLibrary& lib : libs)
        lib.Status = lsOk;

    // OpenSSL: present and 64-bit, and a version the program works with
    // (only a warning when not).
    for (int i = 0; i < 2 && i < count; ++i)
        CheckEntry(libs[i]);
    // A missing OpenSSL gets this warning and stays lsMissing, so the missing list below still
    // names it and ends the start. A failed probe leaves lsOk and only warns.
    for (int i = 0; i < 2 && i < count; ++i) {
        TRequiredLibrary& lib = libs[i];
        if (lib.Status == lsMissing || (lib.Status == lsOk && ProbeFails(lib))) {
            AskUser(tell, {InstallCaption(),
                           Lines({Tr("Die DLL: %1").arg(lib.Name), Tr("ist nicht die Version,"),
                                  Tr("die mit der Schnittstelle ausgeliefert wurde!")}), TMsgDlgType::Warning});
        }
    }

    // SQLite: without the features the databases need, nothing else is checked.
    if (count > 2) {
        TRequiredLibrary& lib = libs[2];
        CheckEntry(lib);
        // Unlike OpenSSL, a missing or failing SQLite returns at once, before any of the lists
        // below are reported.
        if (lib.Status == lsMissing || (lib.Status == lsOk && ProbeFails(lib))) {
            AskUser(tell, {InstallCaption(),
                           Lines({Tr("Die DLL: %1").arg(lib.Name + QStringLiteral(" (64 Bit)")),
                                  Tr("ist nicht die Version,"), Tr("die die Schnittstelle benötigt!"),
                                  Tr("Bitte aktualisieren Sie die DLL.")}), TMsgDlgType::Error});
            return false;
        }
    }

    if (mode == 1) {
        for (int i = 3; i < count; ++i) {
            TRequiredLibrary& lib = libs[i];
            CheckEntry(lib);
            // From index 3 on, a failed probe makes the entry unusable, so it joins the stop list.
            if (lib.Status == lsOk && ProbeFails(lib))
                lib.Status = lsUnusable;
        }
    }

    int n = 0;
    const QString missing = JoinStatus(libs, lsMissing, n);
    // Each list sets result to false without returning, so one run can show the missing, 32-bit
    // and unusable messages together.
    if (n > 0) {
        const QString head = n == 1 ? Tr("Es fehlt folgende DLL") : Tr("Es fehlen folgende DLLs");
        AskUser(tell, {InstallCaption(), Lines({head, QString(), missing, QString(), Tr("Das Programm wird beendet!")}), TMsgDlgType::Error});
        result = false;
    }

    const QString wrong = JoinStatus(libs, lsWrongBuild, n);
    // A single 32-bit library is reported through tell whatever batch is; two or more go through
    // ReportStop.
    if (n == 1) {
        AskUser(tell, {InstallCaption(),
                       Lines({Tr("Folgende DLL"), QString(), wrong, QString(), Tr("ist eine 32Bit Version!"),
                              Tr("Das Programm wird beendet!")}), TMsgDlgType::Error});
        result = false;
    } else if (n > 1) {
        const QStringList lines{Tr("Folgende DLLs"), QString(), wrong, QString(), Tr("sind 32Bit Versionen!"),
                                Tr("Das Programm wird beendet!")};
        ReportStop(lines, batch, tell);
        result = false;
    }

    const QString unusable = JoinStatus(libs, lsUnusable, n);
    if (n > 0) {
        const QStringList lines{n == 1 ? Tr("Folgende DLL") : Tr("Folgende DLLs"), QString(), unusable, QString(),
                                n == 1 ? Tr("kann nicht geladen werden!") : Tr("können nicht geladen werden!"),
                                Tr("Das Programm wird beendet!")};
        ReportStop(lines, batch, tell);
        result = false;
    }
    return result;
}

int GetDLLType(const QString& fileName, bool logFailure)
{
    QFile f(fileName);
    // A folder, or a file that cannot be opened, gives 0; only this case is logged.
    if (QFileInfo(fileName).isDir() || !f.open(QIODevice::ReadOnly)) {
        if (logFailure)
            WriteLog(QStringLiteral("Unable to get the DLL Type of:") + fileName);
        return 0;
    }
    const QByteArray head = f.read(64);
    // ELF: byte 4 (EI_CLASS) is 2 for 64-bit and 1 for 32-bit objects; any other value gives 0.
    if (head.size() >= 5 && head.startsWith("\x7f" "ELF")) {
        if (head.at(4) == 2)
            return 3;
        if (head.at(4) == 1)
            return 2;
        return 0;
    }
    if (head.size() >= 64 && head.startsWith("MZ")) {
        const auto b = [&](int i) { return quint32(quint8(head.at(i))); };
        // PE: bytes 60..63 hold the little-endian offset of the PE header. The 26 bytes read there
        // cover the signature, the 20-byte COFF header and the optional header's magic at 24:
        // 0x10B for PE32, 0x20B for PE32+.
        const quint32 peOffset = b(60) | (b(61) << 8) | (b(62) << 16) | (b(63) << 24);
        if (!f.seek(qint64(peOffset)))
            return 0;
        const QByteArray pe = f.read(26);
        if (pe.size() < 26 || !pe.startsWith(QByteArray("PE\0\0", 4)))
            return 0;
        const quint16 magic = quint16(quint8(pe.at(24)) | (quint8(pe.at(25)) << 8));
        if (magic == 0x010B)
            return 2;
        if (magic == 0x020B)
            return 3;
    }
    return 0;
}

bool IsSharedLibrary64(const QString& fileName)
{
    if (GetDLLType(fileName) != 3)
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(18);
    if (!head.startsWith("\x7f" "ELF"))
        return true; // a PE32+ image
    // e_type is the 16-bit field at offset 16, read in the byte order given by byte 5 (2 =
    // big-endian). Little-endian bytes 03 00 give 3, a shared object; an executable gives 2 and
    // fails.
    if (head.size() < 18)
        return false;
    const quint8 lo = quint8(head.at(16));
    const quint8 hi = quint8(head.at(17));
    const quint16 type = head.at(5) == 2 ? quint16((lo << 8) | hi) : quint16((hi << 8) | lo);
    return type == 3; // ET_DYN
}

bool IsFileDateOutside(const QString& fileName, const QDate& date, int mode)
{
    // A missing file counts as outside in every mode.
    if (!OwnFileExists(fileName))
        return true;
    const QDateTime modified = QFileInfo(fileName).lastModified();
    // The comparison is with the start of the date. In mode 0 a file changed at any time on that
    // day is outside; in mode 1 only a file changed at midnight or earlier is.
    const QDateTime midnight(date, QTime(0, 0));
    if (mode == 0)
        return modified >= midnight;
    if (mode == 1)
        return modified <= midnight;
    return false;
}
