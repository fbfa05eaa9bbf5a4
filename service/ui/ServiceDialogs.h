#pragma once

// Installs the windows of the service client behind the change log's seams:
// the update notice, the hint about virus scanners and the message boxes of
// the service client's messages and questions.
void InstallServiceDialogs();
