// VideoModule: finds and opens the shared module that holds the FFmpeg-backed video decoder.
// Opened once per process, on the first video that is prepared, and kept open to the end.
//
// Where it is looked for, in order: the installed layout next to the running program
// (<bin>/../lib/lumo/); the program's own folder; the build tree it was built in (so tests and CI
// run without installing).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/video/VideoDecoderBackend.h"

namespace engine {

// The module's file name (libraries of an installed build sit in lib/lumo/ under the prefix).
inline constexpr const char* kVideoModuleFileName = "liblumo_video_ffmpeg.so";

// The places the module is looked for, in order (see above).
std::vector<std::filesystem::path> VideoModuleCandidates();

// Opens the first candidate that exists and exports the entry point. Null with every candidate
// tried and why it failed in `error`. The handle stays open (the program's lifetime).
VideoModuleEntry OpenVideoModule(const std::vector<std::filesystem::path>& candidates, std::string& error);

// The process-wide module: opened by the first call from VideoModuleCandidates() (or the places
// given to UseVideoModuleCandidates); a failure is remembered, so every later video fails fast with
// the same reason.
VideoModuleEntry SharedVideoModule(std::string& error);

// Replaces where the process-wide module is looked for (a packager's own layout, tests). Only before
// the first video is opened: false, and nothing changes, once it has been tried.
bool UseVideoModuleCandidates(std::vector<std::filesystem::path> candidates);

} // namespace engine
