// generate-content: draws the brand logos and the loading spinner (PNG, through libpng) and
// synthesises the game's short sound clips (16-bit mono WAV) under content/Resources. The files are
// committed; run this again only to change them:
//
//     g++ -std=c++20 -O2 scripts/content/generate-content.cpp -lpng -o /tmp/generate-content
//     /tmp/generate-content content/Resources
//
// Sections: pictures (canvas, shapes, a 5x7 block font, logos, spinner); sounds (notes, clips).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <png.h>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// --- pictures ---------------------------------------------------------------------------------------

struct Rgba {
    // Channels run from 0 to 1, and the default is fully transparent black, which is what a new
    // canvas holds.
    double r = 0, g = 0, b = 0, a = 0;
};

// A straight-alpha canvas that shapes are blended onto.
struct Canvas {
    int w, h;
    // Row by row from the top left: pixel (x, y) is at y * w + x.
    std::vector<Rgba> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width * height)) {}

    // Source-over blending: coverage scales the new colour's alpha, and the sum is divided by the
    // resulting alpha because colours are stored unmultiplied. White at half coverage over black
    // of alpha 0.25 gives outA = 0.5 + 0.25 * 0.5 = 0.625 and a channel of 0.5 / 0.625 = 0.8.
    void Blend(int x, int y, Rgba c, double coverage) {
        if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0) {
            return;
        }
        Rgba& d = px[static_cast<std::size_t>(y * w + x)];
        const double a = c.a * std::min(coverage, 1.0);
        const double outA = a + d.a * (1 - a);
        // Transparent on transparent would divide by zero below; the pixel stays as it was.
        if (outA <= 0) {
            return;
        }
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }

    // Fills every pixel whose supersampled points lie inside `inside(x, y)`, coloured by `colour`.
    template <class Inside, class Colour> void Shape(Inside inside, Colour colour) {
        // Sixteen points per pixel, at 0.125, 0.375, 0.625 and 0.875 along each axis, so an edge
        // pixel with 8 hits gets coverage 0.5.
        constexpr int kSamples = 4;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        if (inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) {
                            ++hits;
                        }
                    }
                }
                // The colour is asked for once, at the pixel's centre; smooth edges come from the
                // coverage alone.
                if (hits > 0) {
                    Blend(x, y, colour(x + 0.5, y + 0.5), hits / double(kSamples * kSamples));
                }
            }
        }
    }

    bool WritePng(const fs::path& file) const {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * 4));
        for (std::size_t i = 0; i < px.size(); ++i) {
            // Clamping comes before the cast, so a value slightly outside 0..1 cannot wrap round;
            // 0.5 becomes 128.
            const auto q = [](double v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            bytes[i * 4 + 0] = q(px[i].r);
            bytes[i * 4 + 1] = q(px[i].g);
            bytes[i * 4 + 2] = q(px[i].b);
            bytes[i * 4 + 3] = q(px[i].a);
        }
        // The simplified libpng API wants the struct zeroed and its version set before use.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w);
        image.height = static_cast<png_uint_32>(h);
        image.format = PNG_FORMAT_RGBA;
        // The first 0 asks for no conversion to 8 bits, since the data already is; the second, a
        // row stride of 0, means rows are packed without padding. A zero result is a failure, with
        // the reason in `image.message`.
        const int ok = png_image_write_to_file(&image, file.string().c_str(), 0, bytes.data(), 0, nullptr);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s: %s\n", file.string().c_str(), image.message);
        }
        return ok != 0;
    }
};

