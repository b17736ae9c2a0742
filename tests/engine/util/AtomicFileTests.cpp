#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/util/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

using engine::ReadFile;
using engine::WriteFileAtomic;

// A fresh folder per test, removed afterwards.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder =
            fs::temp_directory_path() / ("engine-util-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    void TearDown() override {
        engine::testhooks::afterTempWritten = nullptr;
        engine::testhooks::afterFlush = nullptr;
        fs::remove_all(folder);
    }

    // Every entry of the folder, so a leftover temporary file shows up.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, WritesAndReplaces) {
    const fs::path path = folder / "prefs.json";
    const std::string binary("a\0b\xff\n", 5);
    // Longer, shorter, empty, binary: each write leaves exactly its own bytes behind.
    for (const std::string& content :
         {std::string(100000, 'x'), std::string("{\"a\":1}"), std::string(), binary}) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(path, content, &error)) << error;
        EXPECT_EQ(ReadFile(path), content);
        EXPECT_EQ(Entries(), std::vector<std::string>{"prefs.json"});
    }
}

TEST_F(AtomicFileTest, CreatesMissingFolders) {
    const fs::path path = folder / "a" / "b" / "c.txt";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "deep", &error)) << error;
    EXPECT_EQ(ReadFile(path), "deep");
}

TEST_F(AtomicFileTest, HookSeesTheCompleteTemporaryFileNextToTheTarget) {
    const fs::path path = folder / "save.json";
    fs::path seenPath;
    std::optional<std::string> seenContent;
    engine::testhooks::afterTempWritten = [&](const fs::path& tempPath) {
        seenPath = tempPath;
        seenContent = ReadFile(tempPath);
    };
    ASSERT_TRUE(WriteFileAtomic(path, "new content"));
    EXPECT_EQ(seenPath.parent_path(), folder);
    EXPECT_EQ(seenPath.filename().string().rfind("save.json.tmp-", 0), 0u) << seenPath;
    EXPECT_EQ(seenContent, "new content");
    EXPECT_FALSE(fs::exists(seenPath));
}

TEST_F(AtomicFileTest, OldContentSurvivesACrashBeforeTheRename) {
    const fs::path path = folder / "save.json";
    const std::string oldContent = R"({"level":3,"coins":120})";
    ASSERT_TRUE(WriteFileAtomic(path, oldContent));

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child dies the hard way at the hook, telling the parent where its temporary file is.
        ::close(pipeFds[0]);
        engine::testhooks::afterTempWritten = [&](const fs::path& tempPath) {
            const std::string text = tempPath.string();
            [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
            ::_exit(1);
        };
        WriteFileAtomic(path, R"({"level":4,"coins":999})");
        ::_exit(0); // reached only if the hook never ran
    }
    ::close(pipeFds[1]);
    std::string tempText;
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        tempText.append(buffer, static_cast<size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 1) << "the child died at the hook";

    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_EQ(ReadFile(tempText), R"({"level":4,"coins":999})") << "the crash left the full new file aside";

    // The next write steps over the crashed one's leftover and works normally.
    ASSERT_TRUE(WriteFileAtomic(path, "after"));
    EXPECT_EQ(ReadFile(path), "after");
}

TEST_F(AtomicFileTest, ParentThatIsAFileFails) {
    // Tests run as root, so folder permissions would not stop the write; a file in the way does.
    const fs::path blocker = folder / "blocker";
    ASSERT_TRUE(WriteFileAtomic(blocker, "not a folder"));
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(blocker / "prefs.json", "x", &error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;
    EXPECT_FALSE(WriteFileAtomic(blocker / "sub" / "prefs.json", "x"));
    EXPECT_EQ(ReadFile(blocker), "not a folder");
    EXPECT_EQ(Entries(), std::vector<std::string>{"blocker"});
}

TEST_F(AtomicFileTest, FailedRenameRemovesTheTemporaryFileAndLeavesTheTarget) {
    // A non-empty folder where the file should go: everything works up to the rename, which fails.
    const fs::path path = folder / "taken";
    fs::create_directories(path / "inside");
    bool tempWritten = false;
    engine::testhooks::afterTempWritten = [&](const fs::path&) { tempWritten = true; };
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(path, "content", &error));
    EXPECT_TRUE(tempWritten);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken"});
}

TEST_F(AtomicFileTest, NoFileNameFails) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(folder / "", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Entries().empty());
}

