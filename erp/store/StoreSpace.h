#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>

// Whether a read's documents fit into the folder of the document store. The
// store takes about 1.4 KB a document (a year of a large merchant: more than a
// gigabyte); a read that runs out of room fails part way and leaves nothing
// usable, so a read that cannot fit is refused before it starts.
struct TStoreSpaceVerdict
{
    bool Enough = true;
    // Why the read is refused (for the user); empty when it may go on.
    QString Message;
    // What was compared: the folder, its free bytes (-1: unknown), the
    // documents (-1: unknown) and the bytes they need.
    QString Folder;
    qint64 FreeBytes = -1;
    qint64 Documents = -1;
    qint64 NeededBytes = 0;
};

class TStoreSpace
{
public:
    // What a document takes in the store, with a margin of about half of it.
    static constexpr qint64 kBytesPerDocument = 2048;

    // The free bytes of the file system that holds a folder; -1 when it cannot tell.
    using TFreeSpaceSource = std::function<qint64(const QString& folder)>;
    // Replaces the source of the free bytes (tests); an empty one restores the file system's.
    static void SetFreeSpaceSource(TFreeSpaceSource source);
    static qint64 FreeBytes(const QString& folder);

    static qint64 NeededBytes(qint64 documents);

    // Whether the documents that countDocuments finds (-1: it could not count)
    // fit beside the store file storeFile. The file itself counts as room: the
    // read empties the store first and writes over its pages. The documents are
    // counted only where the free bytes are known. Where the free bytes or the
    // count are unknown the read goes on: the folder may well have room, and a
    // store that runs full still fails the read with the file and the reason.
    static TStoreSpaceVerdict Check(const QString& storeFile, const std::function<qint64()>& countDocuments);
};
