// A 100-line invoice composed from rows already loaded (header, parties, meta row, items table,
// payment boxes, policy text, signing lines) against Cairo and Pango writing the same 100 lines as
// plain text onto a PDF surface with the same font map, in one run.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "app/services/document_pdf/document_pdf_service.h"
#include "bench/bench_ratio.h"
#include "platform/pdf/font_set_impl.h"

namespace {

using base::Json;

// Shared by both cases, so that they set the same descriptions.
std::string lineText(int i) {
  return "Line item " + std::to_string(i) + " with a longer description";
}

// The figures agree with each other: 100 items of 2 at 12.50 make 2,500, which is also the
// invoice's amount and, with nothing paid, its balance. Change them together.
app::DocumentPdfService::InvoiceRows invoiceRows() {
  std::vector<app::InvoiceItemsRow> items;
  for (int i = 0; i < 100; ++i)
    items.emplace_back(Json{{"id", i + 1},
                            {"description", lineText(i)},
                            {"quantity", 2},
                            {"unit_price", 12.5},
                            {"unit", "ea"}});
  app::OrganizationBranding branding;
  branding.name = "Acme Works";
  branding.street = "1 Main St";
  branding.city = "Ames";
  branding.phone = "555-0100";
  // The payment link, footer and warranty section give the composer its optional blocks to lay out
  // as well.
  branding.paymentProvider = app::PaymentProviderType::venmo;
  branding.paymentLinkUrl = "https://venmo.example.test/acme";
  branding.invoiceFooter = "Thank you";
  branding.invoiceWarrantySections = {{"Warranty", "Parts and labor for one year."}};
  // There is no logo, so no image work enters the timing.
  return {
      .invoice = app::InvoicesRow(Json{{"id", 1},
                                       {"invoice_number", "INV-1"},
                                       {"amount", 2500},
                                       {"status", "sent"},
                                       {"created_at", "2026-03-01T10:00:00Z"}}),
      .items = std::move(items),
      .paid = app::Money(),
      .balance = app::Money::fromInt(2500),
      .client = app::ClientsRow(Json{
          {"first_name", "Rae"}, {"last_name", "Lind"}, {"street", "4 Elm St"}, {"city", "Ames"}}),
      .context = {},
      .branding = branding,
      .logo = std::nullopt,
      .seller = {.companyName = "Acme Works", .address = "1 Main St\nAmes"},
      .stripePayUrl = "https://pay.example.test/i/1"};
}

void BM_InvoiceCompose100(benchmark::State& state) {
  const auto rows = invoiceRows();
  auto& service = app::DocumentPdfService::instance();
  // Called for its effect alone: whatever the theme sets up on first use happens before the timed
  // loop.
  app::_pdfTheme();
  for (auto _ : state) {
    pdf::Bytes bytes = service.composeInvoicePdf(rows);
    benchmark::DoNotOptimize(bytes);
  }
}

// Cairo hands over the PDF in pieces as it produces them; each is added at the end, so the buffer
// holds them in order. Any status but success would put the surface into an error state.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<pdf::Bytes*>(closure)->insert(static_cast<pdf::Bytes*>(closure)->end(), data,
                                            data + length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_PangoPlainLines100(benchmark::State& state) {
  const pdf::FontSet& fonts = app::_pdfTheme();
  std::vector<std::string> lines;
  // Adds the quantity, unit, price and total (2 times 12.50 is 25.00) that an invoice row would
  // show.
  for (int i = 0; i < 100; ++i) lines.push_back(lineText(i) + "   2 ea   $12.50   $25.00");
  // Uses the theme's own font families, and is built once outside the loop, as the invoice's rows
  // are.
  PangoFontDescription* font =
      pango_font_description_from_string((fonts.families() + " 10").c_str());
  for (auto _ : state) {
    // The font map belongs to the shared font set, so its mutex is held for as long as Pango works
    // with it.
    std::lock_guard lock(fonts.impl().mutex);
    pdf::Bytes bytes;
    // The page is 612 by 792 points, US Letter at 72 to the inch. The surface keeps the address of
    // bytes, which must therefore outlive it.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, 612, 792);
    cairo_t* cr = cairo_create(surface);
    // Made from the theme's font map, because a layout created straight from the cairo context
    // would use Pango's default one.
    PangoContext* context = pango_font_map_create_context(fonts.impl().fontMap);
    pango_cairo_update_context(cr, context);
    // One layout serves every line; only its text is replaced.
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    double y = 40;
    for (const auto& line : lines) {
      if (y > 752) {
        cairo_show_page(cr);
        y = 40;
      }
      pango_layout_set_text(layout, line.c_str(), -1);
      cairo_move_to(cr, 40, y);
      pango_cairo_show_layout(cr, layout);
      int w = 0, h = 0;
      pango_layout_get_size(layout, &w, &h);
      // Pango measures in 1/PANGO_SCALE of a point; dividing as double keeps the fraction, which
      // would otherwise add up over the lines.
      y += double(h) / PANGO_SCALE;
    }
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF through append, so it has to come before bytes is used
    // below.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(bytes);
  }
  pango_font_description_free(font);
}

// Both cases are short and the machine is often shared: medians of repetitions run interleaved.
constexpr int kRounds = 15;
BENCHMARK(BM_InvoiceCompose100)
    ->Repetitions(kRounds)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoPlainLines100)
    ->Repetitions(kRounds)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // A writable array, because Initialize takes char* arguments.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Goes right after the program name, so the same flag given on the command line is parsed later
  // and wins.
  args.insert(args.begin() + 1, interleave);
  // Initialize removes the flags it recognises and lowers the count, so it works on this copy and
  // leaves argc and argv alone.
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return bench::runAndReport(
      {{.subject = "BM_InvoiceCompose100",
        .baseline = "BM_PangoPlainLines100",
        .goal = 3.0,
        .median = true,
        .note = "medians of " + std::to_string(kRounds) + " interleaved repetitions"}});
}
