#pragma once
#include <QString>
#include <functional>

// How a message to the user is meant; the window picks its box by it.
enum class TUserMessageKind { Information, Warning, Error, Confirmation, Plain };

// The way from the program's logic to the user: a message to show and a yes/no
// question. The window fills both with its message boxes, a test with a
// recorder. Left empty, a message reaches nobody (what must be kept is logged
// where it arises) and a question gets its first answer, "Ja", as every run
// without a window always has.
struct TUserMessages
{
    std::function<void(const QString& caption, const QString& text, TUserMessageKind kind)> Tell;
    std::function<bool(const QString& caption, const QString& text, TUserMessageKind kind)> Confirm;

    void Show(const QString& caption, const QString& text, TUserMessageKind kind) const
    {
        if (Tell)
            Tell(caption, text, kind);
    }
    bool Ask(const QString& caption, const QString& text,
             TUserMessageKind kind = TUserMessageKind::Confirmation) const
    {
        return Confirm ? Confirm(caption, text, kind) : true;
    }
};

// The messages of the service client (update check, downloads, backups of the
// configuration); the program installs its message boxes at start-up.
TUserMessages& ServiceMessages();
