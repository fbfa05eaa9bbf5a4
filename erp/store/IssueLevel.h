#pragma once

// How grave the issues of a document or of an export run are. The store keeps a
// document's level as this number (its issue-level column), and the document
// list colours and filters its rows by it.
enum class TIssueLevel {
    // Nothing to tell: a document without issues. An export run uses the same
    // level for a notice worth knowing that leaves nothing missing or wrong in its files.
    None = 0,
    Information = None,
    // The files are complete, but a value was changed or left out.
    Warning = 1,
    // A document or a file is missing from the output, or the document cannot be exported as it stands.
    Error = 2,
    // A further level that no read of this program sets (a store filled elsewhere may
    // carry it): the document filter has a switch of its own for it, and the DATEV
    // export can be told to pass over its documents.
    Further = 20,
};
