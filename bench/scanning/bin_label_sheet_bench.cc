// A 400-tab bin label sheet (QR, part number, description, maker's barcode on every tab) against
// Cairo and Pango writing the same 400 part numbers and descriptions as plain lines on Letter
// pages, in the same face, in one run.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/services/document_pdf/document_pdf_blocks.h"
#include "app/services/scanning/material_label_service.h"
#include "bench/bench_ratio.h"
#include "platform/pdf/font_set_impl.h"

namespace {

constexpr int kTabs = 400;

const std::vector<app::MaterialBinLabel>& labels() {
  static const std::vector<app::MaterialBinLabel> all = [] {
    std::vector<app::MaterialBinLabel> out;
    for (int i = 1; i <= kTabs; ++i) {
      const std::string n = std::to_string(i);
      out.push_back({.partId = 1000 + i,
                     .partNumber = "HB-" + n + "-ZP",
                     .description = "Hex bolt, grade 8, zinc plated, 3/8-16 x " + n + " in",
                     .barcode = std::to_string(36000290000LL + i),
                     .mfgPartNumber = "MFG-" + n});
    }
    return out;
  }();
  return all;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<pdf::Bytes*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_BinLabelSheet400(benchmark::State& state) {
  const pdf::FontSet& fonts = app::_pdfTheme();
  for (auto _ : state) {
    pdf::Bytes bytes = pdf::render(
        app::MaterialLabelService::binLabelDocument(labels(), app::kDefaultMaterialLabelOptions),
        fonts);
    benchmark::DoNotOptimize(bytes);
  }
}

// Plain lines on the sheet's own font map and faces: the part number in bold, the description
// under it, top to bottom within the same margins, a new page when one is full.
void BM_PlainLines400(benchmark::State& state) {
  const pdf::FontSet& fonts = app::_pdfTheme();
  const std::string families = fonts.families(pdf::Faces::nimbusSans);
  PangoFontDescription* bold = pango_font_description_from_string((families + " Bold 13").c_str());
  PangoFontDescription* plain = pango_font_description_from_string((families + " 8").c_str());
  for (auto _ : state) {
    std::lock_guard lock(fonts.impl().mutex);
    pdf::Bytes bytes;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, 612, 792);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = pango_font_map_create_context(fonts.impl().fontMap);
    pango_cairo_context_set_resolution(context, 72);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_width(layout, (612 - 48) * PANGO_SCALE);
    double y = 24;
    for (const auto& label : labels()) {
      for (const auto& [text, font] :
           {std::pair{*label.partNumber, bold}, std::pair{*label.description, plain}}) {
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        if (y + h > 792 - 24) {
          cairo_show_page(cr);
          y = 24;
        }
        cairo_move_to(cr, 24, y);
        pango_cairo_show_layout(cr, layout);
        y += h;
      }
    }
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(bytes);
  }
  pango_font_description_free(bold);
  pango_font_description_free(plain);
}

BENCHMARK(BM_BinLabelSheet400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLines400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAlternating({"BM_BinLabelSheet400", "BM_PlainLines400", 3.0}, 5);
}
