#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <png.h>

#include "engine/image/DecodeImage.h"
#include "engine/image/ImageCodecs.h"

// libpng reports errors by longjmp. Everything that must outlive a jump (the libpng structures, the
// pixel buffer, the message) lives in PngDecodeState, owned by DecodePng; RunPngDecode, the frame
// that calls setjmp, keeps only trivial locals, so a jump back into it skips no destructor and reads
// no clobbered variable.

namespace engine::detail {
namespace {

// At most this many ancillary chunks are kept (none are, see below, so this is the backstop against
// a file of endless chunks); no single chunk may make libpng allocate more than the second figure.
constexpr png_uint_32 ChunkCacheMax = 128;
constexpr png_alloc_size_t ChunkMallocMax = 8 * 1024 * 1024;

struct PngDecodeState {
    std::span<const uint8_t> bytes;
    std::size_t offset = 0;
    char message[200] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;

    ~PngDecodeState() { png_destroy_read_struct(&png, &info, nullptr); }
};

void OnPngError(png_structp png, png_const_charp text) {
    auto* state = static_cast<PngDecodeState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "PNG: %s", text);
    png_longjmp(png, 1);
}

// Warnings are about data libpng has already recovered from or discarded; errors are what count.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, std::size_t length) {
    auto* state = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    if (length > state->bytes.size() - state->offset) {
        png_error(png, "the data ends early (truncated file)");
    }
    std::memcpy(data, state->bytes.data() + state->offset, length);
    state->offset += length;
}

bool RunPngDecode(PngDecodeState& s, const ImageLimits& limits) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_user_limits(s.png, static_cast<png_uint_32>(limits.maxWidth),
                        static_cast<png_uint_32>(limits.maxHeight));
    png_set_chunk_cache_max(s.png, ChunkCacheMax);
    png_set_chunk_malloc_max(s.png, ChunkMallocMax);
    // A damaged chunk of any kind means a damaged download: refuse it rather than guess.
    png_set_crc_action(s.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Only IHDR, PLTE, tRNS, IDAT and IEND matter for RGBA pixels; text, ICC profiles and the rest
    // are skipped unparsed (their CRCs are still checked), which keeps their decompressors out of
    // reach of hostile bytes.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(s.png, &s, ReadFromMemory);

    // Header first: IHDR (already checked against the user limits by libpng) up to the first IDAT.
    png_read_info(s.png, s.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (width > static_cast<png_uint_32>(limits.maxWidth) ||
        height > static_cast<png_uint_32>(limits.maxHeight)) {
        png_error(s.png, "the image is larger than the allowed size");
    }

    const bool hasTransparencyKey = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(s.png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(s.png);
    }
    if (hasTransparencyKey) {
        png_set_tRNS_to_alpha(s.png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(s.png); // rounds, where strip_16 would truncate
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(s.png);
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparencyKey) {
        png_set_add_alpha(s.png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    const std::size_t rowBytes = std::size_t{width} * 4;
    if (png_get_rowbytes(s.png, s.info) != rowBytes || png_get_channels(s.png, s.info) != 4 ||
        png_get_bit_depth(s.png, s.info) != 8) {
        png_error(s.png, "conversion to 8-bit RGBA failed");
    }

    // Only now, with the size known to be within the limits, is pixel memory taken. The rows are
    // decoded straight into the final buffer.
    s.pixels.resize(rowBytes * height);
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        s.rows[y] = s.pixels.data() + rowBytes * y;
    }
    png_read_image(s.png, s.rows.data());
    // Reading on to IEND makes a file cut after its last IDAT fail too.
    png_read_end(s.png, nullptr);
    return true;
}

} // namespace

bool DecodePng(std::span<const uint8_t> bytes, const ImageLimits& limits, DecodedImage& result,
               std::string& message) {
    PngDecodeState state;
    state.bytes = bytes;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (state.png != nullptr) {
        state.info = png_create_info_struct(state.png);
    }
    if (state.info == nullptr) {
        message = "PNG: out of memory";
        return false;
    }
    if (!RunPngDecode(state, limits)) {
        message = state.message;
        return false;
    }
    result.width = static_cast<int>(png_get_image_width(state.png, state.info));
    result.height = static_cast<int>(png_get_image_height(state.png, state.info));
    result.rgba = std::move(state.pixels);
    return true;
}

} // namespace engine::detail
