#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/image/ImageCodecs.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "engine/image/DecodeImage.h"

// libjpeg reports errors through its error manager, which here jumps back with longjmp. As for PNG,
// everything that must outlive a jump lives in JpegDecodeState, owned by DecodeJpeg; RunJpegDecode,
// the frame that calls setjmp, keeps only trivial locals.

namespace engine::detail {
namespace {

struct JpegDecodeState;

// libjpeg hands callbacks only its own structs, so ours start with them and are cast back.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    JpegDecodeState* state;
};

struct JpegProgress {
    jpeg_progress_mgr pub;
    int maxScans;
};

struct JpegDecodeState {
    jpeg_decompress_struct cinfo{}; // zeroed, so destroying it is safe even if creation failed
    JpegErrorManager errors{};
    JpegProgress progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX + 16] = {};
    std::vector<uint8_t> pixels;

    ~JpegDecodeState() { jpeg_destroy_decompress(&cinfo); }
};

[[noreturn]] void Fail(j_common_ptr cinfo) {
    JpegDecodeState& state = *reinterpret_cast<JpegErrorManager*>(cinfo->err)->state;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(state.message, sizeof state.message, "JPEG: %s", text);
    std::longjmp(state.jump, 1);
}

void OnJpegError(j_common_ptr cinfo) {
    Fail(cinfo);
}

// libjpeg recovers from corrupt data with a warning (level -1) and carries on with made-up pixels:
// a truncated download would come out grey at the bottom. Downloaded pictures are all or nothing,
// so any warning fails the decode. Trace messages (level >= 0) are ignored.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0) {
        Fail(cinfo);
    }
}

// Called by libjpeg while it consumes input. Each scan of a progressive file passes over the whole
// image, so a file of thousands of tiny scans costs thousands of passes: refuse it at the limit.
void OnJpegProgress(j_common_ptr cinfo) {
    const auto* progress = reinterpret_cast<const JpegProgress*>(cinfo->progress);
    const int scans = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scans > progress->maxScans) {
        JpegDecodeState& state = *reinterpret_cast<JpegErrorManager*>(cinfo->err)->state;
        std::snprintf(state.message, sizeof state.message, "JPEG: more than %d scans", progress->maxScans);
        std::longjmp(state.jump, 1);
    }
}

void Refuse(JpegDecodeState& s, const char* reason) {
    std::snprintf(s.message, sizeof s.message, "JPEG: %s", reason);
    std::longjmp(s.jump, 1);
}

bool RunJpegDecode(JpegDecodeState& s, std::span<const uint8_t> bytes, const ImageLimits& limits) {
    s.cinfo.err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = OnJpegError;
    s.errors.pub.emit_message = OnJpegMessage;
    s.errors.state = &s;
    if (setjmp(s.jump)) {
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.progress.pub.progress_monitor = OnJpegProgress;
    s.progress.maxScans = limits.maxJpegScans;
    s.cinfo.progress = &s.progress.pub;
    jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));

    // Header first (up to the first scan); markers such as EXIF and comments are not kept.
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) {
        Refuse(s, "no image in the data");
    }
    if (s.cinfo.image_width > static_cast<JDIMENSION>(limits.maxWidth) ||
        s.cinfo.image_height > static_cast<JDIMENSION>(limits.maxHeight)) {
        Refuse(s, "the image is larger than the allowed size");
    }
    // libjpeg-turbo converts only these to RGBA; CMYK and YCCK are refused here, before any of
    // their (up to four-component) coefficient memory is taken.
    const J_COLOR_SPACE source = s.cinfo.jpeg_color_space;
    if (source != JCS_GRAYSCALE && source != JCS_YCbCr && source != JCS_RGB) {
        Refuse(s, "unsupported colour space (only grayscale, YCbCr and RGB)");
    }
    s.cinfo.out_color_space = JCS_EXT_RGBA;

    // For progressive and multi-scan files this consumes every scan, under the scan limit.
    if (!jpeg_start_decompress(&s.cinfo)) {
        Refuse(s, "the data ends early (truncated file)");
    }
    const JDIMENSION width = s.cinfo.output_width;
    const JDIMENSION height = s.cinfo.output_height;
    if (s.cinfo.output_components != 4 || width == 0 || height == 0) {
        Refuse(s, "conversion to RGBA failed");
    }

    // Rows are decoded straight into the final buffer, a few at a time.
    const std::size_t rowBytes = std::size_t{width} * 4;
    s.pixels.resize(rowBytes * height);
    constexpr int BatchRows = 16;
    JSAMPROW rows[BatchRows];
    while (s.cinfo.output_scanline < height) {
        const JDIMENSION first = s.cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(BatchRows, height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = s.pixels.data() + rowBytes * (first + i);
        }
        if (jpeg_read_scanlines(&s.cinfo, rows, count) == 0) {
            Refuse(s, "the data ends early (truncated file)");
        }
    }
    // Reading on to EOI makes a file cut after its last row, or with scans left over, fail too.
    if (!jpeg_finish_decompress(&s.cinfo)) {
        Refuse(s, "unexpected data after the image");
    }
    return true;
}

} // namespace

bool DecodeJpeg(std::span<const uint8_t> bytes, const ImageLimits& limits, DecodedImage& result,
                std::string& message) {
    JpegDecodeState state;
    if (!RunJpegDecode(state, bytes, limits)) {
        message = state.message;
        return false;
    }
    result.width = static_cast<int>(state.cinfo.output_width);
    result.height = static_cast<int>(state.cinfo.output_height);
    result.rgba = std::move(state.pixels);
    return true;
}

} // namespace engine::detail
