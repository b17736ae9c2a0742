// HttpModule: finds and opens the shared module that holds the libcurl-backed HTTP transport
// (HttpTransport.h). The process-wide module is opened once, on a thread of its own started by the
// first StartLoadingHttpModule (the game calls it first thing; every HttpClient does too), so the
// dynamic loader's work and libcurl's set-up overlap the rest of start-up; it is kept open to the end.
//
// Where it is looked for, in order: the installed layout next to the running program
// (<bin>/../lib/lumo/); the program's own folder; the build tree it was built in (so tests and CI
// run without installing).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/net/HttpTransport.h"

namespace engine {

// The module's file name (libraries of an installed build sit in lib/lumo/ under the prefix).
inline constexpr const char* kHttpModuleFileName = "liblumo_http_curl.so";

// The places the module is looked for, in order (see above).
std::vector<std::filesystem::path> HttpModuleCandidates();

// Opens the first candidate that exists, exports the entry point and gives a transport of this
// version. Null with every candidate tried and why it failed in `error`. The handle stays open.
HttpTransport* OpenHttpModule(const std::vector<std::filesystem::path>& candidates, std::string& error);

// Starts opening the process-wide module in the background; later calls do nothing.
void StartLoadingHttpModule();

// The process-wide module without waiting: true once its loading has ended, with the transport (or
// null and why in `failure`, a text that names the module); false while it is still loading (and
// starts it if nobody has).
bool TryHttpModule(HttpTransport*& transport, std::string& failure);

// The process-wide module, waiting for it to be loaded (or loading it on this thread if nobody has).
HttpTransport* WaitForHttpModule(std::string& failure);

// Replaces where the process-wide module is looked for (a packager's own layout, tests). Only before
// its loading has started: false, and nothing changes, once it has.
bool UseHttpModuleCandidates(std::vector<std::filesystem::path> candidates);

} // namespace engine
