/*
 * Encodes synthetic pictures into byte vectors by driving libpng and libjpeg, with pixels supplied
 * by a callback per position. The PNG path packs every row first and then hands them all to
 * libpng, which streams its output into a vector; the JPEG path feeds one scanline at a time and
 * copies libjpeg's own buffer at the end. Both libraries need their calls in a fixed order:
 * destination, header fields, options, then pixels. The remaining code alters the size in a
 * finished file's header and computes a repeatable test picture.
 */
#include "tests/engine/image/ImageWriters.h"

#include <cmath>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace engine::fixtures {
namespace {

// With no default label, compiler switch warnings can point out a forgotten enumerator. The abort
// catches values outside the enum.
int PngColorType(PngColor color) {
    switch (color) {
    case PngColor::Gray:
        return PNG_COLOR_TYPE_GRAY;
    case PngColor::GrayAlpha:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PngColor::Palette:
        return PNG_COLOR_TYPE_PALETTE;
    case PngColor::Rgb:
        return PNG_COLOR_TYPE_RGB;
    case PngColor::Rgba:
        return PNG_COLOR_TYPE_RGBA;
    }
    std::abort();
}

// Samples stored per pixel, which is also how many of the callback's four values PackRow reads. A
// palette pixel stores one index, not three colours.
int Channels(PngColor color) {
    switch (color) {
    case PngColor::Gray:
    case PngColor::Palette:
        return 1;
    case PngColor::GrayAlpha:
        return 2;
    case PngColor::Rgb:
        return 3;
    case PngColor::Rgba:
        return 4;
    }
    std::abort();
}

// Packs one row at the file's bit depth: sub-byte samples most significant bits first, 16-bit
// samples big-endian, as the PNG format stores them.
std::vector<uint8_t> PackRow(const PngFormat& format, const PngSamples& samples, int y) {
    const int channels = Channels(format.color);
    const std::size_t bits = std::size_t(format.width) * channels * format.bitDepth;
    // Rounds up to whole bytes: 37 one-bit samples need 5. Starting from zero matters because
    // sub-byte samples are ORed in, and it leaves the padding bits clear.
    std::vector<uint8_t> row((bits + 7) / 8, 0);
    std::size_t bitPos = 0;
    for (int x = 0; x < format.width; ++x) {
        const std::array<uint16_t, 4> pixel = samples(x, y);
        for (int c = 0; c < channels; ++c) {
            const uint16_t value = pixel[c];
            if (format.bitDepth == 16) {
                row[bitPos / 8] = uint8_t(value >> 8);
                row[bitPos / 8 + 1] = uint8_t(value & 0xff);
            } else if (format.bitDepth == 8) {
                row[bitPos / 8] = uint8_t(value);
            } else {
                // Counts down from the top of the byte: the second 2-bit sample has bitPos 2, so
                // it shifts by 8 - 2 - 2 = 4. A value too large for the bit depth would spill into
                // its neighbour.
                const int shift = 8 - format.bitDepth - int(bitPos % 8);
                row[bitPos / 8] |= uint8_t(value << shift);
            }
            bitPos += format.bitDepth;
        }
    }
    return row;
}

// libpng calls this repeatedly with pieces of the file. The io pointer is the vector given to
// png_set_write_fn, which must outlive the writing.
void AppendToVector(png_structp png, png_bytep data, std::size_t length) {
    auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + length);
}

// Passed instead of null, because libpng would then fall back to its stdio flush and treat the
// vector as a FILE.
void FlushNothing(png_structp) {}

// 1 + 3 * 63 * 11 scans: the DC of all components, then every AC coefficient of every component
// on its own, first at the coarsest allowed precision (Al = 10) and then refined one bit at a time.
std::vector<jpeg_scan_info> PerCoefficientBitScript() {
    constexpr int CoarsestBit = 10; // libjpeg's limit on Al for 8-bit samples
    std::vector<jpeg_scan_info> script;
    // Progressive JPEG lets only DC scans interleave components, so this scan covers all three
    // while each AC scan below names one.
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component) {
        for (int coefficient = 1; coefficient < DCTSIZE2; ++coefficient) {
            script.push_back({1, {component, 0, 0, 0}, coefficient, coefficient, 0, CoarsestBit});
            // A refinement scan's Ah must equal the Al of the scan before it, so the pairs run
            // (10, 9), (9, 8) down to (1, 0): ten refinements after the first scan, eleven in all.
            for (int bit = CoarsestBit; bit > 0; --bit) {
                script.push_back({1, {component, 0, 0, 0}, coefficient, coefficient, bit, bit - 1});
            }
        }
    }
    return script;
}

// Fills from the last byte backwards and drops higher bits that don't fit: 300 in two bytes is 01
// 2C, while 70000 would be stored as 4464.
void WriteBigEndian(uint8_t* p, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = uint8_t(value & 0xff);
        value >>= 8;
    }
}

} // namespace

