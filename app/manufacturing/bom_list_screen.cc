/*
 * Shows the assembly BOMs as cards and leads on to the designer, a new BOM and the where-used
 * search. On start the state takes its services and runs _load, which fills the list and the flags
 * that body reads to choose between spinner, error, empty page and list. The loading flag means
 * that no load has succeeded yet; it is not set again later, so a reload after a refresh or after
 * the new BOM page leaves the shown content in place.
 */
#include "app/manufacturing/bom_list_screen.h"

#include <cstdio>
#include <exception>

#include "app/clients/picker_load_error.h"
#include "app/manufacturing/bom_screen_services.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/refresh_keys.h"
#include "engine/core/focus.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kBomTree{0xe97a}, kBomFindInPage{0xe880};

// Rounds to one decimal for display, so 2.04 becomes "2.0h est.".
std::string hoursText(double hours) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.1fh est.", hours);
  return buffer;
}

// Joins the parts that exist and puts the separator before a piece only if something precedes it.
// Number A-1, revision B and 2.5 hours give "A-1 · Rev B · 2.5h est."; without a number the text
// starts at "Rev". Hours of 0 are still shown, since the test is for presence and not for value.
std::string subtitle(const AssemblyBom& bom) {
  std::string out;
  const auto add = [&out](const std::string& piece) { out += (out.empty() ? "" : " · ") + piece; };
  if (bom.assemblyNumber && !bom.assemblyNumber->empty()) add(*bom.assemblyNumber);
  add("Rev " + bom.revision);
  if (bom.estimatedHours) add(hoursText(*bom.estimatedHours));
  return out;
}

class BomListState : public State<BomListScreen> {
 public:
  void initState() override {
    services_ = BomScreenServices::current();
    // Not awaited: _load catches a failed fetch itself and reports it through the state.
    _load();
  }

  Widget build(BuildContext& context) override {
    // The button handlers run long after build has returned, so they keep the address of the
    // context, which belongs to the mounted widget and not to this call.
    BuildContext* ctx = &context;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Assembly BOMs",
            .actions = {IconButton({.key = ValueKey("boms-where-used"),
                                    .onPressed = [ctx] { (void)Router::of(*ctx).push("/where-used"); },
                                    .tooltip = "Where used",
                                    .child = Icon(kBomFindInPage)}),
                        IconButton({.key = ValueKey("boms-new"),
                                    .onPressed = [this] { _newBom(); },
                                    .tooltip = "New BOM",
                                    .child = Icon(Icons::add)})},
            .leading = baltruneAppBarBack(context, "/"),
        }),
        .body = body(context),
        .floatingActionButton = FloatingActionButton({.key = ValueKey("boms-fab"),
                                                      .onPressed = [this] { _newBom(); },
                                                      .child = Icon(Icons::add)}),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_) {
        return PickerLoadError("boms", "Could not load BOMs.", *loadError_, [this] {
          // Clearing the error while the loading flag is still true brings the spinner back until
          // the new attempt ends.
          setState([&] { loadError_.reset(); });
          _load();
        });
      }
      return Center(CircularProgressIndicator({.key = ValueKey("boms-loading")}));
    }
    if (boms_.empty()) {
      return Center(Padding(
          {.padding = EdgeInsets::all(32),
           .child = Column({.key = ValueKey("boms-empty"),
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {
                                Icon(kBomTree, {.size = 64, .color = theme.secondaryText()}),
                                Text("No assembly BOMs yet", {.style = theme.titleMedium()}),
                                Text("Create a BOM to define the parts and operations needed to "
                                     "build an assembly.",
                                     {.style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                                      .textAlign = TextAlign::center}),
                                FilledButton({.key = ValueKey("boms-create-first"),
                                              .onPressed = [this] { _newBom(); },
                                              .child = Row({.mainAxisSize = MainAxisSize::min,
                                                            .spacing = 8,
                                                            .children = {Icon(Icons::add, {.size = 18}),
                                                                         Text("Create First BOM")}})})}})}));
    }
    // The large bottom padding lets the last card scroll clear of the floating button.
    return RefreshKeys(
        context,
        {.key = ValueKey("boms-refresh"),
         .focusNode = keys_,
         .onRefresh = [this]() -> base::Future<void> { return _refresh().future(); },
         .child = ListViewBuilder({.key = ValueKey("boms-list"),
                                   .padding = EdgeInsets::fromLTRB(12, 12, 12, 88),
                                   .itemCount = static_cast<int>(boms_.size()),
                                   .itemBuilder =
                                       [this](BuildContext& c, int i) {
                                         return card(c, boms_[static_cast<std::size_t>(i)]);
                                       }})});
  }

  Widget card(BuildContext& context, const AssemblyBom& bom) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    // Copied because bom refers to an element of boms_, which the next load replaces; a tap
    // handler holding the reference could outlive it.
    const std::int64_t id = bom.id;
    return Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                 .child = ListTile({
                     .key = ValueKey("bom-" + std::to_string(id)),
                     .leading = Container({.decoration = BoxDecoration{
                                               .color = theme.primary().withOpacity(0.12),
                                               .borderRadius = BorderRadius::circular(8)},
                                           .width = 40,
                                           .height = 40,
                                           .child = Center(Icon(kBomTree, {.size = 22, .color = theme.primary()}))}),
                     .title = Text(bom.name, {.style = theme.titleMedium()}),
                     .subtitle = Text(subtitle(bom), {.style = theme.bodySmall().merge(
                                                          {.color = theme.secondaryText()})}),
                     .trailing = Icon(Icons::chevron_right, {.color = theme.secondaryText()}),
                     .onTap = [ctx, id] { (void)Router::of(*ctx).push("/boms/" + std::to_string(id)); },
                 })});
  }

  // The answer is received into a local first, so a failing request leaves the old list untouched.
  // On success the list and both flags change in one setState, and no build sees new rows with an
  // old error.
  Task<> _load() {
    try {
      auto boms = co_await services_.listBoms();
      setState([&] {
        boms_ = std::move(boms);
        loading_ = false;
        loadError_.reset();
      });
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      // A failed refresh keeps the list shown.
      if (loading_) setState([&] { loadError_ = text; });
    }
  }
  // Waits for the load so that the refresh lasts as long as the request. A failed fetch ends it
  // normally too, because _load has already caught the error.
  Task<> _refresh() { co_await _load().future(); }
  // The push is awaited until the new BOM page is left, and the list is then loaded again whether
  // or not something was created. An exception from the push is dropped so that the reload still
  // takes place.
  Task<> _newBom() {
    try {
      (void)co_await Router::of(context()).push("/boms/new");
    } catch (...) {
    }
    co_await _load().future();
  }

  BomScreenServices services_;
  // Can hold the focus for the refresh keys without becoming a stop in Tab order.
  std::shared_ptr<FocusNode> keys_ = FocusNode::create({.debugLabel = "boms", .skipTraversal = true});
  std::vector<AssemblyBom> boms_;
  std::optional<std::string> loadError_;
  // True until the first successful load, so a failed first attempt leaves it set and the error
  // page stays reachable.
  bool loading_ = true;
};

}  // namespace

std::shared_ptr<StateBase> BomListScreen::createState() const {
  return std::make_shared<BomListState>();
}

}  // namespace app
