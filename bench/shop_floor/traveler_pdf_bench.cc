// A shop traveler of 300 phases and 600 material lines: buildPdf (laid out, tables whose header
// repeats on each page) against Cairo and Pango writing the same cells as plain lines on Letter
// pages (goal: at most 3 times).
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "app/services/shop_floor/shop_traveler_service.h"
#include "bench/bench_ratio.h"

namespace {

// All values derive from the loop index, so every run and both benchmarks work on identical
// content.
struct Traveler {
  app::BuildOrder order{.id = 1,
                        .orderNumber = "BO-2026-0001",
                        .quantity = 2,
                        .bomName = "Dump body",
                        .assemblyNumber = "ASM-9"};
  std::vector<app::BuildPhase> phases;
  std::vector<app::BuildMaterial> materials;

  Traveler() {
    for (int i = 1; i <= 300; ++i)
      phases.push_back({.id = i,
                        .sequence = i * 10,
                        .name = "Operation " + std::to_string(i),
                        .description = "Fit, tack and weld the panel " + std::to_string(i),
                        .workCenter = i % 2 ? "Weld" : "Paint",
                        .estimatedHours = 0.5 * (i % 7)});
    for (int i = 1; i <= 600; ++i)
      materials.push_back({.id = i,
                           .partNumber = "P-" + std::to_string(10000 + i),
                           .description = "Steel plate 3/16 in, cut " + std::to_string(i),
                           .requiredQty = 1.25 * (i % 9),
                           .status = "pending"});
  }
  // Every cell's text, row by row, as the plain baseline writes them.
  std::vector<std::string> lines() const {
    // The optional fields are dereferenced unchecked, which holds only while the constructor fills
    // them in for each phase and material. The result has 904 lines: three headings, 300 phases,
    // one heading and 600 materials.
    std::vector<std::string> out = {"SHOP TRAVELER", order.orderNumber, "ROUTING"};
    for (const auto& p : phases)
      out.push_back(std::to_string(p.sequence) + "  " + p.name + "  " + *p.workCenter + "  " +
                    std::to_string(*p.estimatedHours) + "  " + *p.description);
    out.push_back("MATERIALS");
    for (const auto& m : materials)
      out.push_back(*m.partNumber + "  " + *m.description + "  " + std::to_string(m.requiredQty) +
                    "  " + m.status);
    return out;
  }
};

const Traveler& traveler() {
  static const Traveler t;
  return t;
}

// Cairo delivers the PDF in pieces; each is appended to the vector passed as `closure`, which
// therefore has to outlive the surface.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<unsigned char>*>(closure)->insert(
      static_cast<std::vector<unsigned char>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_PlainLines(benchmark::State& state) {
  // Joined before the loop, so that building the strings is not timed as part of the baseline.
  const std::vector<std::string> lines = traveler().lines();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<unsigned char> out;
    // PDF surfaces measure in points, 72 to the inch: 612 by 792 is 8.5 by 11 inches.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(collect, &out, 612, 792);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    // Leaves a 36 point margin on both sides, 540 points of text. Pango takes the width in its own
    // units, hence PANGO_SCALE. A longer line wraps, so the height is measured for each one.
    pango_layout_set_width(layout, (612 - 72) * PANGO_SCALE);
    double y = 36;
    for (const auto& line : lines) {
      pango_layout_set_text(layout, line.c_str(), -1);
      int w = 0, h = 0;
      pango_layout_get_size(layout, &w, &h);
      if (y + h / double(PANGO_SCALE) > 792 - 36) {
        cairo_show_page(cr);
        y = 36;
      }
      cairo_move_to(cr, 36, y);
      pango_cairo_show_layout(cr, layout);
      y += h / double(PANGO_SCALE) + 4;
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Finishing writes out what Cairo still holds through `collect`, so it has to come before the
    // size of `out` is read.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    bytes = out.size();
  }
  if (bytes == 0) state.SkipWithError("no PDF written");
}
BENCHMARK(BM_PlainLines)->Unit(benchmark::kMillisecond);

void BM_TravelerPdf(benchmark::State& state) {
  const Traveler& t = traveler();
  std::size_t bytes = 0;
  // The materials, order and phases are the ones the baseline's lines were made from, and the
  // document's size is kept only to show that something was written.
  for (auto _ : state)
    bytes = app::ShopTravelerService::instance()
                .buildPdf(t.materials, t.order, t.phases, std::nullopt)
                .size();
  if (bytes == 0) state.SkipWithError("no PDF written");
}
BENCHMARK(BM_TravelerPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The first list, for pairs reported without a goal, is empty; the one pair here is held to 3.0.
  return bench::runAndReport({}, {{"BM_TravelerPdf", "BM_PlainLines", 3.0}}, 5);
}
