// Real video files for the video tests, made at run time with the ffmpeg tool (so no binary file is
// committed) in a temporary folder that is removed when the test program ends.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace videotest {

class GeneratedVideos {
public:
    // The clips the tests know by name (each made on first request):
    //   "testsrc-mpeg4.mp4", "testsrc-h264.mp4", "testsrc-vp8.webm": FFmpeg's test pattern, 64x48,
    //       10 frames a second, 1 second long;
    //   "redblue.mp4": 64x48, 10 frames a second, plain red for 1 second then plain blue for 1 second,
    //       a key frame every 5 frames;
    //   "tone.mp4": an MP4 file with a sound track and no picture;
    //   "mjpeg.mp4": the test pattern as Motion JPEG in MP4 (a codec the player refuses);
    //   "testsrc2-640x360.mp4" (MPEG-4 part 2), "testsrc2-640x360-h264.mp4": 4 seconds at 30 frames
    //       a second, for the benchmarks.
    static GeneratedVideos& Get();

    // The clip's path, or empty when it cannot be made; Why() then says why.
    std::filesystem::path Clip(const std::string& name);
    std::string Why(const std::string& name) const;
    const std::filesystem::path& Folder() const { return folder; }

    ~GeneratedVideos();

private:
    GeneratedVideos();
    bool HasEncoder(const std::string& encoder) const { return encoders.count(encoder) != 0; }

    std::filesystem::path folder;
    bool haveTool = false;
    std::set<std::string> encoders;
    std::map<std::string, std::filesystem::path> made;
    std::map<std::string, std::string> failures;
};

} // namespace videotest
