// DecodeImage (header-first checks, limits, RGBA conversion, all-or-nothing output) against the
// plainest decode each library offers for the same file into an RGBA buffer: libpng's simplified
// png_image API and libjpeg-turbo's scanline loop with the default error manager. The pictures are
// written once at start-up by the test fixtures' writers. After the table, each "ours" row is
// divided by its library row; the target is at most 1.5.

#include <cstdio> // jpeglib.h needs FILE
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "engine/image/DecodeImage.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int Width = 1024;
constexpr int Height = 1024;

const Bytes& PhotoPng() {
    static const Bytes file = [] {
        engine::fixtures::PngFormat format;
        format.width = Width;
        format.height = Height;
        format.color = engine::fixtures::PngColor::Rgb;
        return engine::fixtures::WritePng(format, [](int x, int y) -> std::array<uint16_t, 4> {
            const auto c = engine::fixtures::PhotoPixel(x, y);
            return {c[0], c[1], c[2]};
        });
    }();
    return file;
}

const Bytes& PhotoJpeg(engine::fixtures::JpegScans scans) {
    static std::map<engine::fixtures::JpegScans, Bytes> files;
    auto it = files.find(scans);
    if (it == files.end()) {
        engine::fixtures::JpegFormat format;
        format.width = Width;
        format.height = Height;
        format.quality = 90;
        format.scans = scans;
        it = files.emplace(scans, engine::fixtures::WriteJpeg(format, engine::fixtures::PhotoPixel)).first;
    }
    return it->second;
}

void Ours(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        engine::DecodedImage image;
        if (!engine::DecodeImage(*file, image)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size()));
}

void Libpng(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file->data(), file->size())) {
            state.SkipWithError(image.message);
            break;
        }
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
            state.SkipWithError(image.message);
            break;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size()));
}

void Libjpeg(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors); // exits the program on error: fine for known-good files
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file->data(), static_cast<unsigned long>(file->size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        const std::size_t rowBytes = std::size_t(cinfo.output_width) * 4;
        std::vector<uint8_t> rgba(rowBytes * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgba.data() + rowBytes * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->size()));
}

// Prints the usual table, then "ours / library" per picture from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions when there are several, else the single run.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (median || run.run_type == Run::RT_Iteration)) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* picture : {"Png", "JpegBaseline", "JpegProgressive"}) {
            const std::string prefix = std::string("Decode") + picture + "/";
            const auto ours = times.find(prefix + "ours");
            const auto library = times.find(prefix + "library");
            if (ours != times.end() && library != times.end()) {
                std::printf("%-16s ours / library = %.3f (target <= 1.5)\n", picture,
                            ours->second / library->second);
            }
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    using engine::fixtures::JpegScans;
    const Bytes* png = &PhotoPng();
    const Bytes* baseline = &PhotoJpeg(JpegScans::Baseline);
    const Bytes* progressive = &PhotoJpeg(JpegScans::Progressive);
    std::printf("%dx%d picture: PNG %zu bytes, baseline JPEG %zu bytes, progressive JPEG %zu bytes\n", Width,
                Height, png->size(), baseline->size(), progressive->size());

    // Side by side in one run, medians of five repetitions, so a busy machine skews both alike.
    const std::pair<const char*, const Bytes*> pictures[] = {
        {"DecodePng", png}, {"DecodeJpegBaseline", baseline}, {"DecodeJpegProgressive", progressive}};
    for (const auto& [name, file] : pictures) {
        const bool isPng = file == png;
        const std::string prefix = name;
        for (auto* benchmark :
             {benchmark::RegisterBenchmark((prefix + "/ours").c_str(), Ours, file),
              isPng ? benchmark::RegisterBenchmark((prefix + "/library").c_str(), Libpng, file)
                    : benchmark::RegisterBenchmark((prefix + "/library").c_str(), Libjpeg, file)}) {
            benchmark->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
