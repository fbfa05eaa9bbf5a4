#pragma once
// The process's local time zone.

// Makes the C library resolve the local time zone once for the whole run. With
// TZ unset, glibc looks at /etc/localtime again on every local-time conversion
// (a file status call per date value read from a database); TZ=":/etc/localtime"
// names the same zone and is read once. A TZ set by the user is kept. Call it at
// the start of main, before any thread runs.
void ResolveTimeZoneOnce();
