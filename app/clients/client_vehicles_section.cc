/*
 * Shows a client's vehicles as cards, with actions to add, edit and remove one and to unfold its
 * work history. The state loads the vehicles when it is created and again after each saved edit or
 * removal, so the list comes from the service and is never patched in place. At most one history
 * is open: openId_ names its vehicle, and jobs_ and historyLoading_ describe that vehicle alone.
 * Results that arrive after a wait are checked against mounted() before they touch the state.
 */
#include "app/clients/client_vehicles_section.h"

#include <string>
#include <vector>

#include "app/client_info/vehicles/vehicle_editor.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/utils/text_format.h"
#include "base/future.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kCar{0xe531};

// Joins the parts that have text, so no separator is left dangling: "A", "" and "B" give "A · B",
// and a lone "B" stays "B".
std::string joinDot(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

class ClientVehiclesSectionState : public State<ClientVehiclesSection> {
 public:
  void initState() override { base::unawaited(load()); }

  Widget build(BuildContext& context) override {
    // Applies to reloads too: the whole section gives way to the spinner until the vehicles are
    // back.
    if (loading_) return Center(CircularProgressIndicator());
    std::vector<Widget> children;
    BuildContext* ctx = &context;
    const auto& l10n = AppLocalizations::of(context);
    children.push_back(Row(
        {.children = {
             Expanded({.child = Text(l10n.vehicles(), {.style = TextStyle{.fontSize = 18}})}),
             TextButton({.key = ValueKey("vehicles-add"),
                         .onPressed = [this] { (void)edit(std::nullopt); },
                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                       .spacing = 6,
                                       .children = {Icon(kCar, {.size = 18}), Text(l10n.add())}})}),
         }}));
    children.push_back(Text(l10n.vehiclesIntro(), {.style = TextStyle{.fontSize = 12}}));
    if (vehicles_.empty()) children.push_back(Text(l10n.noVehiclesYet()));
    for (const auto& v : vehicles_) {
      const std::int64_t id = v.id();
      // With no history open openId_ is empty, which compares unequal to any id.
      const bool open = openId_ == id;
      children.push_back(Card(
          {.child = ListTile({
               .key = ValueKey("vehicle-" + std::to_string(id)),
               .leading = Icon(kCar),
               .title = Text(v.displayLabel()),
               .subtitle = Text(joinDot({v.isPrimary() ? l10n.primary() : "", v.subtitle()})),
               .trailing = PopupMenuButton(PopupMenuButtonProps{
                   .key = ValueKey("vehicle-menu-" + std::to_string(id)),
                   .itemBuilder =
                       [open](BuildContext& menu) {
                         const auto& l10n = AppLocalizations::of(menu);
                         return std::vector<PopupMenuItem>{
                             {"history", Text(open ? l10n.hideWorkHistory() : l10n.workHistory())},
                             {"edit", Text(l10n.edit())},
                             {"remove", Text(l10n.remove())}};
                       },
                   .onSelected =
                       [this, ctx, v](const std::string& choice) {
                         // The menu handler holds its own copy of the vehicle, so it doesn't
                         // depend on vehicles_ staying unchanged while the menu is open.
                         if (choice == "history") base::unawaited(toggleHistory(v.id()));
                         if (choice == "edit") (void)edit(v);
                         if (choice == "remove") base::unawaited(remove(*ctx, v));
                       },
                   .icon = Icon(Icons::more_vert)}),
               .onTap = [this, id] { base::unawaited(toggleHistory(id)); },
           })}));
      // Added right after its card, so the history unfolds beneath the vehicle it belongs to.
      if (open) children.push_back(history(context));
    }
    return Padding({.padding = EdgeInsets::all(16),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 8,
                                     .children = std::move(children)})});
  }

 private:
  Widget history(BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    std::vector<Widget> rows{Divider()};
    // Loading is tested first because jobs_ is empty then as well, and the message that there are
    // no jobs would show too early.
    if (historyLoading_) {
      rows.push_back(LinearProgressIndicator());
    } else if (jobs_.empty()) {
      rows.push_back(Text(l10n.noJobsLinkedToVehicle()));
    } else {
      for (const auto& j : jobs_) {
        // The scheduled date is preferred, with the creation date in its place when there is none.
        // With neither, the text is empty and joinDot leaves it out.
        const auto when = j.scheduledDate() ? j.scheduledDate() : j.createdAt();
        const std::string status = trimmedText(j.status());
        rows.push_back(ListTile(
            {.key = ValueKey("vehicle-job-" + std::to_string(j.id())),
             .leading = Icon(Icons::build, {.size = 18}),
             .title = Text(j.title()),
             .subtitle =
                 Text(joinDot({j.jobId(), status.empty() ? "" : l10n.jobStatusLabel(status),
                               when ? intl::formatDate("yMMMd", *when, l10n.locale().tag()) : "",
                               j.isInvoiced() ? l10n.invoiced() : ""})),
             .dense = true}));
      }
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)});
  }

  // Fetches the client's vehicles and replaces the list. On failure the previous vehicles stay and
  // a message is shown.
  base::Future<void> load() {
    // The first call comes from initState with loading_ already true, so it skips this setState.
    if (!loading_) setState([&] { loading_ = true; });
    try {
      auto rows = co_await ClientVehicleService::instance().listForClient(widget().clientId);
      if (!mounted()) co_return;
      setState([&] {
        vehicles_ = std::move(rows);
        loading_ = false;
      });
    } catch (const std::exception& e) {
      if (!mounted()) co_return;
      setState([&] { loading_ = false; });
      snack(AppLocalizations::of(context()).couldNotLoadVehicles(e));
    }
  }

  // Closes the history if it is this vehicle's, otherwise opens it in place of the one that was
  // open.
  base::Future<void> toggleHistory(std::int64_t id) {
    if (openId_ == id) {
      setState([&] {
        openId_.reset();
        jobs_.clear();
      });
      co_return;
    }
    // The id is set before the wait so that the card unfolds at once with a progress bar, and the
    // old jobs are cleared so that they don't appear under another vehicle.
    setState([&] {
      openId_ = id;
      jobs_.clear();
      historyLoading_ = true;
    });
    try {
      auto jobs = co_await ClientVehicleService::instance().listWorkHistory(id);
      // Drops an answer that is no longer wanted. If the user opens vehicle 1 and then vehicle 2
      // before the first answer arrives, openId_ is 2 and the jobs of vehicle 1 are discarded.
      if (!mounted() || openId_ != id) co_return;
      setState([&] {
        jobs_ = std::move(jobs);
        historyLoading_ = false;
      });
    } catch (const std::exception& e) {
      if (!mounted()) co_return;
      setState([&] { historyLoading_ = false; });
      snack(AppLocalizations::of(context()).couldNotLoadWorkHistory(e));
    }
  }

  // Opens the editor to add a vehicle, or to change one if existing is given, and reloads only
  // when something was saved. A new vehicle is proposed as primary when the list is empty; an edit
  // never proposes it.
  Task<> edit(std::optional<ClientVehiclesRow> existing) {
    const bool first = vehicles_.empty();
    auto saved = co_await ClientVehiclesSection::showEditor(*this, widget().clientId,
                                                            !existing && first, existing);
    if (saved) co_await load();
  }

  // Asks for confirmation, archives the vehicle and reloads the list. The vehicle is taken by
  // value because it is used again after the waits.
  base::Future<void> remove(BuildContext& context, ClientVehiclesRow v) {
    const std::string label = v.displayLabel();
    const auto ok = co_await showDialog<bool>(
        context, {.builder = [label](BuildContext& d) {
          BuildContext* ctx = &d;
          const auto& l10n = AppLocalizations::of(d);
          return AlertDialog({
              .title = Text(l10n.removeVehicleQuestion()),
              .content = Text(l10n.removeVehicleBody(label)),
              .actions = {TextButton({.key = ValueKey("vehicle-remove-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text(l10n.cancel())}),
                          FilledButton({.key = ValueKey("vehicle-remove-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text(l10n.remove())})},
          });
        }});
    // A dialog closed without an answer gives no value, which counts as a no.
    if (!ok.value_or(false) || !mounted()) co_return;
    try {
      co_await ClientVehicleService::instance().archiveVehicle(v.id());
    } catch (const std::exception&) {
      co_return;
    }
    if (!mounted()) co_return;
    // A history open for the removed vehicle is closed, or openId_ would point at a vehicle with
    // no card. The load() that follows calls setState, so none is needed here.
    if (openId_ == v.id()) {
      openId_.reset();
      jobs_.clear();
    }
    co_await load();
  }

  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // Starts true so that the first build shows the spinner and not an empty list.
  bool loading_ = true;
  std::vector<ClientVehiclesRow> vehicles_;
  std::optional<std::int64_t> openId_;
  // The jobs of the vehicle in openId_; empty when no history is open or its jobs are still
  // loading.
  std::vector<JobsRow> jobs_;
  bool historyLoading_ = false;
};

}  // namespace

std::shared_ptr<ui::StateBase> ClientVehiclesSection::createState() const {
  return std::make_shared<ClientVehiclesSectionState>();
}

// Passes the request on to the vehicle editor and gives back the saved vehicle, or none, which
// edit() takes as nothing to reload.
ui::Task<std::optional<ClientVehiclesRow>> ClientVehiclesSection::showEditor(
    ui::StateBase& page, std::int64_t clientId, bool defaultPrimary,
    std::optional<ClientVehiclesRow> existing) {
  return VehicleEditor::show(page, clientId, defaultPrimary, std::move(existing));
}

}  // namespace app
