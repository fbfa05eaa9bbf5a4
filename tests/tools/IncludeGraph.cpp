/*
 * Scans chosen folders of a source tree for .h and .cpp files and their quoted #include lines,
 * keeping only includes that resolve to a scanned file. Scan fills m_files and m_includes; Cycles
 * and LayerFaults only read them, so Scan must run first. Cycles groups files into units (path
 * without extension), draws an edge for each header include between different units and reports
 * every group of two or more units that reach each other. LayerFaults tests each include against
 * ordered folder rules and gives it at most one message. The helpers work only on the
 * root-relative path strings.
 */
#include "tests/tools/IncludeGraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// "erp/sql/SQLCont.h" and "erp/sql/SQLCont.cpp" both give "erp/sql/SQLCont", which pairs a header
// with its source as one unit.
QString WithoutExtension(const QString& file)
{
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

// "erp/sql/SQLCont.h" gives "erp".
QString TopFolder(const QString& file)
{
    return file.section(QLatin1Char('/'), 0, 0);
}

bool InUiFolderName(const QString& name)
{
    return name == QLatin1String("ui");
}

// The floors of the program's folders, lowest first; a folder includes only its
// own floor and the floors below it. -1: a folder outside the order.
int FolderFloor(const QString& folder)
{
    static const QHash<QString, int> floors = {
        {QStringLiteral("base"), 0},     {QStringLiteral("settings"), 1}, {QStringLiteral("taxrules"), 2},
        {QStringLiteral("erp"), 3},      {QStringLiteral("service"), 3},  {QStringLiteral("export"), 4},
        {QStringLiteral("oss"), 4},      {QStringLiteral("taxora"), 4},   {QStringLiteral("app"), 5}};
    // Example: erp (3) including export (4) is a fault, while erp and service share floor 3 and
    // may include each other. Unknown folders give -1.
    return floors.value(folder, -1);
}

// The part of a divided folder a file lies in ("erp/store"), empty for a file of
// the folder itself or of its ui/.
QString PartOf(const QString& file)
{
    // "erp/store/X.h" gives "erp/store". "erp/X.h" (one slash) and "erp/ui/W.h" give an empty
    // string, which PartFloor maps to -1.
    if (file.count(QLatin1Char('/')) < 2 || InUiFolderName(file.section(QLatin1Char('/'), 1, 1)))
        return QString();
    return file.section(QLatin1Char('/'), 0, 1);
}

// The floors of the parts of erp/, lowest first: ODBC and SQL and the document
// store beside each other, the export issues on the store, the reader on all.
int PartFloor(const QString& part)
{
    static const QHash<QString, int> floors = {{QStringLiteral("erp/sql"), 0},
                                               {QStringLiteral("erp/store"), 0},
                                               {QStringLiteral("erp/issues"), 1},
                                               {QStringLiteral("erp/reader"), 2}};
    // Within erp/, store (0) including issues (1) is a fault, while sql and store may include each
    // other.
    return floors.value(part, -1);
}

bool InUiFolder(const QString& file)
{
    // "erp/ui/W.h" is true. A top-level "ui/x.h" is false, because only the second path segment
    // counts.
    return file.section(QLatin1Char('/'), 1, 1) == QLatin1String("ui") && file.count(QLatin1Char('/')) >= 2;
}

// The process's settings object: the shell (app/) and the windows (ui/) read
// it and hand the logic its settings; its own unit includes it too.
bool MayIncludeSettingsObject(const QString& file)
{
    // Both settings/GlobalLocal.h and settings/GlobalLocal.cpp qualify, since the comparison drops
    // the extension.
    return TopFolder(file) == QLatin1String("app") || InUiFolder(file)
           || WithoutExtension(file) == QLatin1String("settings/GlobalLocal");
}

// The strongly connected groups of the graph (Tarjan), each sorted, in the
// order of their first unit.
QVector<QStringList> StrongGroups(const QStringList& nodes, const QHash<QString, QStringList>& edges)
{
    QHash<QString, int> index;
    QHash<QString, int> low;
    QSet<QString> onStack;
    QStringList stack;
    QVector<QStringList> groups;
    int next = 0;
    std::function<void(const QString&)> visit = [&](const QString& v) {
        index[v] = low[v] = next++;
        stack.append(v);
        onStack.insert(v);
        for (const QString& w : edges.value(v)) {
            if (!index.contains(w)) {
                visit(w);
                // After a child returns, its low may lower this node's low.
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.contains(w)) {
                // A neighbour still on the stack lies in the current group, so its index lowers
                // low. Finished neighbours are ignored.
                low[v] = std::min(low[v], index[w]);
            }
        }
        // Only a group's root pops the stack. Every other node leaves its members there for the
        // root to collect.
        if (low[v] != index[v])
            return;
        QStringList group;
        QString w;
        do {
            w = stack.takeLast();
            onStack.remove(w);
            group.append(w);
        } while (w != v);
        group.sort();
        groups.append(group);
    };
    for (const QString& node : nodes)
        if (!index.contains(node))
            visit(node);
    // Each group is sorted already, so ordering by first member makes the output independent of
    // visit order.
    std::sort(groups.begin(), groups.end(),
              [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    return groups;
}

}

QString TIncludeGraph::TInclude::FromUnit() const
{
    return WithoutExtension(FromFile);
}

QString TIncludeGraph::TInclude::ToUnit() const
{
    return WithoutExtension(ToFile);
}

// Example: "erp/a.cpp:12 includes base/b.h".
QString TIncludeGraph::TInclude::Text() const
{
    return QStringLiteral("%1:%2 includes %3").arg(FromFile).arg(Line).arg(ToFile);
}

// Only files directly in each folder and in its immediate subfolders are collected; deeper folders
// are not scanned. Both levels are listed by name, so m_files runs folder by folder in a fixed
// order.
TIncludeGraph TIncludeGraph::Scan(const QString& root, const QStringList& folders)
{
    TIncludeGraph graph;
    const QDir rootDir(root);
    for (const QString& folder : folders) {
        // The folder, its ui/ and the parts it is divided into (erp/sql, erp/store ...).
        QStringList subs{folder};
        for (const QString& part : QDir(rootDir.filePath(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            subs.append(folder + QLatin1Char('/') + part);
        for (const QString& sub : std::as_const(subs)) {
            const QDir dir(rootDir.filePath(sub));
            const QStringList names = dir.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                                                    QDir::Name);
            for (const QString& name : names)
                graph.m_files.append(sub + QLatin1Char('/') + name);
        }
    }
    const QSet<QString> known(graph.m_files.cbegin(), graph.m_files.cend());
    // Only the quoted form is matched, with optional spaces around "#". Angle-bracket includes
    // never enter the graph.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    for (const QString& file : std::as_const(graph.m_files)) {
        QFile f(rootDir.filePath(file));
        // An unreadable file is skipped and adds no includes.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        // Counts lines from 1, so Text() gives the line of the directive.
        int line = 0;
        while (!f.atEnd()) {
            ++line;
            const QRegularExpressionMatch m = include.match(QString::fromUtf8(f.readLine()));
            if (!m.hasMatch())
                continue;
            // From the root, as the program names them; else beside the file.
            QString target = QDir::cleanPath(m.captured(1));
            // For example, "../sql/SQLCont.h" included from erp/reader/X.cpp is not a root path,
            // so it is joined to the file's folder. cleanPath then gives erp/sql/SQLCont.h.
            if (!known.contains(target))
                target = QDir::cleanPath(QFileInfo(file).path() + QLatin1Char('/') + m.captured(1));
            // Includes of files outside the scanned set, such as library headers, are dropped.
            if (known.contains(target))
                graph.m_includes.append({file, line, target});
        }
    }
    return graph;
}

QStringList TIncludeGraph::Cycles() const
{
    QStringList units;
    QHash<QString, QStringList> edges;
    for (const QString& file : m_files)
        units.append(WithoutExtension(file));
    units.removeDuplicates();
    for (const TInclude& inc : m_includes) {
        // Only header includes between different units form edges. X.cpp including X.h adds
        // nothing, nor does including a .cpp file.
        if (inc.ToFile.endsWith(QLatin1String(".h")) && inc.FromUnit() != inc.ToUnit())
            edges[inc.FromUnit()].append(inc.ToUnit());
    }

    QStringList cycles;
    for (const QStringList& group : StrongGroups(units, edges)) {
        // Single units are never cycles, since a unit's own includes were kept out of the edges.
        if (group.size() < 2)
            continue;
        const QSet<QString> members(group.cbegin(), group.cend());
        QStringList joins;
        // Every qualifying include inside the group is listed, sorted, so the message shows each
        // join that holds the cycle together.
        for (const TInclude& inc : m_includes) {
            if (inc.ToFile.endsWith(QLatin1String(".h")) && inc.FromUnit() != inc.ToUnit()
                && members.contains(inc.FromUnit()) && members.contains(inc.ToUnit()))
                joins.append(inc.Text());
        }
        joins.sort();
        cycles.append(QStringLiteral("%1 units include each other: %2 (%3)")
                          .arg(group.size())
                          .arg(group.join(QStringLiteral(", ")), joins.join(QStringLiteral("; "))));
    }
    return cycles;
}

QStringList TIncludeGraph::LayerFaults() const
{
    static const QString base = QStringLiteral("base");
    static const QString app = QStringLiteral("app");
    QStringList faults;
    // Rules are tried in order and only the first that fits is reported. For example, base/
    // including settings/GlobalLocal.h gets the base message, not the settings one. A folder
    // outside the floor order skips the floor rule as includer, and as target its -1 is never
    // above anything.
    for (const TInclude& inc : m_includes) {
        const QString from = TopFolder(inc.FromFile);
        const QString to = TopFolder(inc.ToFile);
        if (from == base && to != base)
            faults.append(inc.Text() + QStringLiteral(": base/ includes nothing of the other folders"));
        else if (from != app && to == app)
            faults.append(inc.Text() + QStringLiteral(": only app/ includes app/"));
        else if (from != app && !InUiFolder(inc.FromFile) && InUiFolder(inc.ToFile))
            faults.append(inc.Text() + QStringLiteral(": the logic includes no ui/ folder"));
        else if (FolderFloor(from) >= 0 && FolderFloor(to) > FolderFloor(from))
            faults.append(inc.Text() + QStringLiteral(": %1/ lies above %2/").arg(to, from));
        else if (from == to && PartFloor(PartOf(inc.FromFile)) >= 0
                 && PartFloor(PartOf(inc.ToFile)) > PartFloor(PartOf(inc.FromFile)))
            faults.append(inc.Text()
                          + QStringLiteral(": %1/ lies above %2/").arg(PartOf(inc.ToFile), PartOf(inc.FromFile)));
        else if (inc.ToFile == QLatin1String("settings/GlobalLocal.h") && !MayIncludeSettingsObject(inc.FromFile))
            faults.append(inc.Text() + QStringLiteral(": only app/ and ui/ read the settings object"));
    }
    // Empty when every scanned include keeps the rules.
    return faults;
}