// Pulls the point into the rectangle shrunk by `radius` and measures how far it moved, so only the
// corners are cut. For the card (8, 8)-(496, 240) with radius 36, the point (10, 10) is pulled to
// (44, 44); 34² + 34² = 2312 exceeds 36² = 1296, so it is outside. The radius must not exceed half
// of either side, or the clamp bounds would cross.
bool InRoundedRect(double x, double y, double x0, double y0, double x1, double y1, double radius) {
    if (x < x0 || x > x1 || y < y0 || y > y1) {
        return false;
    }
    const double cx = std::clamp(x, x0 + radius, x1 - radius);
    const double cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Upper-case letters and a few signs, 5 columns by 7 rows, '#' set.
const std::map<char, std::array<const char*, 7>>& Font() {
    // Built once, on the first call. Each row must be five characters long, because DrawText
    // indexes columns 0 to 4 without checking the length.
    static const std::map<char, std::array<const char*, 7>> glyphs = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
        {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    };
    return glyphs;
}

// Width in pixels of `text` drawn with cells of `cell` pixels and one empty column between letters.
double TextWidth(const std::string& text, double cell) {
    // Each letter takes six columns but the last needs no gap: "GAMES" is 5 * 6 - 1 = 29 columns,
    // 92.8 pixels at a cell of 3.2.
    return text.empty() ? 0 : (static_cast<double>(text.size()) * 6 - 1) * cell;
}

// Block letters, drawn as one shape so that neighbouring cells merge without seams.
void DrawText(Canvas& canvas, const std::string& text, double left, double top, double cell, Rgba colour) {
    const auto inside = [&](double px, double py) {
        // A plain cast would round -0.3 up to 0 and smear the first column to the left; floor
        // gives -1, which the test below rejects.
        const int column = static_cast<int>(std::floor((px - left) / cell));
        const int row = static_cast<int>(std::floor((py - top) / cell));
        if (column < 0 || row < 0 || row >= 7 || column >= static_cast<int>(text.size()) * 6) {
            return false;
        }
        // Column 13 is column 1 of letter 2; column 5 of each letter is the gap.
        const int letter = column / 6, col = column % 6;
        const auto it = Font().find(text[static_cast<std::size_t>(letter)]);
        // A character without a glyph leaves a blank of the usual width instead of failing.
        return col < 5 && it != Font().end() && it->second[static_cast<std::size_t>(row)][col] == '#';
    };
    canvas.Shape(inside, [&](double, double) { return colour; });
}

struct Brand {
    // Drawn in upper case on the logo and used unchanged as the file name, so each of its letters
    // needs a glyph in Font().
    const char* name;
    Rgba top, bottom, accent;
};

// 512 x 256: a rounded card in the brand's colours, a parcel emblem and the brand's name.
void DrawLogo(const Brand& brand, const fs::path& file) {
    // Shapes are blended in the order they are drawn, so the calls below run from the back of the
    // picture to the front.
    Canvas canvas(512, 256);
    // Linear from `a` at t = 0 to `b` at t = 1; the result is opaque whatever the inputs' alpha.
    const auto mix = [](Rgba a, Rgba b, double t) {
        return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
    };
    // Soft shadow, then the card with its gradient.
    canvas.Shape([](double x, double y) { return InRoundedRect(x, y, 14, 18, 502, 250, 36); },
                 [](double, double) {
                     return Rgba{0, 0, 0, 0.25};
                 });
    // The card lies 6 pixels left of and 10 above the shadow's far edges, leaving that much
    // visible. The gradient's t runs from 0 at y = 8 to 1 at y = 240, hence the 232.
    canvas.Shape([](double x, double y) { return InRoundedRect(x, y, 8, 8, 496, 240, 36); },
                 [&](double, double y) { return mix(brand.top, brand.bottom, (y - 8) / 232); });
    // Emblem: a disc with a parcel on it (box, tape and a folded flap).
    const double cx = 104, cy = 124, r = 70;
    canvas.Shape([&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; },
                 [](double, double) {
                     return Rgba{1, 1, 1, 0.95};
                 });
    canvas.Shape(
        [&](double x, double y) { return InRoundedRect(x, y, cx - 40, cy - 30, cx + 40, cy + 36, 6); },
        [&](double, double) { return brand.accent; });
    canvas.Shape(
        [&](double x, double y) { return x >= cx - 7 && x <= cx + 7 && y >= cy - 30 && y <= cy + 36; },
        [](double, double) {
            return Rgba{1, 1, 1, 0.85};
        });
    canvas.Shape(
        [&](double x, double y) {
            // The flap sits on the box's top edge at y = 94, where its half-width is 40 like the
            // box's, and narrows to 40 - 14 * 0.9 = 27.4 at y = 80.
            return y >= cy - 44 && y <= cy - 30 && std::abs(x - cx) <= 40 - (cy - 30 - y) * 0.9;
        },
        [&](double, double) {
            return mix(brand.accent, Rgba{0, 0, 0, 1}, 0.25);
        });
    // The name, fitted into the space right of the emblem, with a small "GAMES" beneath.
    const std::string name = [&] {
        std::string upper;
        // toupper is undefined for negative values, which a plain char may hold, so each one
        // passes through unsigned char.
        for (const char* p = brand.name; *p != '\0'; ++p) {
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
        return upper;
    }();
    const double areaLeft = 196, areaRight = 476;
    // The largest cell that fits 280 pixels, at most 7. Six letters take 35 columns, and 280 / 35
    // = 8 is capped to 7; eight letters take 47 and get about 5.96. The name must not be empty, or
    // the divisor would be -1.
    const double cell = std::min(7.0, (areaRight - areaLeft) / (static_cast<double>(name.size()) * 6 - 1));
    // Centres the name in its area: six letters at 7 are 245 wide and start at 196 + 35 / 2 =
    // 213.5.
    const double textLeft = areaLeft + (areaRight - areaLeft - TextWidth(name, cell)) / 2;
    // The dark copy, 3 pixels down and right, has to come before the white one to lie beneath it.
    DrawText(canvas, name, textLeft + 3, 84 + 3, cell, Rgba{0, 0, 0, 0.3});
    DrawText(canvas, name, textLeft, 84, cell, Rgba{1, 1, 1, 1});
    const double small = 3.2;
    // At the largest cell the name ends at 84 + 7 * 7 = 133, so a top of 150 keeps clear of it.
    DrawText(canvas, "GAMES", areaLeft + (areaRight - areaLeft - TextWidth("GAMES", small)) / 2, 150, small,
             Rgba{1, 1, 1, 0.8});
    canvas.WritePng(file);
}

// 128 x 128: an arc whose opacity fades along its length, so a turning copy reads as a spinner.
void DrawSpinner(const fs::path& file) {
    Canvas canvas(128, 128);
    canvas.Shape(
        [](double x, double y) {
            // A ring 16 pixels thick round the centre, leaving 8 pixels free at the picture's
            // edges.
            const double d = std::hypot(x - 64, y - 64);
            return d >= 40 && d <= 56;
        },
        [](double x, double y) {
            // atan2 runs from -pi to pi, and y points down, so the value grows clockwise from 0 at
            // the left, through 0.5 at the right, back to 1 at the left, where the ring has its
            // hard edge. The power keeps the tail faint: 0.5 gives an opacity of about 0.33.
            double angle = std::atan2(y - 64, x - 64) / (2 * kPi) + 0.5; // 0..1 around the ring
            return Rgba{1, 1, 1, std::pow(angle, 1.6)};
        });
    canvas.WritePng(file);
}

// --- sounds ---------------------------------------------------------------------------------------

constexpr int kRate = 24000; // half the mix rate: small files, and a cheap conversion at load

// Frequency in hertz of a name such as "C5" or "F#4", in equal temperament from A4 = 440. C5 is -9
// + 12 = 3 semitones above A4, so 440 * 2^(3/12), about 523.25. The letter must be an upper-case A
// to G, or `at` throws, and the octave a single digit.
double Note(const std::string& name) {
    static const std::map<char, int> steps = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                              {'G', -2}, {'A', 0},  {'B', 2}};
    int semis = steps.at(name[0]);
    std::size_t i = 1;
    if (name[i] == '#') {
        ++semis;
        ++i;
    } else if (name[i] == 'b') {
        --semis;
        ++i;
    }
    const int octave = name[i] - '0';
    return 440.0 * std::pow(2.0, (semis + (octave - 4) * 12) / 12.0);
}

struct Track {
    // Sounds are added into these samples, so overlapping notes mix and the sum may pass 1;
    // WriteWav scales it back.
    std::vector<double> s;
    explicit Track(double seconds) : s(static_cast<std::size_t>(seconds * kRate)) {}

    // A tone with a quick attack and an exponential decay; `shape` 0 = sine-like bell, 1 = brighter.
    void Tone(double start, double length, double frequency, double gain, double decay = 4.0,
              double brightness = 0.3) {
        const auto first = static_cast<std::size_t>(start * kRate);
        const auto count = static_cast<std::size_t>(length * kRate);
        // Whatever runs past the track's end is dropped; the track never grows.
        for (std::size_t i = 0; i < count && first + i < s.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The first 8 ms rise from silence, so a note does not start with a click.
            const double attack = std::min(1.0, t / 0.008);
            const double release = std::min(1.0, (length - t) / 0.03); // no click at the note's end
            // The decay is per second: at 4, a note is down to about 2% after one second.
            const double env = attack * release * std::exp(-decay * t);
            const double w = 2 * kPi * frequency * t;
            // The second and third harmonics weigh brightness / 2 and / 4. The highest tone used
            // here, 1800 Hz, reaches 5400 Hz with its third, well below the 12000 Hz that kRate
            // can carry.
            const double v =
                std::sin(w) + brightness * std::sin(2 * w) / 2 + brightness * std::sin(3 * w) / 4;
            s[first + i] += gain * env * v;
        }
    }
    // A short burst of noise (a click's body), from a fixed generator so the file is reproducible.
    void Noise(double start, double length, double gain) {
        // The state must not be zero, or the xorshift below would yield zeros for good. It
        // restarts with each call, so all bursts share one waveform and differ in gain and length.
        std::uint32_t state = 2463534242u;
        const auto first = static_cast<std::size_t>(start * kRate);
        const auto count = static_cast<std::size_t>(length * kRate);
        for (std::size_t i = 0; i < count && first + i < s.size(); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double t = static_cast<double>(i) / kRate;
            // The state over its largest value is 0..1, stretched to -1..1. The decay of 90 leaves
            // about 1% after 50 ms.
            s[first + i] += gain * std::exp(-t * 90) * ((state / 4294967295.0) * 2 - 1);
        }
    }

    bool WriteWav(const fs::path& file) const {
        // Scaling by the clip's own peak means that gains set the balance inside a clip, not the
        // loudness between clips. A silent clip gets scale 0 rather than a division by zero.
        double peak = 0;
        for (double v : s) {
            peak = std::max(peak, std::abs(v));
        }
        const double scale = peak > 0 ? 0.85 / peak : 0; // every clip at the same headroom
        std::ofstream out(file, std::ios::binary);
        // Both helpers write the bytes as they lie in memory, which is WAV's little-endian order
        // on a little-endian host.
        const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const auto bytes = static_cast<std::uint32_t>(s.size() * 2);
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8, plus the
        // samples. A clip of 0.25 s has 6000 samples, 12000 bytes, and so 12036 here.
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        // Length of the format fields that follow, 2 + 2 + 4 + 4 + 2 + 2 bytes.
        u32(16);
        u16(1); // PCM
        u16(1); // mono
        u32(kRate);
        // Bytes per second, then bytes per sample frame, then bits per sample; they must agree
        // with the rate and the single 16-bit channel.
        u32(kRate * 2);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        for (double v : s) {
            // The peak lands at 0.85 * 32767, about 27852, so rounding cannot overflow 16 bits;
            // the unsigned cast keeps the bit pattern of negative samples.
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * scale * 32767))));
        }
        return static_cast<bool>(out);
    }
};

