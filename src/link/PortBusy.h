#pragma once
// A board whose port is there but held by another program. Without this the link monitor retries
// in silence and a command line tool says "no board appeared", which sends the operator looking
// for a cable. The tty opener reports the port; the device collects the text, which names the
// holder when the port's lock tells who it is.
#include <string>
#include <vector>

namespace kelvara {

// "The board "KM7240 A" (/dev/pts/7) is in use by kelvara-cli campaign (process 1234)." Pure; an
// empty holder reads "by another program".
std::string PortBusyText(const std::string& description, const std::string& path, const std::string& holder);

// Reports the port held elsewhere; the same text for the same port is reported once until another
// one comes. Thread-safe.
void ReportTtyBusy(const std::string& path, const std::string& description);

// The port opened: a later busy spell is reported again.
void ClearTtyBusy(const std::string& path);

// The reports since the last call, oldest first. Thread-safe.
std::vector<std::string> TakeReportedBusyPorts();

}  // namespace kelvara
