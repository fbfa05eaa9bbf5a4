/*
 * Catches exceptions that escape event delivery in notify and passes them to
 * HandleApplicationException. That function pulls the demangled class name and message out of a
 * standard exception and gives them to a handler kept in a function-local static; when no handler
 * is set it shows a message box instead. ExceptionLogText and CurrentStackFrames build the text of
 * a crash log from the exception data and the execinfo backtrace of the calling thread.
 */
#include "app/BellwynApplication.h"

#include "base/ui/Prompt.h"

#include <QCoreApplication>
#include <cxxabi.h>
#include <execinfo.h>
#include <typeinfo>

namespace {
TExceptionHandler& Handler()
{
    // The function-local static is built on first use, so the handler exists whatever the order of
    // static initialisation.
    static TExceptionHandler handler;
    return handler;
}

QString Demangled(const char* name)
{
    int status = 0;
    // Demangling fails (status non-zero, text null) for names that are not mangled C++ names, and
    // the raw name is then used; free on null does nothing.
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && text ? text : name);
    std::free(text);
    return result;
}
}

TBellwynApplication::TBellwynApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TBellwynApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

void SetApplicationExceptionHandler(TExceptionHandler handler)
{
    Handler() = std::move(handler);
}

void HandleApplicationException(const std::exception_ptr& error)
{
    QString className;
    QString message;
    // Non-standard exceptions fall into the empty catch-all and leave both strings empty, so a
    // handler sees empty class and message and the message box shows the fallback text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        className = Demangled(typeid(e).name());
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    if (Handler()) {
        Handler()(className, message);
        return;
    }
    ShowMessageBox(QCoreApplication::applicationName(),
                   message.isEmpty() ? QStringLiteral("Unbekannter Fehler") : message, TMsgDlgType::Error);
}

QString ExceptionLogText(const QString& className, const QString& message, bool hasObject, const QString& address,
                         const QStringList& frames)
{
    QString text = QStringLiteral("Program exception! \r\nStacktrace:\r\n\r\n");
    if (hasObject)
        text += QStringLiteral("Exception class: ") + className + QStringLiteral("\r\n") + QStringLiteral("Message: ")
            + message + QStringLiteral("\r\n");
    text += address;
    for (const QString& frame : frames)
        text += QStringLiteral("\r\n") + frame;
    return text;
}

QStringList CurrentStackFrames()
{
    void* addresses[64];
    // At most 64 frames, innermost first; deeper stacks are cut off. backtrace_symbols returns one
    // allocated block that is freed below; when it fails, each frame becomes an empty line so the
    // count still equals n.
    const int n = backtrace(addresses, 64);
    QStringList frames;
    char** symbols = backtrace_symbols(addresses, n);
    for (int i = 0; i < n; ++i)
        frames << QString::fromLocal8Bit(symbols ? symbols[i] : "");
    std::free(symbols);
    return frames;
}
