#pragma once

class TChangeLog;

// The program (main) chooses its windows for the change log once at start-up;
// without that a change log keeps its own (none: its messages are logged).
void InstallServiceDialogs();
// Gives the change log the program's windows when they were chosen: the update
// notice, the hint about virus scanners and the message boxes of its (and its
// service client's) messages and questions. The data module calls it for the
// change log it makes.
void GiveServiceDialogs(TChangeLog& changeLog);
