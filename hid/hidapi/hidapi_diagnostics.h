// Why the hidapi build of the HID library failed to open a device or to
// move a report: the library's statuses only tell success from failure, so
// the reason (hidapi's error text and the errno) is kept here, and printed to
// stderr as it happens when the environment has TAVOLIX_DEBUG=1.
#pragma once

#include <string>

// The last failure of an open or a transfer, as one line of text; empty
// before the first one.
std::string HidapiLastFailure();
// true when TAVOLIX_DEBUG is "1"; read at each failure.
bool HidapiDebugEnabled();
