/*
 * Builds a scrolling menu of reports from two fixed tables, one for each section. The tables give
 * the order on screen, and every row becomes a card by way of reportTile(). A row's path serves
 * twice, as the route pushed on a tap and as part of the card's key, so it has to be unique across
 * both tables and known to the router. Nothing is loaded and no state is kept.
 */
#include "app/admin/admin_reporting_tab.h"

#include <cctype>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// One row of the menu. The texts are bare pointers, which suits the string literals in the tables;
// text built at run time would have to outlive the tile.
struct ReportTile {
  IconData icon;
  // Used at full strength for the icon and at 0.15 opacity for the circle behind it, so a row
  // needs just one colour.
  Color accent;
  const char* title;
  const char* subtitle;
  // Starts with a slash, which also separates the prefix from the rest in the card's key.
  const char* path;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid and later builds reuse it.
const std::vector<ReportTile>& manufacturingTiles() {
  static const std::vector<ReportTile> tiles = {
      {IconData{0xef3e}, Color{0xff3f51b5}, "Manufacturing reports",
       "Shortage aging, scrap/yield, and build throughput.", "/manufacturing-reports"},
      {IconData{0xe265}, Color{0xff009688}, "Shop report builder",
       "Curated templates with filters, columns, CSV, and PDF.", "/shop-report-builder"},
      {IconData{0xe2e7}, Color{0xffff5722}, "Engineering changes (ECO)",
       "Engineer release checks and BOM cut-in effectivity.", "/engineering-changes"},
      {IconData{0xe97a}, Colors::blue, "BOMs & where-used",
       "Single- and multi-level BOM structure and usage.", "/boms"},
      {IconData{0xe869}, Color{0xff795548}, "Build orders & total cost",
       "Open a WO for actual vs planned total build cost.", "/build-orders"},
      {IconData{0xf049}, Color{0xff9c27b0}, "Make hub", "All plant manufacturing tools in one place.",
       "/make"},
  };
  return tiles;
}

// Works like manufacturingTiles() for the second section. Moving a row here moves its card, and
// the tab's test checks that order.
const std::vector<ReportTile>& inventoryTiles() {
  static const std::vector<ReportTile> tiles = {
      {IconData{0xe1b1}, Colors::green, "Inventory valuation",
       "On-hand value by part and costing method.", "/inventory-valuation"},
      {IconData{0xe8cb}, Color{0xff00bcd4}, "ATP / availability",
       "Available-to-promise and material shorts.", "/inventory-availability"},
      {IconData{0xe6e1}, Color{0xffffc107}, "Business reports",
       "Jobs, invoices, estimates, and revenue summaries.", "/reports"},
      {IconData{0xe7ef}, Color{0xffe91e63}, "CRM & collections",
       "Pipeline, AR aging, SMS/marketing, tech utilization.", "/crm-ops-reports"},
      {IconData{0xe192}, Color{0xff607d8b}, "Timesheets", "Labor time cards for payroll review.",
       "/timesheets"},
  };
  return tiles;
}

// Works byte by byte, which is enough for the plain ASCII captions passed in: "Inventory &
// finance" becomes "INVENTORY & FINANCE", with the space and the ampersand unchanged.
std::string upper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, and char may be signed, hence
  // the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Callers pass ordinary text and the capitals are made here. The merge replaces colour, weight and
// letter spacing and keeps the rest of labelMedium.
Widget sectionLabel(const WexloomTheme& theme, const std::string& text) {
  return Padding({.padding = EdgeInsets::fromLTRB(4, 20, 4, 8),
                  .child = Text(upper(text), {.style = theme.labelMedium().merge(
                                                  {.color = theme.secondaryText(),
                                                   .fontWeight = 700,
                                                   .letterSpacing = 0.8})})});
}

// The router is looked up from the context when the card is tapped, not when it is built. The
// handler owns a copy of the path, so it does not refer to the tile.
Widget reportTile(BuildContext& context, const WexloomTheme& theme, const ReportTile& tile) {
  BuildContext* ctx = &context;
  const std::string path = tile.path;
  // The key is the prefix followed by the path, so /boms gives admin-report/boms. Tests find and
  // tap the card by it, which means a changed path changes the key too.
  return Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
               .child = InkWell({
                   .key = ValueKey(std::string("admin-report") + tile.path),
                   .onTap = [ctx, path] { (void)Router::of(*ctx).push(path); },
                   .child = Padding(
                       {.padding = EdgeInsets::symmetric(12, 14),
                        .child = Row({.spacing = 14,
                                      .children = {
                                          Container({.decoration = BoxDecoration{
                                                         .color = tile.accent.withOpacity(0.15),
                                                         .shape = BoxShape::circle},
                                                     .width = 40,
                                                     .height = 40,
                                                     .child = Center(Icon(tile.icon, {.size = 22,
                                                                                      .color = tile.accent}))}),
                                          Expanded({.child = Column(
                                                        {.crossAxisAlignment = CrossAxisAlignment::start,
                                                         .spacing = 2,
                                                         .children = {
                                                             Text(tile.title, {.style = theme.bodyLarge().merge(
                                                                                   {.fontWeight = 600})}),
                                                             Text(tile.subtitle,
                                                                  {.style = theme.bodySmall().merge(
                                                                       {.color = theme.secondaryText()})})}})}),
                                          Icon(Icons::chevron_right, {.color = theme.secondaryText()})}})}),
               })});
}

}  // namespace

// Returns a Builder because the theme and the router have to be found from a BuildContext, which
// exists only once the tab is in the tree.
Widget AdminReportingTab() {
  return Builder({.builder = [](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Starts with the title, the introduction and the first caption. With six tiles, the second
    // caption and five more tiles the list ends up with 15 items.
    std::vector<Widget> items = {
        Text("Reporting", {.style = theme.headlineSmall().merge({.fontWeight = 700})}),
        Padding({.padding = EdgeInsets::fromLTRB(0, 4, 0, 0),
                 .child = Text("Manufacturing, engineering release, build cost, and business reports.",
                               {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}),
        sectionLabel(theme, "Manufacturing")};
    for (const auto& tile : manufacturingTiles()) items.push_back(reportTile(context, theme, tile));
    // Appended between the two loops, since position in the list alone decides which section a
    // tile appears under.
    items.push_back(sectionLabel(theme, "Inventory & finance"));
    for (const auto& tile : inventoryTiles()) items.push_back(reportTile(context, theme, tile));
    return ListView({.key = ValueKey("admin-reporting"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(items)});
  }});
}

}  // namespace app