std::vector<uint8_t> WritePng(const PngFormat& format, const PngSamples& samples) {
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // png_create_info_struct returns null when given null, so one check after both calls is
    // enough.
    if (png == nullptr || info == nullptr) {
        std::abort();
    }
    png_set_write_fn(png, &file, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, png_uint_32(format.width), png_uint_32(format.height), format.bitDepth,
                 PngColorType(format.color), format.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& entry : format.palette) {
        palette.push_back({entry[0], entry[1], entry[2]});
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    if (!format.paletteAlpha.empty()) {
        png_set_tRNS(png, info, format.paletteAlpha.data(), int(format.paletteAlpha.size()), nullptr);
    }
    if (format.keyColor) {
        // libpng writes the gray field for gray images and the other three for RGB, so filling
        // both avoids a branch on colour type.
        png_color_16 key{};
        key.gray = (*format.keyColor)[0];
        key.red = (*format.keyColor)[0];
        key.green = (*format.keyColor)[1];
        key.blue = (*format.keyColor)[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // This writes the chunks that precede the pixels, so the palette and transparency must be set
    // by now.
    png_write_info(png, info);
    // The whole picture is kept in memory because png_write_image goes over the rows several times
    // when interlacing.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < format.height; ++y) {
        rows.push_back(PackRow(format, samples, y));
    }
    for (auto& row : rows) {
        rowPointers.push_back(row.data());
    }
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

std::vector<uint8_t> WriteJpeg(const JpegFormat& format, const JpegPixels& pixels) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates its own and may replace it as the output grows. The
    // pointer and size are final only after jpeg_finish_compress, and freeing the buffer is left
    // to the caller.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(format.width);
    cinfo.image_height = JDIMENSION(format.height);
    cinfo.input_components = format.grayscale ? 1 : 3;
    cinfo.in_color_space = format.grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set beforehand, since it derives the file's colour space from
    // it. Quality and scan choices come after because this call resets them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, format.quality, TRUE);
    // Declared outside the branch because cinfo keeps a pointer into it until compression
    // finishes.
    std::vector<jpeg_scan_info> script;
    if (format.scans == JpegScans::Progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (format.scans == JpegScans::PerCoefficientBit) {
        // The script names components 0 to 2, but a gray file has only one.
        if (format.grayscale) {
            std::abort();
        }
        script = PerCoefficientBitScript();
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(std::size_t(format.width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < format.width; ++x) {
            const std::array<uint8_t, 3> rgb = pixels(x, y);
            for (int c = 0; c < cinfo.input_components; ++c) {
                row[std::size_t(x) * cinfo.input_components + c] = rgb[c];
            }
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&cinfo, &rowPointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

void ClaimSize(std::vector<uint8_t>& file, uint32_t width, uint32_t height) {
    // A PNG starts with an 8-byte signature and a 4-byte length, which puts the IHDR type at 12,
    // width at 16, height at 20 and the CRC at 29 to 32.
    if (file.size() > 33 && file[0] == 0x89 && std::memcmp(&file[12], "IHDR", 4) == 0) {
        WriteBigEndian(&file[16], width, 4);
        WriteBigEndian(&file[20], height, 4);
        // The CRC covers the 4-byte type and 13 data bytes, not the length. It must be recomputed,
        // or readers would reject the header before looking at the size.
        const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), &file[12], 17));
        WriteBigEndian(&file[29], crc, 4);
        return;
    }
    // JPEG: walk the marker segments to the frame header (SOF0..SOF15 but DHT, JPG and DAC).
    std::size_t pos = 2;
    // Begins after the two-byte start marker. The bound keeps the last byte written below, at pos
    // + 8, inside the file.
    while (pos + 9 < file.size() && file[pos] == 0xff) {
        const uint8_t marker = file[pos + 1];
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            // Marker, length and precision take five bytes, then height comes before width. Both
            // are 16-bit, so larger values are cut.
            WriteBigEndian(&file[pos + 5], height, 2);
            WriteBigEndian(&file[pos + 7], width, 2);
            return;
        }
        // A segment's length counts its own two bytes but not the marker's: length 16 at position
        // 2 moves on to 20.
        pos += 2 + ((std::size_t(file[pos + 2]) << 8) | file[pos + 3]);
    }
    std::abort();
}

std::array<uint8_t, 3> PhotoPixel(int x, int y) {
    // A cheap hash gives the noise, so every run and every machine sees the same picture.
    const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    // The remainder is 0 to 16, so the noise lies between -8 and 8.
    const int noise = int((hash >> 7) % 17) - 8;
    const double wave = 40.0 * std::sin(x * 0.05) * std::cos(y * 0.03);
    // Limits the value before the cast, because converting an out-of-range double to uint8_t is
    // undefined. Red can reach about 271 and becomes 255.
    auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return {clamp(96 + (x % 512) * 0.25 + wave + noise), clamp(64 + (y % 384) * 0.4 - wave + noise),
            clamp(128 + ((x + y) % 97) * 0.8 + noise)};
}

} // namespace engine::fixtures
