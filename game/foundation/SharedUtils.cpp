/*
 * Implements three independent helpers: the lookup of the project's meta file, the prefixed log
 * calls and the scan of reply bodies for refusal words. The six log calls differ only in their
 * prefix and meet in Write, which holds the single switch check. Both reply tests share
 * HasErrorWord.
 */
#include "game/foundation/SharedUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>
#include <string>

#include "engine/core/Debug.h"
#include "engine/data/Json.h"
#include "engine/util/AtomicFile.h"

namespace {

constexpr std::string_view kLumoPrefix = "Lumoworks: ";
constexpr std::string_view kQuPrefix = "Coinwell: ";

void Write(std::string_view prefix, std::string_view message) {
    // Read at the moment of the call: the back end may switch logs on or off during the run.
    if (!SharedUtils::EnableLogs) {
        return;
    }
    // The prefix and the message are joined in one buffer reserved at full size, so the line needs
    // at most one allocation.
    std::string line;
    line.reserve(prefix.size() + message.size());
    line.append(prefix).append(message);
    engine::Debug::Log(line);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Matches substrings, not whole words: "LevelFailed" becomes "levelfailed" and counts as a
// refusal, unless ignoreFailed is set. The other three words are looked for either way, so
// "LevelFailed: Invalid id" is a refusal in both modes. An empty query gives false.
bool HasErrorWord(std::string_view query, bool ignoreFailed) {
    const std::string lower = Lower(query);
    constexpr std::array<std::string_view, 4> words{"failed", "sorry", "invalid", "mismatch"};
    for (std::string_view word : words) {
        if (ignoreFailed && word == "failed") {
            continue;
        }
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string SharedUtils::GetSavePath() {
    // The content folder plays the part of the application's data folder.
    std::filesystem::path content = std::filesystem::absolute(engine::World::Require().ContentRoot());
    content = content.lexically_normal();
    // For "/game/content/" the file name is empty, and parent_path() only strips the separator,
    // giving "/game/content"; the next parent_path() then gives "/game". Without this step the
    // result would lie inside the content folder.
    if (!content.has_filename()) {
        content = content.parent_path(); // "content/" normalises with a trailing separator
    }
    const std::filesystem::path folder = content.parent_path().string() + "/ProjectSettings";
    return (folder / "ProjectMeta.asset").string();
}

std::optional<ProjectMeta> SharedUtils::GetMeta() {
    const std::string path = GetSavePath();
    // A missing file is a normal answer, so it returns none without a log entry; only text that
    // fails to parse is warned about.
    if (!std::filesystem::is_regular_file(path)) {
        return std::nullopt;
    }
    const std::optional<std::string> text = engine::ReadFile(path);
    if (!text) {
        return std::nullopt;
    }
    try {
        // ProjectMeta reads no fields, so a result says that the text parsed and nothing about its
        // content.
        return engine::Json::FromJson<ProjectMeta>(*text);
    } catch (const std::exception& e) {
        engine::Debug::LogWarning("SharedUtils.GetMeta: " + path + " is not a meta record: " + e.what());
        return std::nullopt;
    }
}

void SharedUtils::ShowMessage_Lumo(std::string_view message) {
    Write(kLumoPrefix, message);
}
void SharedUtils::ShowWarning_Lumo(std::string_view message) {
    Write(kLumoPrefix, message);
}
void SharedUtils::ShowError_Lumo(std::string_view message) {
    Write(kLumoPrefix, message);
}
void SharedUtils::ShowMessage_Qu(std::string_view message) {
    Write(kQuPrefix, message);
}
void SharedUtils::ShowWarning_Qu(std::string_view message) {
    Write(kQuPrefix, message);
}
void SharedUtils::ShowError_Qu(std::string_view message) {
    Write(kQuPrefix, message);
}

bool SharedUtils::HasError_Qu(std::string_view query) {
    return HasErrorWord(query, false);
}

bool SharedUtils::HasError_Lumo(std::string_view query, bool ignore) {
    return HasErrorWord(query, ignore);
}
