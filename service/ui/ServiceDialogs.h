#pragma once

class TChangeLog;

// Gives the change log the program's windows: the update notice, the hint
// about virus scanners and the message boxes of its (and its service
// client's) messages and questions.
void InstallServiceDialogs(TChangeLog& changeLog);
