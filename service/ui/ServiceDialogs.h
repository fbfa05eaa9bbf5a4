#pragma once

// Installs the windows of the service client behind the change log's seams:
// the update notice and the hint about virus scanners.
void InstallServiceDialogs();