Track Jingle() {
    Track t(2.0);
    const char* notes[] = {"C5", "E5", "G5", "C6"};
    for (int i = 0; i < 4; ++i) {
        // Each note starts 0.14 s after the one before but is shorter by as much, so all four fade
        // out together at 1.6 s.
        t.Tone(i * 0.14, 1.6 - i * 0.14, Note(notes[i]), 0.5, 2.5);
    }
    for (const char* n : {"C5", "E5", "G5", "C6"}) {
        t.Tone(0.62, 1.35, Note(n), 0.25, 2.0, 0.1);
    }
    return t;
}

// Two bars of four beats; every note ends inside the loop, so it repeats without a seam.
Track MenuMusic() {
    Track t(4.0);
    // Four chords of two beats and eight melody notes of one beat both fill 4.0 s; a change to the
    // beat needs a new track length.
    const double beat = 0.5;
    const std::array<std::array<const char*, 3>, 4> chords = {
        {{"C4", "E4", "G4"}, {"A3", "C4", "E4"}, {"F3", "A3", "C4"}, {"G3", "B3", "D4"}}};
    const char* bass[] = {"C3", "A2", "F2", "G2"};
    const char* melody[] = {"E5", "G5", "A5", "G5", "E5", "C5", "D5", "G4"};
    for (int bar = 0; bar < 4; ++bar) {
        for (const char* n : chords[static_cast<std::size_t>(bar)]) {
            t.Tone(bar * 2 * beat, 2 * beat - 0.02, Note(n), 0.18, 1.2, 0.05);
        }
        t.Tone(bar * 2 * beat, beat, Note(bass[bar]), 0.35, 3.0, 0.2);
        // The chord's second bass note is softer and stops 20 ms early, so the last one ends at
        // 3.98 s.
        t.Tone(bar * 2 * beat + beat, beat - 0.02, Note(bass[bar]), 0.25, 3.0, 0.2);
    }
    for (int i = 0; i < 8; ++i) {
        t.Tone(i * beat, beat - 0.02, Note(melody[i]), 0.22, 3.5);
    }
    return t;
}

