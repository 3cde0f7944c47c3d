/*
 * Loads the parts and storage locations once, shows one of the two lists with checkboxes, and
 * hands the ticked entries to the label service for printing. Each list has its own ticks, held as
 * ids apart from the rows, so neither a search nor a change of view drops them. Every change goes
 * through setState, and build derives the visible rows, chips and button text from the fields
 * again. Loading and printing run as tasks that may outlive the screen, so they check mounted()
 * before touching state or context. Both kinds of print end in finishPrint, which frees the button
 * and shows an error if there was one.
 */
#include "app/inventory/material_label_print_screen.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/services/material_handler/material_handler_service.h"
#include "app/services/scanning/material_label_service.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

// The pointer leads into the optional passed in, so the caller must keep that optional alive while
// using it. Absent and empty text both give null.
const std::string* present(const std::optional<std::string>& text) {
  return text && !text->empty() ? &*text : nullptr;
}

// Works on its own copy, so the stored type keeps its underscores: "work_area" is shown as "work
// area".
std::string blanksForUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// Adds or removes the id, keeping the others in the order they were ticked.
void toggle(std::vector<std::int64_t>& ticked, std::int64_t id, bool on) {
  // Erasing first, even when ticking, means an id can't stand in the list twice. Ticking 5 again
  // in 3, 5, 8 gives 3, 8, 5.
  std::erase(ticked, id);
  if (on) ticked.push_back(id);
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class MaterialLabelPrintState : public State<MaterialLabelPrintScreen> {
 public:
  // The load isn't awaited; loading_ starts as true, so the first build shows the spinner until
  // _load clears it.
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    // Copied into the button's handler below, so a tap prints the view that button was built for.
    // While printing_ is set the handler is empty, which keeps a second print from starting.
    const bool bins = view_ == 0;
    return Scaffold({
        .appBar =
            BaltruneAppBar({.title = "Print labels", .leading = baltruneAppBarLeading(context)}),
        .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("labels-loading")}))
                         : body(context),
        .floatingActionButton =
            loading_
                ? Widget()
                : FloatingActionButton::extended({
                      .key = ValueKey("labels-print"),
                      .onPressed = printing_
                                       ? std::function<void()>()
                                       : [this, bins] { bins ? _printBins() : _printLocations(); },
                      .icon = Icon(Icons::print),
                      .label = Text(bins ? "Print bin tabs" : "Print location labels"),
                  }),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const bool bins = view_ == 0;
    std::vector<Widget> top;
    top.push_back(Text(
        "Part number and description always print. Add a Baltrune QR, a manufacturer barcode, or "
        "both. Location labels are what you scan at drop-off.",
        {.style = Theme::of(context).textTheme.bodySmall}));
    std::vector<Widget> chips = {Chip({
        .key = ValueKey("labels-qr"),
        .label = Text("QR code"),
        .selected = qr_,
        .onSelected = [this](bool on) { setState([&] { qr_ = on; }); },
    })};
    // The location view only hides this chip; mfg_ keeps its value and shows again on the way back
    // to the bin tabs.
    if (bins)
      chips.push_back(Chip({
          .key = ValueKey("labels-mfg"),
          .label = Text("Manufacturer barcode"),
          .selected = mfg_,
          .onSelected = [this](bool on) { setState([&] { mfg_ = on; }); },
      }));
    top.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    if (bins && !qr_ && !mfg_)
      top.push_back(
          Text("Labels will print part number and description only. Turn on QR or manufacturer "
               "barcode if you want to scan them later."));
    top.push_back(SegmentedButton({
        .key = ValueKey("labels-view"),
        .segments = {{.value = "0", .label = "Bin tabs"}, {.value = "1", .label = "Locations"}},
        .selected = {std::to_string(view_)},
        .onSelectionChanged =
            [this](std::vector<std::string> chosen) {
              // front() on an empty vector is undefined, so an empty selection leaves the view as
              // it is.
              if (chosen.empty()) return;
              setState([&] { view_ = chosen.front() == "1" ? 1 : 0; });
            },
    }));
    // The search text lives in the controller, not in a field of this state. The empty setState in
    // onChanged is there only to make build filter the parts again.
    if (bins)
      top.push_back(TextField({
          .key = ValueKey("labels-search"),
          .controller = search_,
          .decoration = {.labelText = "Search parts", .prefixIcon = Icon(Icons::search)},
          .onChanged = [this](const std::string&) { setState([] {}); },
      }));
    if (printing_) top.push_back(LinearProgressIndicator({.key = ValueKey("labels-printing")}));
    std::vector<Widget> children = {Padding({
        .padding = EdgeInsets::fromLTRB(16, 12, 16, 8),
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 12,
                         .children = std::move(top)}),
    })};
    children.push_back(Expanded({.child = bins ? partList() : locationList()}));
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)});
  }

  // The pointers lead into parts_, which changes only when _load finishes, before any list is
  // shown. Code that reloads or edits parts_ later must not leave a built list holding old
  // pointers.
  std::vector<const PartsRow*> visibleParts() const {
    // Trimmed first, so a query of blanks counts as empty and lists every part without being
    // scored.
    const std::string query = trimText(search_->text());
    std::vector<const PartsRow*> out;
    for (const auto& part : parts_) {
      if (query.empty() ||
          PartSearch::score(part.description(), part.mfgPartNumber(), part.partNumber(), query,
                            {.barcode = part.barcode()}) > 0)
        out.push_back(&part);
    }
    return out;
  }

  Widget partList() {
    auto visible = visibleParts();
    if (visible.empty()) return Center(Text("No parts to print."));
    // Rows are built after this method has returned, so the builder owns its copy of the pointer
    // list. The bottom padding of 96 lets the last row scroll clear of the floating button.
    return ListViewBuilder({
        .key = ValueKey("labels-parts"),
        .padding = EdgeInsets::fromLTRB(0, 0, 0, 96),
        .itemCount = static_cast<int>(visible.size()),
        .itemBuilder = [this, visible](BuildContext&, int i) { return partRow(*visible[i]); },
    });
  }

  Widget partRow(const PartsRow& part) {
    const std::int64_t id = part.id();
    // A part without a number is titled by its id, as in "Part 12".
    const auto number = part.partNumber();
    std::string subtitle;
    // Kept in a local because present returns a pointer into it; the barcode below is held the
    // same way.
    const auto description = part.description();
    if (const auto* d = present(description)) subtitle = *d;
    const auto barcode = part.barcode();
    // The dot is added only after a description: "Bracket" with barcode 0036000291452 reads
    // "Bracket · Purchase 0036000291452", and without a description the line starts at "Purchase".
    // With neither, the row has no subtitle.
    if (const auto* b = present(barcode))
      subtitle += (subtitle.empty() ? "" : " · ") + std::string("Purchase ") + *b;
    return CheckboxListTile({
        .key = ValueKey("labels-part-" + std::to_string(id)),
        .value = contains(tickedParts_, id),
        .onChanged =
            [this, id](std::optional<bool> on) {
              // A checkbox value that is absent counts as unticked.
              setState([&] { toggle(tickedParts_, id, on.value_or(false)); });
            },
        .title = Text(number ? *number : "Part " + std::to_string(id)),
        .subtitle = subtitle.empty() ? Widget() : Text(subtitle),
        .controlAffinity = ListTileControlAffinity::leading,
    });
  }

  Widget locationList() {
    if (locations_.empty()) return Center(Text("Add a warehouse, truck, or work area first."));
    return ListViewBuilder({
        .key = ValueKey("labels-locations"),
        .padding = EdgeInsets::fromLTRB(0, 0, 0, 96),
        .itemCount = static_cast<int>(locations_.size()),
        .itemBuilder =
            [this](BuildContext&, int i) -> Widget {
              // Indexing is in range because itemCount was taken from the same vector, which stays
              // unchanged once loading has ended.
              const auto& location = locations_[static_cast<std::size_t>(i)];
              const std::int64_t id = location.id();
              return CheckboxListTile({
                  .key = ValueKey("labels-location-" + std::to_string(id)),
                  .value = contains(tickedLocations_, id),
                  .onChanged =
                      [this, id](std::optional<bool> on) {
                        setState([&] { toggle(tickedLocations_, id, on.value_or(false)); });
                      },
                  .title = Text(location.name()),
                  .subtitle = Text(blanksForUnderscores(location.locationType())),
                  .controlAffinity = ListTileControlAffinity::leading,
              });
            },
    });
  }

  // Runs once, from initState. An error is carried out of the catch as text, so that success and
  // failure share the one state update below.
  Task<> _load() {
    std::optional<std::string> failure;
    MaterialHandlerService::PartsAndLocations loaded;
    try {
      loaded = co_await MaterialHandlerService::instance().partsAndLocations();
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // The screen may have been closed during the wait; setState and the snack bar both need it
    // mounted.
    if (!mounted()) co_return;
    // A failure leaves both lists empty but still ends loading, so the user sees the empty-list
    // texts and the error instead of an endless spinner.
    setState([&] {
      if (!failure) {
        parts_ = std::move(loaded.parts);
        locations_ = std::move(loaded.locations);
      }
      loading_ = false;
    });
    if (failure) fail(*failure);
  }

  // Prints by ticked id and never looks at the search, so parts it hides are printed too. The ids
  // are passed in the order they were ticked.
  Task<> _printBins() {
    // Returns before printing_ is set, so a tap with nothing ticked changes nothing on the screen.
    if (tickedParts_.empty()) co_return;
    setState([&] { printing_ = true; });
    std::optional<std::string> failure;
    try {
      auto& labels = MaterialLabelService::instance();
      // A closed screen stops after this wait, before the print is asked for.
      auto tabs = co_await labels.labelsForParts(tickedParts_);
      if (!mounted()) co_return;
      // The chips count as they are once the parts have come.
      co_await labels.printBinLabels(std::move(tabs),
                                     {.includeQr = qr_, .includeManufacturerBarcode = mfg_});
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    finishPrint(failure);
  }

  // Walks locations_ and not the ticks, so labels come in the order of the list, whatever order
  // they were ticked in.
  Task<> _printLocations() {
    std::vector<MaterialLocationLabel> labels;
    for (const auto& location : locations_) {
      if (!contains(tickedLocations_, location.id())) continue;
      // The label gets its own copy of the name, with "Location" standing in for an empty one.
      labels.push_back({.id = location.id(),
                        .name = location.name().empty() ? "Location" : location.name(),
                        .locationType = location.locationType()});
    }
    if (labels.empty()) co_return;
    setState([&] { printing_ = true; });
    std::optional<std::string> failure;
    try {
      co_await MaterialLabelService::instance().printLocationLabels(
          std::move(labels), {.includeQr = qr_, .includeManufacturerBarcode = mfg_});
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    finishPrint(failure);
  }

  // Reached after success and failure alike; without the reset of printing_ the button would stay
  // disabled.
  void finishPrint(const std::optional<std::string>& failure) {
    if (!mounted()) return;
    setState([&] { printing_ = false; });
    if (failure) fail(*failure);
  }

  // Needs a mounted screen, since it uses context(); _load and finishPrint check that before
  // calling it.
  void fail(const std::string& error) {
    base::debugConsole("MaterialLabelPrintScreen: " + error);
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(error)})));
  }

  // Shared with the search field, which writes the text that visibleParts reads.
  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::vector<PartsRow> parts_;
  std::vector<StorageLocationsRow> locations_;
  // Ids without duplicates, in the order they were ticked.
  std::vector<std::int64_t> tickedParts_, tickedLocations_;
  bool loading_ = true, printing_ = false;
  // 0 is bin tabs and 1 is locations, matching the segment values "0" and "1".
  int view_ = 0;
  bool qr_ = true, mfg_ = true;
};

}  // namespace

std::shared_ptr<StateBase> MaterialLabelPrintScreen::createState() const {
  return std::make_shared<MaterialLabelPrintState>();
}

}  // namespace app
