#pragma once
#include <QString>

// The one diagnostic channel of the program.
//
// WriteLog appends one line "dd.MM.yyyy / HH:mm:ss: message" (CR LF, UTF-8) to
// "log.txt" in the named folder, or in the log folder of the settings object
// when the folder is empty. Passwords of connection strings in the message are
// masked (MaskConnectionPasswords). The file is only ever appended to; a log
// that cannot be written is skipped silently and never stops the caller.
void WriteLog(const QString& message, const QString& folder = QString());

// The folder of log.txt when the caller names none; set by the settings object.
// Without one set, the application's folder in the Documents folder.
void SetLogFolder(const QString& folder);
QString CurrentLogFolder();

// Replaces the value of every secret key of a connection string by "xxxxx".
// Keys: the keywords ODBC drivers take a secret under (PWD, Password,
// KeyStoreSecret, ClientKey, ... see SecretKeys in Log.cpp) in any letter case,
// as a whole name at the start of the text or after a character that is not
// part of a name (";PWD=", " Password=", ...), any blanks (space, tab, ...)
// around "=". The value runs up to the next ";" (or line end); a braced value
// ("PWD={a;b}", "}}" standing for "}") is masked as a whole. Everything else is
// kept as it was. The one mask for every place that logs, shows, stores or
// uploads a connection string.
QString MaskConnectionPasswords(const QString& text);
