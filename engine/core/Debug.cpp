/*
 * Turns a log call into lines on the sinks of the current world. Debug's shorthands pick a level
 * and pass through Debug::Write, which looks up the world on each call and hands the message to
 * its logger, or to a temporary console sink when there is none. The logger then gives the message
 * to its sinks in the order they were added.
 */
#include "engine/core/Debug.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/World.h"

namespace engine {

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    // Reached only by a value outside the three enumerators.
    return "info";
}

void ConsoleLogSink::Write(LogLevel level, std::string_view message) {
    std::FILE* stream = useStdout ? stdout : stderr;
    // The message is a view that need not end in a null, so its length is passed along; the level
    // names are literals and do end in one.
    std::fprintf(stream, "[%s] %.*s\n", LogLevelName(level).data(), static_cast<int>(message.size()),
                 message.data());
}

FileLogSink::FileLogSink(const std::filesystem::path& path) : out(path, std::ios::app) {}

void FileLogSink::Write(LogLevel level, std::string_view message) {
    out << '[' << LogLevelName(level) << "] " << message << '\n';
    out.flush();
}

void CaptureLogSink::Write(LogLevel level, std::string_view message) {
    entries.push_back({level, std::string(message)});
}

int CaptureLogSink::Count(LogLevel level, std::string_view fragment) const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.level == level && e.message.find(fragment) != std::string::npos;
    }));
}

bool CaptureLogSink::Contains(std::string_view fragment) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return e.message.find(fragment) != std::string::npos; });
}

void Logger::AddSink(std::shared_ptr<LogSink> sink) {
    sinks.push_back(std::move(sink));
}

// Compares pointers and drops each occurrence, so a sink added twice is gone after one call.
void Logger::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Logger::Write(LogLevel level, std::string_view message) {
    // A sink may log in turn; iterate a copy of the list.
    auto snapshot = sinks;
    // The copied pointers also keep a sink alive if it is removed during the loop; it still gets
    // this message.
    for (const auto& sink : snapshot) {
        sink->Write(level, message);
    }
}

void Debug::Write(LogLevel level, std::string_view message) {
    if (World* world = World::Current()) {
        world->Log().Write(level, message);
    } else {
        ConsoleLogSink().Write(level, message);
    }
}

void Debug::Log(std::string_view message) {
    Write(LogLevel::Info, message);
}

void Debug::LogWarning(std::string_view message) {
    Write(LogLevel::Warning, message);
}

void Debug::LogError(std::string_view message) {
    Write(LogLevel::Error, message);
}

} // namespace engine
