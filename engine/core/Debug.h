// The engine log: Debug::Log, LogWarning and LogError go to the sinks of the world in force
// (console, file, and the capturing sink that tests read). Without a world they go to stderr.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view message) = 0;
};

// Writes "[warning] text" lines to stderr (or stdout when asked).
class ConsoleLogSink final : public LogSink {
public:
    explicit ConsoleLogSink(bool toStdout = false) : useStdout(toStdout) {}
    void Write(LogLevel level, std::string_view message) override;

private:
    bool useStdout;
};

// Appends lines to a file, flushed per line so that a crash keeps what came before it.
class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(const std::filesystem::path& path);
    void Write(LogLevel level, std::string_view message) override;

private:
    std::ofstream out;
};

// Records every entry; tests read it.
class CaptureLogSink final : public LogSink {
public:
    struct Entry {
        LogLevel level;
        std::string message;
    };
    void Write(LogLevel level, std::string_view message) override;

    const std::vector<Entry>& Entries() const { return entries; }
    void Clear() { entries.clear(); }
    // Number of entries of `level` whose text contains `fragment`.
    int Count(LogLevel level, std::string_view fragment = {}) const;
    bool Contains(std::string_view fragment) const;

private:
    std::vector<Entry> entries;
};

class Logger {
public:
    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const std::shared_ptr<LogSink>& sink);
    void ClearSinks() { sinks.clear(); }
    void Write(LogLevel level, std::string_view message);

private:
    std::vector<std::shared_ptr<LogSink>> sinks;
};

class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void Write(LogLevel level, std::string_view message);
};

} // namespace engine
