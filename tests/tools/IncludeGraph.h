#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// The include graph of the program's units, read from the source tree.
//
// A unit is a header and the source file beside it, named by its path without
// the extension ("settings/GlobalLocal"). Unit A includes unit B when A.h or
// A.cpp includes B.h. Includes are named from the source root
// ("settings/GlobalLocal.h"), as the program writes them; an include of a file
// outside the scanned folders (Qt, the standard library) is no edge.
class TIncludeGraph
{
public:
    // One include of a file of the scanned folders.
    struct TInclude
    {
        QString FromFile; // "settings/GlobalLocal.cpp"
        int Line = 0;
        QString ToFile;   // "settings/GloJTL.h"

        QString FromUnit() const;
        QString ToUnit() const;
        // "settings/GlobalLocal.cpp:6 includes settings/GloJTL.h"
        QString Text() const;
    };

    // Reads the .h and .cpp files of the folders (each with its ui/ folder) below root.
    static TIncludeGraph Scan(const QString& root, const QStringList& folders);

    const QStringList& Files() const { return m_files; }
    const QVector<TInclude>& Includes() const { return m_includes; }

    // Every group of two or more units that include each other, directly or
    // round a circle: one line per group, naming its units and the includes
    // that join them. Empty when the graph has no cycle.
    QStringList Cycles() const;

    // Includes that run up the layers, one line each: a file in base/ that
    // includes a file of another of the folders; a file outside app/ that
    // includes app/; a file of a folder's logic (not a ui/ folder, not app/)
    // that includes a ui/ folder; a file that includes a folder above its own in
    // the order base, settings, taxrules, erp and service, export, oss and
    // taxora, app (folders of one floor may include each other).
    QStringList LayerFaults() const;

private:
    QStringList m_files;
    QVector<TInclude> m_includes;
};
