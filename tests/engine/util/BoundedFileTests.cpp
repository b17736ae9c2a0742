/*
 * Checks that a bounded read returns a small regular file whole and turns anything else into a
 * status with a readable reason. Each test works in its own temporary folder, filled with real
 * files, links and a FIFO. System errors that are hard to provoke are injected through a global
 * hook, which the fixture clears after each test.
 */
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/util/BoundedFile.h"

namespace {

namespace fs = std::filesystem;
using engine::BoundedReadStatus;
using engine::ReadFileBounded;

class BoundedFileTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep parallel runs apart; the folder is still emptied
        // first, since an earlier run with the same id may have left files behind.
        folder =
            fs::temp_directory_path() / ("bounded-file-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The hook is global and would otherwise carry its fault into the next test.
        engine::testhooks::boundedReadFault = nullptr;
        fs::remove_all(folder);
    }
    fs::path folder;
};

} // namespace

TEST_F(BoundedFileTest, ReadsARegularFileWholeAndThroughALink) {
    // The explicit length of 2 is needed because the second literal starts with a zero byte and
    // would otherwise count as an empty string.
    const std::string bytes = std::string("{\"a\":1}\n") + std::string("\0\xff", 2);
    std::ofstream(folder / "f", std::ios::binary) << bytes;
    fs::create_symlink(folder / "f", folder / "link");
    for (const char* name : {"f", "link"}) {
        const auto read = ReadFileBounded(folder / name);
        EXPECT_TRUE(read.Ok()) << name << ": " << read.reason;
        EXPECT_EQ(read.content, bytes);
        EXPECT_TRUE(read.reason.empty());
    }
    // The unnamed stream creates the file and closes it at once. An empty file is a successful
    // read, not a missing one.
    std::ofstream(folder / "empty");
    EXPECT_TRUE(ReadFileBounded(folder / "empty").Ok());
}

// None of these may block, swamp memory or pass as content.
TEST_F(BoundedFileTest, RefusesWhatIsNotASmallRegularFile) {
    struct Case {
        const char* name;
        // Creates the obstacle inside the given folder and returns the path to read.
        std::function<fs::path(const fs::path&)> make;
        BoundedReadStatus status;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const fs::path& f) { return f / "missing"; }, BoundedReadStatus::NotFound,
         "does not exist"},
        {"under a file",
         [](const fs::path& f) {
             // The system reports a parent that is not a folder with a different error (ENOTDIR)
             // than a missing name (ENOENT), yet both must come out as NotFound.
             std::ofstream(f / "plain");
             return f / "plain" / "x";
         },
         BoundedReadStatus::NotFound, "does not exist"},
        {"a folder", [](const fs::path& f) { return f; }, BoundedReadStatus::NotRegular, "is a folder"},
        {"a FIFO without a writer",
         [](const fs::path& f) {
             // An ordinary open for reading waits until a writer appears, so a reader without a
             // guard would hang here.
             EXPECT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
             return f / "fifo";
         },
         BoundedReadStatus::NotRegular, "is a FIFO"},
        {"a link to /dev/zero",
         [](const fs::path& f) {
             // Reading this device never reaches an end. Going through a link shows that the kind
             // of the target counts, not that of the link.
             fs::create_symlink("/dev/zero", f / "zero");
             return f / "zero";
         },
         BoundedReadStatus::NotRegular, "is a device"},
        {"one byte over the cap",
         [](const fs::path& f) {
             std::ofstream(f / "big") << std::string(1025, 'x');
             return f / "big";
         },
         BoundedReadStatus::TooLarge, "is larger than 1024 bytes"},
        {"a dangling link",
         [](const fs::path& f) {
             // The link itself exists, but its target does not.
             fs::create_symlink(f / "gone", f / "dangling");
             return f / "dangling";
         },
         BoundedReadStatus::NotFound, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make(folder);
        const auto read = ReadFileBounded(path, 1024);
        EXPECT_EQ(read.status, c.status);
        EXPECT_TRUE(read.content.empty());
        EXPECT_NE(read.reason.find(c.reason), std::string::npos) << read.reason;
        // The reason names the path as the caller gave it, which for a link is the link's own
        // path.
        EXPECT_NE(read.reason.find(path.string()), std::string::npos) << read.reason;
    }
    // Together with the 1025 byte case this pins the limit: 1024 passes, one more byte is refused.
    std::ofstream(folder / "exact") << std::string(1024, 'x');
    EXPECT_TRUE(ReadFileBounded(folder / "exact", 1024).Ok()) << "the cap itself is allowed";
}

TEST_F(BoundedFileTest, FailuresCompareByKindAndSystemError) {
    std::ofstream(folder / "f") << "x";
    // Static, so the lambda can read it without a capture and later assignments take effect
    // without setting the hook again.
    static int fault = 0;
    engine::testhooks::boundedReadFault = [](const fs::path&) { return fault; };
    fault = EIO;
    const auto first = ReadFileBounded(folder / "f");
    EXPECT_EQ(first.status, BoundedReadStatus::Failed);
    EXPECT_NE(first.reason.find("Input/output error"), std::string::npos) << first.reason;
    // Two separate reads that fail with EIO count as the same failure; the later comparisons
    // change just the fault, to EMFILE and then to 0, and must differ.
    EXPECT_TRUE(first.SameFailure(ReadFileBounded(folder / "f")));
    fault = EMFILE;
    EXPECT_FALSE(first.SameFailure(ReadFileBounded(folder / "f")));
    fault = 0;
    EXPECT_FALSE(first.SameFailure(ReadFileBounded(folder / "f")));
}
