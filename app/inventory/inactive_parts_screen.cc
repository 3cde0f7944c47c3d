/*
 * Draws the parts catalog with a button on each row that switches the part on or off, and a switch
 * that narrows the list to inactive parts. load() reads the list through actions_, narrows it in
 * memory and stores it in parts_; content() picks the spinner, the failure, the empty text or the
 * list from the state load() leaves. The switch, the retry, the pull to refresh and a successful
 * write all go through load(), and generation_ lets only the latest of overlapping reads change
 * the state.
 */
#include "app/inventory/inactive_parts_screen.h"

#include <exception>
#include <string>
#include <utility>

#include "app/services/parts/part_catalog_service.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

class InactivePartsState : public State<InactivePartsScreen> {
 public:
  void initState() override {
    actions_ = widget().actions;
    // The two actions are filled in separately, so a caller can replace one and keep the service
    // for the other. load() does the narrowing itself, so listAll has to deliver the inactive
    // parts as well.
    if (!actions_.listAll)
      actions_.listAll = [] { return PartCatalogService::instance().listParts(true); };
    if (!actions_.setActive)
      actions_.setActive = [](bool active, std::optional<std::string> partId, std::int64_t id) {
        return PartCatalogService::instance().setPartActive(active, std::move(partId), id);
      };
    load();
  }

  Widget build(BuildContext&) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Parts catalog"}),
        .body = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {SwitchListTile({.key = ValueKey("inactive-parts-only"),
                                         .value = inactiveOnly_,
                                         .onChanged =
                                             [this](bool on) {
                                               // Turning the switch reads again because parts_
                                               // holds only the narrowed rows; the ones filtered
                                               // out are gone from memory.
                                               setState([&] { inactiveOnly_ = on; });
                                               load();
                                             },
                                         .title = Text("Show inactive only")}),
                         Expanded({.child = content()})},
        }),
    });
  }

 private:
  Widget content() {
    if (loading_) return Center(CircularProgressIndicator());
    if (loadError_)
      return BaltruneLoadFailure(
          "Could not load parts.", *loadError_, [this] { load(); }, "inactive-parts-retry");
    if (parts_.empty()) return Center(Text("No parts found."));
    return RefreshIndicator({
        .onRefresh = [this]() -> base::Future<void> { co_await load(); },
        .child = ListViewBuilder({
            .key = ValueKey("inactive-parts-list"),
            .itemCount = static_cast<int>(parts_.size()),
            .itemBuilder = [this](BuildContext&, int i) { return rowOf(parts_[i]); },
        }),
    });
  }

  // Only a null part number gives way to the description, which then shows as both title and
  // subtitle; with both null the title is "Part". The button captures a copy of the row, as load()
  // replaces parts_.
  Widget rowOf(const PartsRow& part) {
    const bool inactive = countsAsInactive(part);
    const std::string id = std::to_string(part.id());
    const auto description = part.description();
    return ListTile({
        .key = ValueKey("inactive-part-" + id),
        .title = Text(part.partNumber().value_or(description.value_or("Part"))),
        .subtitle = description
                        ? Text(*description, {.maxLines = 2, .overflow = TextOverflow::ellipsis})
                        : Widget(),
        .trailing = TextButton({.key = ValueKey("inactive-part-toggle-" + id),
                                .onPressed = [this, part] { toggleActive(part); },
                                .child = Text(inactive ? "Reactivate" : "Deactivate")}),
    });
  }

  // Each call takes the next number and compares it after the wait. If the switch is turned while
  // read 1 is under way, read 2 starts; when read 1 ends, 1 is not 2 and its rows are dropped, so
  // a slow older answer can't replace a newer one.
  Task<> load() {
    const int generation = ++generation_;
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      auto rows = co_await actions_.listAll();
      if (!mounted() || generation != generation_) co_return;
      if (inactiveOnly_)
        std::erase_if(rows, [](const PartsRow& p) { return !countsAsInactive(p); });
      setState([&] {
        parts_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted() || generation != generation_) co_return;
      // The text is taken inside the handler, because std::current_exception() gives the exception
      // only while it is being handled.
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        parts_.clear();
        loading_ = false;
        loadError_ = error;
      });
    }
  }

  // Takes the part by value: the coroutine outlives the tap that started it, and load() replaces
  // the rows meanwhile. The direction is settled before the write, so the closing message tells
  // what was asked for.
  Task<> toggleActive(PartsRow part) {
    const bool activate = countsAsInactive(part);
    std::optional<std::string> failure;
    try {
      co_await actions_.setActive(activate, part.partId(), part.id());
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    // After a failed write the list is left as it is, so the row keeps its old button.
    if (failure) {
      snack(*failure);
      co_return;
    }
    // load() catches its own failures and shows them in place of the list, so the message below
    // still reports the write, which did succeed.
    co_await load();
    if (!mounted()) co_return;
    snack(activate ? "Part reactivated." : "Part marked inactive.");
  }

  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  InactivePartsActions actions_;
  std::vector<PartsRow> parts_;
  bool loading_ = true, inactiveOnly_ = false;
  std::optional<std::string> loadError_;
  // Number of the latest load(); an older one that finishes later sees the difference and changes
  // nothing.
  int generation_ = 0;
};

}  // namespace

// The plain opposite of the catalog service's rule, so the filter, the button's text and the
// direction of a write can't disagree about a part.
bool countsAsInactive(const PartsRow& part) {
  return !PartCatalogService::isListedActive(part);
}

std::shared_ptr<StateBase> InactivePartsScreen::createState() const {
  return std::make_shared<InactivePartsState>();
}

}  // namespace app
