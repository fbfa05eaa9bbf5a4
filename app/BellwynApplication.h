#pragma once
#include <QApplication>
#include <QStringList>
#include <exception>
#include <functional>

// The program's application object: catches exceptions that escape an event
// handler. Without a handler installed the user is told and the program goes on;
// the main window installs its handler with "-DEBUG".
class TBellwynApplication : public QApplication
{
    Q_OBJECT
public:
    TBellwynApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Handles one exception that escaped an event handler (class name and message
// empty when the exception is not a standard one).
using TExceptionHandler = std::function<void(const QString& className, const QString& message)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
// Runs the installed handler, or shows the standard message.
void HandleApplicationException(const std::exception_ptr& error);

// The log text of an unhandled exception: "Program exception! \r\nStacktrace:\r\n\r\n",
// the class and message lines when there is an exception object, the exception
// address and one line per frame of the call stack.
QString ExceptionLogText(const QString& className, const QString& message, bool hasObject,
                         const QString& address, const QStringList& frames);
// The frames of the current call stack as text.
QStringList CurrentStackFrames();
