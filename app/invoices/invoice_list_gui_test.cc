// The invoice list drawn by the GTK renderer under the test X server, in the app's light and dark
// themes: its three tabs with an overdue card, and the list as the client page embeds it, saved
// as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/invoices/invoice_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"

namespace app {
namespace {

using namespace ui;

// The number follows from the id: id 4 gives "INV-1004". Every row belongs to client 7, the client
// the embedded shot asks for.
InvoicesRow invoice(std::int64_t id, const char* status, double amount, const char* due) {
  return InvoicesRow(base::Json{{"id", id},
                                {"client_id", 7},
                                {"invoice_number", "INV-" + std::to_string(1000 + id)},
                                {"status", status},
                                {"due_date", due},
                                {"amount", amount}});
}

// The client id is text here, and "7" equals the embedded shot's client id written as text, so the
// job shows there without any local id. The flag is stored as 1 or 0, and the positive scheduled
// date makes the card add its date part.
GetJobsRow job(const char* id, bool invoiced, const char* title, double hours) {
  return GetJobsRow(sqlite::Row({{"job_Id", id},
                                 {"client_id", "7"},
                                 {"title", title},
                                 {"display_name", "Lee Farms"},
                                 {"is_invoiced", invoiced ? 1 : 0},
                                 {"scheduled_date", 1767261600000LL},
                                 {"estimated_hours", hours}}));
}

// Answers come as ready futures, so the shots depend on no database or network. The same four
// invoices are given with and without a client.
InvoiceListServices shownServices() {
  const std::vector<InvoicesRow> invoices{
      invoice(4, "overdue", 1280.5, "2026-03-01T12:00:00"),
      invoice(3, "sent", 640, "2026-04-15T12:00:00"),
      invoice(2, "partial", 312.75, "2026-04-02T12:00:00"),
      invoice(1, "paid", 89.99, "2026-02-10T12:00:00"),
  };
  // Two jobs for the "Not invoiced" tab and one for the "Invoiced" tab, so neither shows its empty
  // state.
  const std::vector<GetJobsRow> jobs{
      job("JOB021", false, "Water heater swap", 2.5),
      job("JOB022", false, "Boiler service", 1),
      job("JOB019", true, "Drain clearing", 0.5),
  };
  InvoiceListServices s;
  s.allInvoices = [invoices] { return base::Future<std::vector<InvoicesRow>>::ready(invoices); };
  s.clientInvoices = [invoices](std::int64_t) {
    return base::Future<std::vector<InvoicesRow>>::ready(invoices);
  };
  s.localJobs = [jobs] { return base::Future<std::vector<GetJobsRow>>::ready(jobs); };
  s.localClientId = [](std::int64_t) {
    return base::Future<std::optional<std::string>>::ready(std::nullopt);
  };
  s.backendClientId = [](std::string) {
    return base::Future<std::optional<std::int64_t>>::ready(std::nullopt);
  };
  // Allowed, so that the page shots have the export button in their app bar.
  s.mayExport = [] { return true; };
  s.exportCsv = [] { return base::Future<std::optional<std::string>>::ready(std::nullopt); };
  return s;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(INVOICE_LIST_OUTPUT_DIR), file);
}

// Calls the chip's tap handler directly instead of sending a pointer event. A failed ASSERT
// returns from this helper only, so the capture that called it goes on with the first tab still
// shown.
void selectTab(Element& root, const std::string& tab) {
  auto chips = findAll(root, find::descendant(find::byKey(ValueKey("invoices-tab-" + tab)),
                                              find::byKind("Chip")));
  ASSERT_FALSE(chips.empty()) << tab;
  static_cast<RenderElement*>(chips.front())->propsAs<ChipPrimitiveProps>()->gestures.onTap();
  // The new tab has to be built and drawn before the picture is taken.
  ui::testing::spinFrames(15);
}

TEST(InvoiceListGuiTest, TheTabsAndTheEmbeddedListInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Has to precede the captures, because a list copies its services when its state starts. The
  // display check stands before it, so a run that stops there leaves no override behind.
  InvoiceListServices::setForTesting(shownServices());
  // The name goes into the file name and the tab is the end of the chip's key; an empty tab leaves
  // the list on its first one. The second entry in the dark theme is saved as
  // "invoice-list-not-invoiced-dark.png".
  struct Shot {
    std::string name;
    InvoiceListProps props;
    std::string tab;
  } shots[] = {
      {"invoices", {}, ""},
      {"not-invoiced", {}, "notInvoiced"},
      {"invoiced", {}, "invoiced"},
      {"embedded", {.clientId = 7, .embedded = true, .listBottomPadding = 72}, ""},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are handed over each time, and only themeMode decides which one is drawn.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = make<InvoiceListWidget>(s.props)}),
          out("invoice-list-" + s.name + "-" + theme + ".png"), {900, 700},
          [&](Element& root) {
            if (!s.tab.empty()) selectTab(root, s.tab);
          });
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // Lists made later in this process get the app's own services again.
  InvoiceListServices::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace app
