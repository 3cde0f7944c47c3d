/*
 * Shows the landing page of the store section: a card with the public address, then a column of
 * tiles that each open another screen. On start the state picks its three services and runs _load,
 * which waits for settings, request counts and extra websites in turn and publishes them in a
 * single setState. Until then build draws a progress circle. Pulling the list down runs the same
 * load again. The wording of subtitles and badges comes from small functions outside the state
 * that depend on nothing but the numbers passed in.
 */
#include "app/show/show_hub_screen.h"

#include <utility>
#include <vector>

#include "app/config/app_config.h"
#include "app/models/show_camera_view.h"
#include "app/show/show_requests_service.h"
#include "app/show/show_storefront_service.h"
#include "app/show/show_storefronts_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kStorefront{0xea12}, kGlobe{0xe80b}, kGlobeOff{0xf1ca}, kBox{0xe1a1}, kSync{0xe627},
    kInbox{0xe156}, kView3d{0xe9fe}, kChevron{0xe5cc};
constexpr Color kBrandGreen = Color(0xFF4B986C);

constexpr const char* kIntro =
    "Customers never open this app. Each company gets a public store at /s/ and its slug, or "
    "pastes an embedded frame into the website it already has. An MRP connector fills the "
    "catalog, and jobs, manufacturing and stock stay off the store.";

// The noun must bring its own leading space, because it is joined directly to the number:
// counted(2, " open order") gives "2 open orders". The plural is a plain "s", so nouns with
// another plural don't fit.
std::string counted(int n, const char* noun) {
  return std::to_string(n) + noun + (n == 1 ? "" : "s");
}

// One line of the menu. The path serves as the route to open and as part of the widget key, so two
// tiles must not share it.
struct Tile {
  IconData icon;
  std::string title, subtitle, path;
  // Zero or less means no badge, and the tile then shows an arrow.
  int badge = 0;
};

// Draws one tile, ending in either an arrow or a round badge with the count.
Widget tileCard(BuildContext& context, const Tile& t) {
  const auto& theme = WexloomTheme::of(context);
  Widget trailing =
      t.badge < 1
          ? Icon(kChevron, {.color = theme.secondaryText()})
          : Container({.key = ValueKey("show-hub-badge"),
                       .alignment = Alignments::center,
                       .decoration = BoxDecoration{.color = kBrandGreen, .shape = BoxShape::circle},
                       .width = 24,
                       .height = 24,
                       .child = Text(showBadgeText(t.badge),
                                     {.style = theme.bodySmall().merge({.color = Color(0xFFFFFFFF),
                                                                        .fontSize = 11,
                                                                        .fontWeight = 700})})});
  // The tap handler runs after this function has returned, and t lives in an array local to build,
  // so the path is copied. The context is held by plain pointer and must outlive the handler.
  BuildContext* ctx = &context;
  const std::string path = t.path;
  return Padding(
      {.padding = EdgeInsets::symmetric(0, 4),
       .child = InkWell(
           {.key = ValueKey("show-hub-tile" + t.path),
            .onTap = [ctx, path] { (void)Router::of(*ctx).push(path); },
            .borderRadius = BorderRadius::circular(12),
            .child = Container(
                {.padding = EdgeInsets::symmetric(14, 12),
                 .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                             .borderRadius = BorderRadius::circular(12)},
                 .child = Row({.children = {
                                   Icon(t.icon, {.color = kBrandGreen}),
                                   SizedBox({.width = 14}),
                                   Expanded({.child = Column(
                                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .children = {
                                                      Text(t.title, {.style = theme.bodyLarge().merge(
                                                                         {.fontWeight = 600})}),
                                                      Text(t.subtitle,
                                                           {.style = theme.bodySmall().merge(
                                                                {.color = theme.secondaryText()})}),
                                                  }})}),
                                   SizedBox({.width = 8}),
                                   trailing,
                               }})})})});
}

// Holds the loaded figures and rebuilds from them. The members are written by initState and _load;
// build just reads them.
class ShowHubState : public State<ShowHubScreen> {
 public:
  // A service passed in by the caller wins over the shared instance, which lets a test supply its
  // own. The pointers are not owned here, so a supplied service must outlive the screen. They have
  // to be set before _load starts, as it uses all three.
  void initState() override {
    const ShowHubServices& s = widget().services;
    store_ = s.store ? s.store : &ShowStorefrontService::instance();
    requests_ = s.requests ? s.requests : &ShowRequestsService::instance();
    storefronts_ = s.storefronts ? s.storefronts : &ShowStorefrontsService::instance();
    (void)_load();
  }

