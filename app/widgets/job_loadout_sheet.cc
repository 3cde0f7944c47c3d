/*
 * Opens a bottom sheet that loads a job's material lines and the storage locations, picks likely
 * places to move from and to, and transfers the ticked lines one by one. The sheet's state starts
 * loadFor when it is created and transferAll when the button is pressed; both take their inputs by
 * value and so do not depend on the sheet staying open. Landed lines are reported back through a
 * callback that unticks them. A run without refusals closes the sheet with true, while a refusal
 * keeps it open with the remaining lines still ticked.
 */
#include "app/widgets/job_loadout_sheet.h"

#include <memory>
#include <set>
#include <utility>

#include "app/services/inventory/inventory_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/materials/job_materials_service.h"
#include "app/utils/real_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;

namespace {

// Works on a copy of the overrides and fills only the empty members, so the shared set stays as
// the caller left it. A sheet keeps the copy it got at the start, and clearing the overrides later
// does not affect it.
JobLoadoutServices services() {
  JobLoadoutServices s = JobLoadoutServices::overrides();
  if (!s.ensureDefaultLocations)
    s.ensureDefaultLocations = [] { return InventoryService::instance().ensureDefaultLocations(); };
  if (!s.listLocations)
    s.listLocations = [] { return InventoryService::instance().listLocations(); };
  if (!s.createLocation)
    s.createLocation = [](std::string name, std::string type) {
      return InventoryService::instance().createLocation(name, type);
    };
  if (!s.materialsForJob)
    s.materialsForJob = [](std::string jobId) {
      return JobMaterialsService::instance().getMaterialsForJob(std::move(jobId));
    };
  if (!s.supabaseJobId)
    s.supabaseJobId = [](std::string jobId) {
      return JobIdResolver::instance().supabaseJobIdFromLocalJobId(std::move(jobId));
    };
  if (!s.transferInventory)
    s.transferInventory = [](std::int64_t from, std::int64_t partId, std::int64_t to,
                             double quantity, std::optional<std::int64_t> jobId,
                             std::string notes) {
      return InventoryService::instance().transferInventory(from, partId, to, quantity,
                                                            std::nullopt, jobId, notes);
    };
  return s;
}

// What the sheet reads of a storage location.
struct Place {
  std::optional<std::int64_t> id;
  std::string name;
  std::string type;
};

// Changes only the bytes A to Z, so "CART" becomes "cart" and the bytes of other UTF-8 characters
// pass through untouched.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A missing name or type becomes empty text, but a missing id stays missing, because a place
// without one cannot take part in a transfer.
std::vector<Place> placesOf(const std::vector<StorageLocationsRow>& rows) {
  std::vector<Place> out;
  for (const auto& row : rows)
    out.push_back({row.getField<std::int64_t>("id"), row.getField<std::string>("name").value_or(""),
                   row.getField<std::string>("location_type").value_or("")});
  return out;
}

struct Loaded {
  std::vector<Place> places;
  std::vector<JobMaterialLine> lines;
};

// Not owned by the sheet: once started it completes its calls (and a cart it makes) even when the
// sheet closes meanwhile.
base::Future<Loaded> loadFor(JobLoadoutServices s, std::string jobId) {
  // Must finish before the list is read, or locations it creates would be absent from the pickers.
  co_await s.ensureDefaultLocations();
  std::vector<Place> places = placesOf(co_await s.listLocations());
  bool hasCart = false;
  // A cart is recognised by its name in any letter case or by the exact type "cart".
  for (const auto& p : places)
    hasCart = hasCart || lowerAscii(p.name) == "cart" || p.type == "cart";
  if (!hasCart) {
    // The type is "other", so the name alone marks this place as a cart. The next load finds it by
    // that name and does not make a second one.
    co_await s.createLocation("Cart", "other");
    // Read again because the first list has neither the new cart nor its id.
    places = placesOf(co_await s.listLocations());
  }
  co_return Loaded{std::move(places), co_await s.materialsForJob(jobId)};
}

// A copy of what one transfer needs, taken when the run starts, so later changes in the sheet do
// not reach a run under way.
struct Move {
  std::string jobPartId;
  std::string label;
  std::int64_t partId;
  double quantity;
};

// The lines moved one after another, each reported through `moved` as it lands; answers the
// refusals in line order. Not owned by the sheet either: a run goes on to its last line when the
// sheet closes. An exception ends it at that line.
base::Future<std::vector<std::string>> transferAll(JobLoadoutServices s, std::string jobId,
                                                   std::int64_t from, std::int64_t to,
                                                   std::vector<Move> moves,
                                                   std::function<void(std::string)> moved) {
  // Looked up once for the whole run. It may be none, and the transfers still go ahead without it;
  // the job's own id is in the notes either way.
  const std::optional<std::int64_t> backendJobId = co_await s.supabaseJobId(jobId);
  std::vector<std::string> errors;
  for (const Move& m : moves) {
    // Such a line makes no call and is reported neither as moved nor as refused.
    if (m.partId <= 0) continue;
    const auto error = co_await s.transferInventory(from, m.partId, to, m.quantity, backendJobId,
                                                    "Job load-out " + jobId);
    // A refusal is noted and the loop goes on, so one short part does not hold back the rest. With
    // label "P-7" and refusal "No stock" the entry reads "P-7: No stock".
    if (error)
      errors.push_back(m.label + ": " + *error);
    else
      moved(m.jobPartId);
  }
  co_return errors;
}

// Prefers the description, where lineLabel prefers the part number. A line with "Oak stud" and
// "ST-24" is listed as "Oak stud" but named "ST-24" in an error.
std::string lineTitle(const JobMaterialLine& line) {
  if (line.description) return *line.description;
  if (line.partNumber) return *line.partNumber;
  return "Part";
}

std::string lineLabel(const JobMaterialLine& line) {
  if (line.partNumber) return *line.partNumber;
  return line.description.value_or("");
}

// Does not wait for the snack bar to go away, so the caller continues at once.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

class JobLoadoutSheetWidget : public StatefulWidget {
 public:
  explicit JobLoadoutSheetWidget(std::string jobId) : jobId(std::move(jobId)) {}
  std::string jobId;
  std::shared_ptr<StateBase> createState() const override;
};

// Moves from loading_ to the form once load() is done; transferring_ then marks a run under way.
// Everything build() shows comes from the fields below, which is why they are changed inside
// setState.
class JobLoadoutSheetState : public State<JobLoadoutSheetWidget> {
 public:
  void initState() override {
    // Has to come before load(), which hands services_ on to loadFor.
    services_ = services();
    base::unawaited(load().future());
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Until the load is done the places and lines are empty, and without this branch the sheet
    // would claim that the job has no materials.
    if (loading_) {
      return SizedBox({.height = 200, .child = Center(CircularProgressIndicator())});
    }
    std::vector<Widget> children = {
        Text("Load materials", {.style = theme.titleLarge()}),
        SizedBox({.height = 4}),
        Text("Transfer planned parts to your truck or cart.",
             {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
        SizedBox({.height = 16}),
        Row({.crossAxisAlignment = CrossAxisAlignment::end,
             .children = {Expanded({.child = placePicker("loadout-from", "From", from_,
                                                         [this](std::optional<std::int64_t> id) {
                                                           setState([&] { from_ = id; });
                                                         })}),
                          Padding({.padding = EdgeInsets::fromLTRB(8, 0, 8, 14),
                                   .child = Icon(Icons::arrow_forward,
                                                 {.color = theme.secondaryText()})}),
                          Expanded({.child = placePicker("loadout-to", "To", to_,
                                                         [this](std::optional<std::int64_t> id) {
                                                           setState([&] { to_ = id; });
                                                         })})}}),
        SizedBox({.height = 12}),
    };
    if (materials_.empty()) {
      children.push_back(Text("No materials on this job yet. Add materials first.",
                              {.style = theme.bodyMedium()}));
    } else {
      std::vector<Widget> rows;
      for (const auto& line : materials_) {
        // The callback outlives this loop, so it captures its own copy of the id.
        const std::string id = line.jobPartId;
        rows.push_back(CheckboxListTile({.key = ValueKey("loadout-line-" + id),
                                         .value = selection_.count(id) > 0,
                                         .onChanged =
                                             [this, id](std::optional<bool> on) {
                                               setState([&] {
                                                 // The checkbox may report no value, which counts as
                                                 // unticked.
                                                 if (on.value_or(false))
                                                   selection_.insert(id);
                                                 else
                                                   selection_.erase(id);
                                               });
                                             },
                                         .title = Text(lineTitle(line)),
                                         .subtitle = Text("Qty " + realToText(line.quantity)),
                                         .controlAffinity = ListTileControlAffinity::leading,
                                         .dense = true}));
      }
      // A long list scrolls within 280 units of height, while the pickers above and the button
      // below stay outside the scrolling part.
      children.push_back(
          ConstrainedBox({.constraints = BoxConstraints{.maxHeight = 280},
                          .child = SingleChildScrollView(
                              {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = std::move(rows)})})}));
    }
    children.push_back(SizedBox({.height = 16}));
    // Disabled during a run so that a second press cannot send the same lines again. An empty
    // selection leaves the button enabled, and transfer() answers it with a message.
    const bool enabled = !transferring_ && !materials_.empty();
    children.push_back(FilledButton(
        {.key = ValueKey("loadout-transfer"),
         .onPressed = enabled
                          ? std::function<void()>([this] { base::unawaited(transfer().future()); })
                          : std::function<void()>(),
         .child = Center(Text(transferring_ ? "Transferring…" : "Transfer selected"))}));
    return Padding({.padding = EdgeInsets::fromLTRB(20, 16, 20, 20),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(children)})});
  }

 private:
  // The item values are ids, so a place without an id is left out of the menu. Both pickers offer
  // the same places.
  Widget placePicker(const char* key, const char* label, std::optional<std::int64_t> value,
                     std::function<void(std::optional<std::int64_t>)> onChanged) {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& p : places_)
      if (p.id) items.push_back({*p.id, Text(p.name)});
    return DropdownButton<std::int64_t>({.key = ValueKey(key),
                                         .value = value,
                                         .items = std::move(items),
                                         .onChanged = std::move(onChanged),
                                         .decoration = {.labelText = label},
                                         .isExpanded = true});
  }

  Task<> load() {
    Loaded loaded = co_await loadFor(services_, widget().jobId);
    // The first match in list order wins for each kind: of two trucks, the one listed earlier is
    // suggested.
    std::optional<std::int64_t> warehouse, truck, cart;
    for (const auto& p : loaded.places) {
      if (!p.id) continue;
      if (!warehouse && p.type == "warehouse") warehouse = p.id;
      if (!truck && p.type == "truck") truck = p.id;
      // Compared by name because the cart made in loadFor has the type "other".
      if (!cart && lowerAscii(p.name) == "cart") cart = p.id;
    }
    const auto& places = loaded.places;
    setState([&] {
      // Copied and not moved, since the fallbacks for from_ and to_ below still read places.
      places_ = places;
      materials_ = std::move(loaded.lines);
      selection_.clear();
      // Every line starts ticked, so the usual full load needs only a press of the button.
      for (const auto& line : materials_) selection_.insert(line.jobPartId);
      // Falls back to the first place, or to none when there are no places.
      from_ = warehouse ? warehouse : places.empty() ? std::nullopt : places[0].id;
      // Truck first, then cart, then the second place in the list. With Main (warehouse), Cart and
      // Van (truck) the sheet suggests Main to Van; without the van it suggests Main to Cart.
      to_ = truck ? truck : cart ? cart : places.size() >= 2 ? places[1].id : std::nullopt;
      loading_ = false;
    });
  }

  // Both checks come before transferring_ is set, so an early return leaves the button usable.
  Task<> transfer() {
    if (!from_ || !to_) {
      snack(context(), "Choose from and to locations.");
      co_return;
    }
    if (selection_.empty()) {
      snack(context(), "Select at least one material.");
      co_return;
    }
    // Set before the first wait, so the button is already disabled while the transfers run.
    setState([&] { transferring_ = true; });
    // Built by walking materials_, so the lines move, and refusals come back, in the order shown
    // and not in the id order of the set.
    std::vector<Move> moves;
    for (const auto& line : materials_)
      if (selection_.count(line.jobPartId))
        moves.push_back({line.jobPartId, lineLabel(line), line.partId, line.quantity});
    // A moved line is unticked at once, so pressing again moves only what did not go.
    std::weak_ptr<JobLoadoutSheetState> weak = selfAs<JobLoadoutSheetState>();
    // The run can outlast the sheet, so the callback holds the state weakly. After the sheet
    // closes, either the lock fails or mounted() is false, and the report is dropped.
    auto untick = [weak](std::string jobPartId) {
      if (auto self = weak.lock(); self && self->mounted())
        self->setState([&] { self->selection_.erase(jobPartId); });
    };
    std::vector<std::string> errors;
    try {
      // The two ids are passed by value here, so a picker changed during the run affects only the
      // next one.
      errors =
          co_await transferAll(services_, widget().jobId, *from_, *to_, std::move(moves), untick);
    } catch (...) {
      // Enables the button again before the error goes on. Lines that landed earlier are already
      // unticked, so another press leaves them out.
      setState([&] { transferring_ = false; });
      throw;
    }
    setState([&] { transferring_ = false; });
    if (!errors.empty()) {
      // Only the first refusal is shown, though there may be several. The sheet stays open and the
      // refused lines keep their ticks for another try.
      snack(context(), errors.front());
      co_return;
    }
    // Fetched before the pop, because this context belongs to the sheet that the pop removes; the
    // message then appears on the page underneath.
    auto& messenger = ScaffoldMessenger::of(context());
    // The value becomes the result of JobLoadoutSheet::show.
    Navigator::pop(context(), true);
    base::unawaited(messenger.showSnackBar(SnackBar({.content = Text("Materials transferred.")})));
  }

  JobLoadoutServices services_;
  bool loading_ = true;
  bool transferring_ = false;
  std::vector<JobMaterialLine> materials_;
  std::vector<Place> places_;
  // The jobPartId of each ticked line; a line is ticked exactly when its id is in here.
  std::set<std::string> selection_;
  // None when no place fits or nothing is chosen, in which case transfer() asks for a choice and
  // moves nothing.
  std::optional<std::int64_t> from_, to_;
};

std::shared_ptr<StateBase> JobLoadoutSheetWidget::createState() const {
  return std::make_shared<JobLoadoutSheetState>();
}

}  // namespace

// Created empty on first use and shared from then on. The reference lets a caller fill members in
// place; services() reads them when a sheet's state is created, so they must be set before that.
JobLoadoutServices& JobLoadoutServices::overrides() {
  static JobLoadoutServices s;
  return s;
}

base::Future<std::optional<bool>> JobLoadoutSheet::show(BuildContext& context, std::string jobId) {
  // Completes with the value handed to Navigator::pop, which is true after a run without refusals.
  return showModalBottomSheet<bool>(
      context, {.builder =
                    [jobId = std::move(jobId)](BuildContext&) {
                      return makeModalSheetSafeArea(
                          {.child = make<JobLoadoutSheetWidget>(jobId), .heightFactor = 0.92});
                    },
                .isScrollControlled = true,
                .backgroundColor = WexloomTheme::of(context).secondaryBackground(),
                .showDragHandle = true});
}

}  // namespace app