TEST_F(AtomicFileTest, ConcurrentWritersNeverMix) {
    const fs::path path = folder / "shared.bin";
    constexpr int writers = 4;
    constexpr int rounds = 5;
    std::vector<std::thread> threads;
    std::vector<int> failures(writers, 0);
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            const std::string content(200000, static_cast<char>('a' + w));
            for (int r = 0; r < rounds; ++r) {
                failures[static_cast<size_t>(w)] += WriteFileAtomic(path, content) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::count(failures.begin(), failures.end(), 0), writers);
    const std::optional<std::string> content = ReadFile(path);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->size(), 200000u);
    EXPECT_EQ(std::count(content->begin(), content->end(), content->front()), 200000) << "one writer's bytes";
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared.bin"});
}

TEST_F(AtomicFileTest, ReadFileOfMissingFileOrFolderIsEmpty) {
    EXPECT_EQ(ReadFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(ReadFile(folder), std::nullopt);
}

// Only files of our naming whose writer is gone are removed; the rest of the folder is left as it is.
TEST_F(AtomicFileTest, StaleTemporaryFilesOfDeadWritersAreRemoved) {
    // A pid that no process has now: a child that has exited and been reaped.
    const pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::string self = std::to_string(::getpid());
    const std::string alive = std::to_string(::getppid());
    for (const std::string& name : std::vector<std::string>{
             "SavedGame.json.tmp-" + gone + "-0", "PlayerPrefs.json.tmp-" + gone + "-17", // stale
             "SavedGame.json.tmp-" + self + "-3",                                         // this process's
             "SavedGame.json.tmp-" + alive + "-1",                                        // a live process's
             "SavedGame.json", "notes.tmp-abc-1", "SavedGame.json.tmp-" + gone,
             "SavedGame.json.tmp-" + gone + "-", ".tmp-" + gone + "-1",
             "SavedGame.json.tmp-" + gone + "-1x"}) {
        std::ofstream(folder / name) << "x";
    }
    fs::create_directory(folder / ("Folder.tmp-" + gone + "-2"));
    fs::create_symlink(folder / "SavedGame.json", folder / ("Link.tmp-" + gone + "-4"));

    std::vector<std::string> removed;
    EXPECT_EQ(engine::RemoveStaleTempFiles(folder, &removed), 2);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"PlayerPrefs.json.tmp-" + gone + "-17",
                                                 "SavedGame.json.tmp-" + gone + "-0"}));
    for (const std::string& name : removed) {
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
    EXPECT_EQ(Entries().size(), 10u) << "everything else stays";
    EXPECT_EQ(engine::RemoveStaleTempFiles(folder / "missing"), 0);
}

} // namespace

// What reaches the disk: a durable write flushes its temporary file and then the folder (for the
// rename); an atomic-only one flushes nothing and still leaves exactly its bytes and no temporary
// file; FlushToDisk makes such a file durable by flushing it and its folder, and fails with a
// reason when there is no file.
TEST_F(AtomicFileTest, DurableWritesFlushFileAndFolderAndAtomicOnlyWritesFlushNothing) {
    std::vector<fs::path> flushed;
    engine::testhooks::afterFlush = [&flushed](const fs::path& what) { flushed.push_back(what); };
    const fs::path path = folder / "notes.json";
    struct Case {
        const char* name;
        engine::WriteDurability durability;
        bool durable;
    };
    const Case cases[] = {{"durable", engine::WriteDurability::Durable, true},
                          {"atomic only", engine::WriteDurability::AtomicOnly, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flushed.clear();
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(path, c.name, &error, c.durability)) << error;
        EXPECT_EQ(ReadFile(path), std::string(c.name));
        EXPECT_EQ(Entries(), std::vector<std::string>{"notes.json"});
        if (c.durable) {
            ASSERT_EQ(flushed.size(), 2u);
            EXPECT_EQ(flushed[0].parent_path(), folder);
            EXPECT_NE(flushed[0].filename().string().find("notes.json.tmp-"), std::string::npos)
                << flushed[0];
            EXPECT_EQ(flushed[1], folder);
        } else {
            EXPECT_TRUE(flushed.empty());
        }
    }
    flushed.clear();
    std::string error;
    ASSERT_TRUE(engine::FlushToDisk(path, &error)) << error;
    EXPECT_EQ(flushed, (std::vector<fs::path>{path, folder}));
    EXPECT_FALSE(engine::FlushToDisk(folder / "absent.json", &error));
    EXPECT_NE(error.find("absent.json"), std::string::npos) << error;
}
