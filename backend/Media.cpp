/*
 * Draws demo pictures pixel by pixel and writes them as PNG or JPEG. MakeIcon() and MakePoster()
 * compute float colours from a hue, and Put() rounds them into the packed RGB rows of an Image,
 * which the two writers hand to the libraries without conversion. Failures in either library reach
 * the caller as exceptions; for JPEG they first leave libjpeg by a longjmp.
 */
#include "backend/Media.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace backend::media {

namespace {

struct Rgb {
    float r, g, b;
};

Rgb FromHsv(float h, float s, float v) {
    // The double fmod brings any finite hue into one turn, negatives too: 385 becomes 25 and -30
    // becomes 330.
    h = std::fmod(std::fmod(h, 360.0f) + 360.0f, 360.0f);
    const float c = v * s;
    // x is the middle channel, rising and falling within each 60-degree step, and m lifts all
    // three to the wanted brightness. Hue 90 with s and v at 1 gives c = 1, x = 0.5, m = 0, so
    // (0.5, 1, 0).
    const float x = c * (1.0f - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1.0f));
    const float m = v - c;
    Rgb out{0, 0, 0};
    if (h < 60) {
        out = {c, x, 0};
    } else if (h < 120) {
        out = {x, c, 0};
    } else if (h < 180) {
        out = {0, c, x};
    } else if (h < 240) {
        out = {0, x, c};
    } else if (h < 300) {
        out = {x, 0, c};
    } else {
        out = {c, 0, x};
    }
    return {out.r + m, out.g + m, out.b + m};
}

std::uint8_t Byte(float v) {
    // Clamping comes first, as converting an out-of-range float to an integer is undefined. The
    // 0.5 rounds to nearest: 0.5 becomes 128, and 1.0 gives 255.5, cut to 255.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Does no bounds check: x and y must lie inside the image, and rgb must already hold width *
// height * 3 bytes.
void Put(Image& img, int x, int y, Rgb c) {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 3;
    img.rgb[i] = Byte(c.r);
    img.rgb[i + 1] = Byte(c.g);
    img.rgb[i + 2] = Byte(c.b);
}

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct JpegError {
    // Must stay the first member: libjpeg keeps a pointer to mgr, and JpegFail() casts it back to
    // the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. It must not return to the library,
// so it saves the text and jumps back into CompressJpeg().
void JpegFail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// No object with a destructor lives in this function, so the longjmp out of libjpeg is safe.
bool CompressJpeg(std::FILE* out, const Image& image, int quality, char* message) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.message[0] = '\0';
    // Set before the first library call that can fail, since JpegFail() needs a valid place to
    // jump to. The second return, with 1, releases the compressor and copies the text out, because
    // err ends with this function.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; the quality comes after,
    // because the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's non-const signature; compression reads the row. Each
        // call advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

void WritePng(const std::filesystem::path& file, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The first 0 says the samples are not to be converted to 8 bits, the second that the rows are
    // packed without padding.
    if (!png_image_write_to_file(&png, file.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        const std::string message = png.message;
        png_image_free(&png);
        throw std::runtime_error("cannot write the PNG " + file.string() + ": " + message);
    }
    png_image_free(&png);
}

void WriteJpeg(const std::filesystem::path& file, const Image& image, int quality) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot create the JPEG " + file.string());
    }
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = CompressJpeg(out, image, quality, message);
    // Closing flushes the buffered bytes, so a full disk may show only here. The file is closed
    // before either failure throws.
    const bool closed = std::fclose(out) == 0;
    if (!ok || !closed) {
        throw std::runtime_error("cannot write the JPEG " + file.string() + ": " +
                                 (ok ? "write error" : message));
    }
}

Image MakeIcon(int size, float hue) {
    Image img{size, size,
              std::vector<std::uint8_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3)};
    const Rgb top = FromHsv(hue, 0.55f, 0.98f);
    const Rgb bottom = FromHsv(hue + 25.0f, 0.85f, 0.55f);
    const Rgb accent = FromHsv(hue + 180.0f, 0.7f, 0.95f);
    const float c = static_cast<float>(size) / 2.0f;
    // Later shapes paint over earlier ones: gradient, pale disc, body, wheels. At size 100 the
    // disc is centred at (50, 45) with radius 28, and the wheels at (34, 66) and (66, 66) with
    // radius 6.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float fy = static_cast<float>(y) / static_cast<float>(size - 1);
            Rgb px = Mix(top, bottom, fy);
            const float dx = static_cast<float>(x) - c;
            const float dy = static_cast<float>(y) - c * 0.9f;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < static_cast<float>(size) * 0.28f) {
                px = Mix(px, {1, 1, 1}, 0.85f);
            }
            // A little truck body and two wheels.
            const float u = static_cast<float>(x) / static_cast<float>(size);
            const float v = static_cast<float>(y) / static_cast<float>(size);
            if (u > 0.22f && u < 0.78f && v > 0.40f && v < 0.62f) {
                px = accent;
            }
            const float w1 = std::hypot(u - 0.34f, v - 0.66f);
            const float w2 = std::hypot(u - 0.66f, v - 0.66f);
            if (w1 < 0.06f || w2 < 0.06f) {
                px = {0.12f, 0.12f, 0.14f};
            }
            Put(img, x, y, px);
        }
    }
    return img;
}

Image MakePoster(int width, int height, float hue, int variant) {
    Image img{
        width, height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)};
    const Rgb sky = FromHsv(hue, 0.35f, 1.0f);
    const Rgb dusk = FromHsv(hue + 40.0f, 0.75f, 0.75f);
    const Rgb ground = FromHsv(hue + 160.0f, 0.6f, 0.45f);
    // The variant moves the horizon between 0.62, 0.67 and 0.72 of the height, and below it sets
    // the number of hill waves, 1 + variant, across the width.
    const float horizon = 0.62f + 0.05f * static_cast<float>(variant % 3);
    for (int y = 0; y < height; ++y) {
        const float v = static_cast<float>(y) / static_cast<float>(height - 1);
        for (int x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width - 1);
            Rgb px;
            const float hill = horizon - 0.06f * std::sin(u * 6.2831f * static_cast<float>(1 + variant));
            if (v < hill) {
                // Dividing by the hill line, not the full height, lets the sky reach the dusk
                // colour exactly at the ground.
                px = Mix(sky, dusk, v / hill);
            } else {
                // Adding half of v slants the bands. At u = 0.5, v = 0.8 the band is 21, odd, so
                // the ground stays undarkened.
                const bool stripe = (static_cast<int>((u + v * 0.5f) * 24.0f) % 2) == 0;
                px = Mix(ground, {0.1f, 0.1f, 0.1f}, stripe ? 0.15f : 0.0f);
            }
            // Scaling by the aspect ratio keeps the sun round: at 1200 by 600 its radius is 54
            // pixels both ways.
            const float sun =
                std::hypot((u - 0.75f) * static_cast<float>(width) / static_cast<float>(height), v - 0.25f);
            if (sun < 0.09f) {
                px = Mix(px, {1.0f, 0.95f, 0.7f}, 0.9f);
            }
            Put(img, x, y, px);
        }
    }
    return img;
}

} // namespace backend::media