Track GamePlayMusic() {
    Track t(3.2); // 150 beats a minute, eight beats
    const double beat = 0.4;
    const char* bass[] = {"E2", "E2", "G2", "A2", "E2", "E2", "D2", "B1"};
    const char* arp[] = {"E4", "G4", "B4", "E5"};
    for (int i = 0; i < 8; ++i) {
        t.Tone(i * beat, beat * 0.9, Note(bass[i]), 0.45, 4.0, 0.6);
        for (int k = 0; k < 4; ++k) {
            // Four notes to a beat, 0.1 s apart and 0.09 s long. The start moves on one note per
            // beat: beat 0 plays E4 G4 B4 E5, beat 1 plays G4 B4 E5 E4.
            t.Tone(i * beat + k * beat / 4, beat / 4 - 0.01, Note(arp[(i + k) % 4]), 0.12, 8.0, 0.4);
        }
        t.Noise(i * beat, 0.05, i % 2 == 0 ? 0.35 : 0.2); // the beat
    }
    return t;
}

Track ButtonClick() {
    Track t(0.08);
    t.Noise(0, 0.08, 0.6);
    t.Tone(0, 0.08, 1800, 0.5, 60);
    return t;
}

Track LevelComplete() {
    Track t(1.8);
    const char* notes[] = {"G4", "C5", "E5", "G5"};
    for (int i = 0; i < 4; ++i) {
        // Notes overlap by 20 ms, and the last ends at 0.36 + 0.14 = 0.5 s, just where the closing
        // chord begins.
        t.Tone(i * 0.12, 0.14, Note(notes[i]), 0.45, 3.0, 0.5);
    }
    for (const char* n : {"C5", "E5", "G5", "C6"}) {
        t.Tone(0.5, 1.3, Note(n), 0.3, 1.8, 0.4);
    }
    return t;
}

