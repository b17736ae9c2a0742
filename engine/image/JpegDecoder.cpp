#include <algorithm>
#include <csetjmp>
#include <cstdint>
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
    int64_t maxScanPixels;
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

// Called by libjpeg while it consumes input: the backstop of the count made before decoding (which
// stops at the first marker it cannot walk), so that no file passes the scan or work limits.
void OnJpegProgress(j_common_ptr cinfo) {
    const auto* progress = reinterpret_cast<const JpegProgress*>(cinfo->progress);
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int scans = d->input_scan_number;
    const int64_t pixels = int64_t{d->image_width} * int64_t{d->image_height};
    if (scans > progress->maxScans || scans * pixels > progress->maxScanPixels) {
        JpegDecodeState& state = *reinterpret_cast<JpegErrorManager*>(cinfo->err)->state;
        std::snprintf(state.message, sizeof state.message,
                      "JPEG: scan %d passes the limit of %d scans or %lld scan pixels", scans,
                      progress->maxScans, static_cast<long long>(progress->maxScanPixels));
        std::longjmp(state.jump, 1);
    }
}

// Counts the scans (SOS markers) of a file by walking its marker segments and skipping the
// entropy-coded data of each scan, without decoding. Stops once `stopAfter` scans are seen, or at
// the first thing that is not a well-formed marker (the decoder then reports the damage).
int CountJpegScans(std::span<const uint8_t> bytes, int stopAfter) {
    const std::size_t n = bytes.size();
    std::size_t i = 2; // after SOI
    int scans = 0;
    while (i + 1 < n && scans < stopAfter) {
        if (bytes[i] != 0xFF) {
            return scans;
        }
        while (i < n && bytes[i] == 0xFF) { // fill bytes before a marker
            ++i;
        }
        if (i >= n) {
            return scans;
        }
        const uint8_t marker = bytes[i++];
        if (marker == 0xD9) { // EOI
            return scans;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { // no length
            continue;
        }
        if (i + 1 >= n) {
            return scans;
        }
        const std::size_t length = (std::size_t{bytes[i]} << 8) | bytes[i + 1];
        if (length < 2) {
            return scans;
        }
        i += length;
        if (marker != 0xDA) {
            continue;
        }
        ++scans;
        // Entropy-coded data: a 0xFF is followed by 0x00 (a stuffed byte) or a restart marker;
        // anything else starts the next marker segment.
        while (i + 1 < n) {
            if (bytes[i] == 0xFF) {
                const uint8_t next = bytes[i + 1];
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) {
                    break;
                }
                i += next == 0xFF ? 1 : 2;
                continue;
            }
            ++i;
        }
    }
    return scans;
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
    s.progress.maxScanPixels = limits.maxJpegScanPixels;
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

    // The work a file asks for is known from its structure: refuse it before any scan is decoded.
    const int64_t pixels = int64_t{s.cinfo.image_width} * int64_t{s.cinfo.image_height};
    const int64_t scanBudget =
        std::min<int64_t>(limits.maxJpegScans, limits.maxJpegScanPixels / std::max<int64_t>(pixels, 1));
    const int scans =
        CountJpegScans(bytes, static_cast<int>(std::min<int64_t>(scanBudget + 1, limits.maxJpegScans + 1)));
    if (scans > scanBudget) {
        std::snprintf(s.message, sizeof s.message,
                      "JPEG: more than %lld scans for %ux%u pixels (limits: %d scans, %lld scan pixels), "
                      "refused before decoding",
                      static_cast<long long>(scanBudget), s.cinfo.image_width, s.cinfo.image_height,
                      limits.maxJpegScans, static_cast<long long>(limits.maxJpegScanPixels));
        std::longjmp(s.jump, 1);
    }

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
