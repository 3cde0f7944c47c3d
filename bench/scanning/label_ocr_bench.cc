// Reading a 12-megapixel label photo through LabelOcrService.readFile against the bare library
// calls on the same file: gdk-pixbuf's decode, zxing-cpp's barcode search and Tesseract's text.
// The difference is what the service adds: the grey copy, the worker hop, the masking of codes.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <tesseract/baseapi.h>
// Result::text() as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/services/scanning/label_ocr_service.h"
#include "base/run_loop.h"
#include "bench/bench_ratio.h"
#include "platform/pdf/pdf.h"

namespace {

// Blocks until the command exits and throws if it can't start or ends with a nonzero status. GLib
// splits the line by shell quoting rules but starts no shell, so pipes and redirections would
// reach the program as plain arguments.
void run(const std::string& command) {
  gint status = 0;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) ||
      status != 0)
    throw std::runtime_error("failed: " + command);
}

// A bag label with a Code 128 symbol, drawn at 4000 × 3000 and saved as a camera's JPEG.
const std::string& photo() {
  // Built on the first call and kept, so both benchmarks read the same file.
  static const std::string path = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "label_ocr_bench";
    std::filesystem::create_directories(dir);
    pdf::Document doc;
    doc.page = pdf::PageFormat{576, 432};  // 8 × 6 inches, 4:3
    doc.margins = pdf::Insets::all(36);
    doc.gap = 8;
    doc.creationDate = "2026-01-01T00:00:00";
    for (const char* line : {"PART NO: AB-1234", "Hex bolt M8 x 40", "Zinc plated, box of 50",
                             "HARDWARE CO  SKU 55-210"})
      doc.body.push_back(pdf::Text{line, {.size = 22}});
    doc.body.push_back(pdf::Code128{.text = "012345678905", .width = 300, .barHeight = 70});
    const auto fonts = pdf::FontSet::load({});
    const pdf::Bytes bytes = pdf::render(doc, *fonts);
    const std::string pdfFile = (dir / "label.pdf").string();
    // The unnamed stream closes at the end of this statement, so the PDF is fully on disk before
    // pdftoppm opens it.
    std::ofstream(pdfFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // With -singlefile the output is label.png, with no page number added, which is the name
    // convert reads next. The page is 4:3 like the target, so nothing is stretched: 4000 pixels
    // over 8 inches is 500 per inch.
    run("pdftoppm -png -singlefile -scale-to-x 4000 -scale-to-y 3000 " + pdfFile + " " +
        (dir / "label").string());
    const std::string jpeg = (dir / "label.jpg").string();
    // Turning by one degree grows the canvas to about 4052 x 3069, and -extent crops it around the
    // centre back to 4000 x 3000.
    run("convert " + (dir / "label.png").string() + " -rotate 1 -blur 0x1 -gravity center " +
        "-extent 4000x3000 -quality 92 " + jpeg);
    return jpeg;
  }();
  return path;
}

void BM_LabelOcrReadFile(benchmark::State& state) {
  // Fetched ahead of the loop, which keeps drawing the photo out of the timing.
  const std::string& path = photo();
  for (auto _ : state) {
    app::ScannedLabel label = base::runUntil(app::LabelOcrService::instance().readFile(path));
    if (!label.barcode || !label.text) state.SkipWithError("the photo read as nothing");
    benchmark::DoNotOptimize(label);
  }
}

void BM_BareTesseractAndZxing(benchmark::State& state) {
  const std::string& path = photo();
  for (auto _ : state) {
    GdkPixbuf* p = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    // Rows may be padded beyond 4000 x 3 = 12000 bytes, so both libraries are given the stride.
    const int stride = gdk_pixbuf_get_rowstride(p);
    const auto* pixels = gdk_pixbuf_read_pixels(p);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(false);
    auto codes =
        ZXing::ReadBarcodes(ZXing::ImageView(pixels, w, h, ZXing::ImageFormat::RGB, stride), hints);
    // A new engine for each iteration, so loading the language model counts in the baseline's
    // time.
    tesseract::TessBaseAPI api;
    api.SetVariable("debug_file", "/dev/null");
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) state.SkipWithError("no eng");
    api.SetImage(pixels, w, h, 3, stride);
    // Raw pixels carry no resolution, and Tesseract would otherwise estimate one. This has to
    // follow SetImage.
    api.SetSourceResolution(300);
    // Recognition runs here; the returned array belongs to the caller, hence the delete[] below.
    char* text = api.GetUTF8Text();
    if (codes.empty() || !text) state.SkipWithError("the photo read as nothing");
    delete[] text;
    api.End();
    g_object_unref(p);
    benchmark::DoNotOptimize(codes);
  }
}

// Real time: the service reads on its worker thread, so this thread's CPU time says nothing.
BENCHMARK(BM_LabelOcrReadFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BareTesseractAndZxing)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The names must follow the registrations above: another iteration count or clock there changes
  // them. At a goal of 1.2, a bare read of 1000 ms allows the service 1200 ms.
  return bench::runAlternating(
      {bench::withIterations("BM_LabelOcrReadFile", 2) + "/real_time",
       bench::withIterations("BM_BareTesseractAndZxing", 2) + "/real_time", 1.2},
      3);
}