Track LevelFailed() {
    Track t(1.8);
    const char* notes[] = {"G4", "F#4", "F4"};
    for (int i = 0; i < 3; ++i) {
        t.Tone(i * 0.3, 0.32, Note(notes[i]), 0.45, 2.0, 0.5);
    }
    // The third falling note lasts until 0.92 s, so it runs into this one; E4 and the E3 an octave
    // below then hold to the track's end.
    t.Tone(0.9, 0.9, Note("E4"), 0.45, 1.5, 0.5);
    t.Tone(0.9, 0.9, Note("E3"), 0.3, 1.5, 0.3);
    return t;
}

Track CountDown() {
    Track t(0.25);
    t.Tone(0, 0.25, 880, 0.6, 9.0, 0.2);
    return t;
}

Track Purchase() {
    Track t(0.6);
    t.Tone(0, 0.1, Note("B5"), 0.5, 6.0, 0.8);
    // Starts 20 ms before the first note ends, so the two join without a gap.
    t.Tone(0.08, 0.52, Note("E6"), 0.5, 5.0, 0.8);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s content/Resources\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // Missing parents are made too, and existing folders are fine. This has to precede the
    // drawing, since neither writer creates folders.
    fs::create_directories(root / "Quorvane/BrandLogo");
    fs::create_directories(root / "Quorvane/UI");
    fs::create_directories(root / "Quorvane/Sounds");

    const Brand brands[] = {
        {"Vornic", {0.16, 0.42, 0.86, 1}, {0.08, 0.22, 0.55, 1}, {0.95, 0.62, 0.18, 1}},
        {"Palisto", {0.98, 0.55, 0.18, 1}, {0.85, 0.27, 0.12, 1}, {0.20, 0.45, 0.80, 1}},
        {"Quillane", {0.20, 0.70, 0.55, 1}, {0.07, 0.40, 0.38, 1}, {0.96, 0.78, 0.25, 1}},
        {"Durnhold", {0.45, 0.32, 0.62, 1}, {0.22, 0.14, 0.36, 1}, {0.90, 0.50, 0.30, 1}},
    };
    for (const Brand& b : brands) {
        DrawLogo(b, root / "Quorvane/BrandLogo" / (std::string(b.name) + ".png"));
    }
    DrawSpinner(root / "Quorvane/UI/Spinner.png");

    // The name becomes the file name. All clips are synthesised in memory before the first one is
    // written.
    const std::pair<const char*, Track> clips[] = {
        {"Jingle", Jingle()},
        {"MenuMusic", MenuMusic()},
        {"GamePlayMusic", GamePlayMusic()},
        {"ButtonClick", ButtonClick()},
        {"LevelComplete", LevelComplete()},
        {"LevelFailed", LevelFailed()},
        {"CountDown", CountDown()},
        {"Purchase", Purchase()},
    };
    for (const auto& [name, track] : clips) {
        track.WriteWav(root / "Quorvane/Sounds" / (std::string(name) + ".wav"));
    }
    std::printf("wrote 4 logos, the spinner and %zu clips under %s\n", std::size(clips),
                root.string().c_str());
    return 0;
}