  Widget build(BuildContext& context) override {
    // Applies to the first load alone: _load clears the flag and nothing sets it again, so during
    // a refresh the old list stays in view.
    if (loading_) return Scaffold({.body = Center(CircularProgressIndicator())});
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> rows;
    rows.push_back(Text("Show store", {.style = theme.headlineSmall().merge({.fontWeight = 700})}));
    rows.push_back(SizedBox({.height = 6}));
    rows.push_back(
        Text(kIntro, {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    rows.push_back(SizedBox({.height = 16}));
    // Without a slug there is no address to show and the card is left out. A store that is
    // switched off keeps its card, with a grey icon and "Store is off".
    if (auto url = publicUrl()) {
      BuildContext* ctx = &context;
      rows.push_back(InkWell(
          {.key = ValueKey("show-hub-store-card"),
           .onTap = [ctx] { (void)Router::of(*ctx).push("/show-store-settings"); },
           .borderRadius = BorderRadius::circular(12),
           .child = Container(
               {.padding = EdgeInsets::all(14),
                .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                            .borderRadius = BorderRadius::circular(12)},
                .child = Row({.children = {
                                  Icon(enabled_ ? kGlobe : kGlobeOff,
                                       {.size = 28,
                                        .color = enabled_ ? kBrandGreen : theme.secondaryText()}),
                                  SizedBox({.width = 14}),
                                  Expanded({.child = Column(
                                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {
                                                     Text(enabled_ ? "Store is live" : "Store is off",
                                                          {.style = theme.titleMedium().merge(
                                                               {.fontWeight = 600})}),
                                                     Text(*url, {.style = theme.bodySmall().merge(
                                                                     {.color = theme.secondaryText()})}),
                                                 }})}),
                              }})})}));
      rows.push_back(SizedBox({.height = 12}));
    }
    // Rebuilt on each build so that the subtitles and the badge follow the latest counts. The
    // badge on the requests tile is the sum of the same three numbers its subtitle spells out.
    const Tile tiles[] = {
        {kStorefront, "Storefront", "Address, branding, pricing, and embed.",
         "/show-store-settings"},
        {kGlobe, "Extra websites", showExtraWebsitesText(extraWebsites_), "/show-storefronts"},
        {kBox, "Catalog", "Machines, options, and published parts.", "/show-products"},
        {kSync, "MRP connector", "Read stock when a shopper looks. Write the sale when they buy.",
         "/show-catalog-sources"},
        {kInbox, "Orders & requests",
         showInboxSubtitle(counts_.openOrders, counts_.newConfigurations,
                           counts_.openFeatureRequests),
         "/show-requests",
         counts_.openOrders + counts_.newConfigurations + counts_.openFeatureRequests},
        {kView3d, "3D configurator", "Orbit a model and preview option cameras.",
         "/show/configure"},
    };
    for (const Tile& t : tiles) rows.push_back(tileCard(context, t));
    // The refresh handler returns the future of the load, so the indicator knows when the new
    // figures are in.
    return Scaffold(
        {.body = RefreshIndicator({.onRefresh = [this] { return _load().future(); },
                                   .child = ListView({.key = ValueKey("show-hub-list"),
                                                      .padding = EdgeInsets::fromLTRB(
                                                          16, 20, 16, scrollBottomInset(context)),
                                                      .children = std::move(rows)})})});
  }

 private:
  // A missing slug and a blank one both give nullopt. Outer blanks are removed, so " acme " ends
  // in "/s/acme"; the case is left as stored.
  std::optional<std::string> publicUrl() const {
    const std::string slug = trimText(slug_.value_or(""));
    if (slug.empty()) return std::nullopt;
    return AppConfig::shareableAppOrigin() + "/s/" + slug;
  }

  // The three requests run one after another, each starting when the one before has answered.
  // Results wait in locals until all are there, so no build sees new settings beside old counts.
  Task<> _load() {
    const auto settings = co_await store_->loadSettings();
    const ShowRequestCounts counts = co_await requests_->counts();
    const auto extras = co_await storefronts_->list();
    setState([&] {
      // Both values are reset first, so a refresh that brings no settings clears the earlier
      // address instead of leaving it on screen.
      slug_.reset();
      enabled_ = false;
      // The settings may be absent or something other than an object, and the lookups below need
      // an object.
      if (settings && settings->is_object()) {
        if (auto it = settings->find("show_slug"); it != settings->end()) slug_ = showTextForm(*it);
        // Just the JSON value true switches the store on. An absent key reads as null and the text
        // "true" is not equal to it, so both count as off.
        enabled_ = settings->value("show_store_enabled", base::Json()) == base::Json(true);
      }
      counts_ = counts;
      extraWebsites_ = static_cast<int>(extras.size());
      loading_ = false;
    });
  }

  ShowStorefrontService* store_ = nullptr;
  ShowRequestsService* requests_ = nullptr;
  ShowStorefrontsService* storefronts_ = nullptr;
  // Starts as true because the first build can come before the load has finished.
  bool loading_ = true, enabled_ = false;
  // Kept as it was received; publicUrl() does the trimming.
  std::optional<std::string> slug_;
  ShowRequestCounts counts_;
  int extraWebsites_ = 0;
};

}  // namespace

// Names the counts above zero and joins them with a middle dot: 2, 0 and 1 give "2 open orders · 1
// feature request". With nothing to report it describes the screen instead.
std::string showInboxSubtitle(int openOrders, int newConfigurations, int openFeatureRequests) {
  std::vector<std::string> parts;
  if (openOrders > 0) parts.push_back(counted(openOrders, " open order"));
  if (newConfigurations > 0) parts.push_back(counted(newConfigurations, " new configuration"));
  if (openFeatureRequests > 0) parts.push_back(counted(openFeatureRequests, " feature request"));
  if (parts.empty()) return "Quotes, paid orders, and custom requests.";
  std::string out;
  // The separator goes before each part but the first. The brackets are needed because + binds
  // tighter than ?:, and without them p would be joined to the separator alone.
  for (const auto& p : parts) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out;
}

// One gives "1 extra site." and three give "3 extra sites."; zero or a negative count gives the
// general hint.
std::string showExtraWebsitesText(int count) {
  if (count <= 0) return "One slug per company under this umbrella.";
  return counted(count, " extra site") + ".";
}

// Limits the text to two characters so that it fits the small circle: 9 stays "9", while 10 and
// above become "9+".
std::string showBadgeText(int count) {
  return count >= 10 ? "9+" : std::to_string(count);
}

ShowHubScreen::ShowHubScreen(ShowHubServices services, Key key)
    : StatefulWidget(std::move(key)), services(services) {}

std::shared_ptr<StateBase> ShowHubScreen::createState() const {
  return std::make_shared<ShowHubState>();
}

}  // namespace app
