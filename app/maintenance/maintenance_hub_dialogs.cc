/*
 * Runs three form dialogs: a maintenance request, a service log and a buy request. Each function
 * keeps its choices and text fields in shared objects, gives showFormDialog a builder for the
 * fields and a check for required text, and waits for true or false. Once the dialog is closed it
 * trims the texts, reads the numbers and calls the service; requests and logs then run the
 * caller's reload. The state of the asking screen is taken before the first wait, because messages
 * that come later depend on whether that screen is still shown.
 */
#include "app/maintenance/maintenance_hub_dialogs.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "app/maintenance/maintenance_rows.h"
#include "app/services/fleet/maintenance_service.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/widgets/brand.h"
#include "base/async.h"
#include "engine/core/asking_state.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/focus.h"
#include "engine/core/navigator.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

using Choices = std::vector<std::pair<std::string, std::string>>;

// In each of these tables the first text is the value handed to the service and the second the
// label on the screen. The defaults used further down, such as "tool", "normal" and "service",
// have to stay among the first texts, or the dropdown would start with a value it doesn't offer.
const Choices kAssetTypes = {{"tool", "Tool"}, {"truck", "Truck / vehicle"}};
const Choices kServiceTypes = {{"service", "General service"},
                               {"inspection", "Inspection"},
                               {"repair", "Repair"},
                               {"oil_change", "Oil change"},
                               {"tire", "Tires"},
                               {"other", "Other"}};
const Choices kPriorities = {
    {"low", "Low"}, {"normal", "Normal"}, {"high", "High"}, {"urgent", "Urgent"}};
const Choices kBuyKinds = {{"special_tool", "Special tool"},
                           {"vehicle", "Vehicle / truck"},
                           {"manufacturing_equipment", "Manufacturing equipment"},
                           {"rd", "R&D / purchased item"},
                           {"other", "Other"}};

// Takes the focus from whatever holds it and does nothing when nothing does.
void dropFocus() {
  if (auto* node = Binding::instance().focusManager().primaryFocus()) node->unfocus();
}

// Waits for the focus move and the keyboard, then brings the last field into view.
base::Future<void> scrollToEnd(std::shared_ptr<ScrollController> scroll) {
  co_await base::delay(std::chrono::milliseconds(50));
  // The dialog may have been closed during the delay. No scroll view is attached then, and there
  // is no end to scroll to.
  if (!scroll->hasClients()) co_return;
  co_await scroll->animateTo(scroll->maxScrollExtent(), std::chrono::milliseconds(200),
                             Curves::easeOut);
}

// Shows `value` as the current choice and hands a new one to `set`, which may get none; callers
// turn that into their default. The field keeps nothing itself, so `set` has to store the choice
// and rebuild.
Widget choiceField(const char* key, const char* label, const Choices& choices,
                   const std::string& value, std::function<void(std::optional<std::string>)> set) {
  std::vector<DropdownMenuItem<std::string>> items;
  for (const auto& [k, l] : choices) items.push_back({k, Text(l)});
  return DropdownButton<std::string>({.key = ValueKey(key),
                                      .value = value,
                                      .items = std::move(items),
                                      .onChanged =
                                          [set = std::move(set)](std::optional<std::string> v) {
                                            // A text field that was being edited loses the focus
                                            // first, so it doesn't stay active behind the new
                                            // choice.
                                            dropFocus();
                                            set(std::move(v));
                                          },
                                      .decoration = {.labelText = label},
                                      .isExpanded = true});
}

// Copies share one controller and one focus node. That is why the lambdas below can capture a
// field by value and still read what was typed, and why the text can be read after the dialog has
// closed.
struct Field {
  std::shared_ptr<TextEditingController> text = TextEditingController::create();
  std::shared_ptr<FocusNode> focus = FocusNode::create();
};

// A multi-line field starts at one line and grows with its text.
Widget textField(const char* key, const Field& f, InputDecoration decoration, bool multiline,
                 std::optional<TextInputAction> action, std::function<void()> onDone) {
  // Zero lines at most means no upper limit, so a multi-line field can grow, while a single-line
  // one is held at one. `onDone` decides where the focus goes when the user finishes the field.
  return TextField({.key = ValueKey(key),
                    .controller = f.text,
                    .focusNode = f.focus,
                    .decoration = std::move(decoration),
                    .maxLines = multiline ? 0 : 1,
                    .minLines = multiline ? std::optional(1) : std::nullopt,
                    .textInputAction = action,
                    .onEditingComplete = std::move(onDone)});
}

// One frame for the three dialogs: Cancel gives false, the confirm button gives true once
// `missing` (the message for a blank required field) is none; any other close gives none.
struct FormDialog {
  std::string title, confirm;
  std::function<std::optional<std::string>()> missing;
  std::function<std::vector<Widget>(const StateSetter&)> fields;
  std::shared_ptr<ScrollController> scroll;
};

// The form moves into a shared object because the builders and the confirm button need it for as
// long as the dialog is open, through all its rebuilds.
base::Future<bool> showFormDialog(BuildContext& context, FormDialog form) {
  auto f = std::make_shared<FormDialog>(std::move(form));
  const auto result = co_await showDialog<bool>(
      context, {.builder = [f](BuildContext&) -> Widget {
        // The setter given to the fields rebuilds just the dialog's content. `fields` then runs
        // again in full, which is how a choice can add or remove other fields.
        return StatefulBuilder({.builder = [f](BuildContext& dialog, const StateSetter& set) {
          // The buttons need the dialog's own context: popping through it closes the dialog, and
          // the message is shown from there too.
          BuildContext* d = &dialog;
          return AlertDialog(
              {.title = Text(f->title),
               .content = ScrollableDialogContent(
                   {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 12,
                                     .children = f->fields(set)}),
                    .width = 420,
                    .maxHeightFactor = 0.55,
                    .controller = f->scroll}),
               .actions = {TextButton({.key = ValueKey("dialog-cancel"),
                                       .onPressed = [d] { Navigator::pop(*d, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("dialog-confirm"),
                                         .onPressed =
                                             [d, f] {
                                               // The check runs at the moment of the press, on the
                                               // text as it is then. A message keeps the dialog
                                               // open with everything that was typed.
                                               if (auto message = f->missing()) {
                                                 showMaintenanceSnack(*d, *message);
                                                 return;
                                               }
                                               Navigator::pop(*d, true);
                                             },
                                         .child = Text(f->confirm)})},
               .width = kMaintenanceDialogWidth,
               .insetPadding = EdgeInsets::all(24)});
        }});
      }});
  // A dialog closed without either button gives none, which callers get as false, the same as
  // Cancel.
  co_return result.value_or(false);
}

// The asset type with its optional tool or truck; switching the type clears both.
struct AssetChoice {
  std::string type = "tool";
  std::optional<std::int64_t> tool, truck;
};

// Builds the type choice and, when there is something to pick, one picker for tools or trucks. It
// runs on each rebuild of the dialog and reads the current type from `a`, which the callbacks
// share.
std::vector<Widget> assetFields(const std::shared_ptr<AssetChoice>& a,
                                const MaintenanceHubLists& lists, const StateSetter& set,
                                const std::string& none, bool brandInName) {
  std::vector<Widget> out;
  out.push_back(choiceField("asset-type", "Asset type", kAssetTypes, a->type,
                            [a, set](std::optional<std::string> v) {
                              set([&] {
                                a->type = v.value_or("tool");
                                a->tool.reset();
                                a->truck.reset();
                              });
                            }));
  const bool tool = a->type == "tool";
  const auto& rows = tool ? lists.tools : lists.trucks;
  // With an empty list the form has just the type choice; the asset is then described in the text,
  // as the hint says.
  if (rows.empty() || (a->type != "tool" && a->type != "truck")) return out;
  std::vector<DropdownMenuItem<std::int64_t>> items;
  for (const auto& row : rows) {
    const auto id = rowId(row);
    // A row without an id can't be stored as a choice, so it isn't offered.
    if (!id) continue;
    std::string label = rowText(row, "name").value_or("");
    if (tool && brandInName) {
      // A tool named "Saw" of brand "Acme" is listed as "Saw (Acme)". A missing or blank brand
      // adds nothing, so no empty brackets appear.
      if (const auto brand = trimmedText(rowText(row, "brand").value_or("")); !brand.empty())
        label += " (" + brand + ")";
    }
    items.push_back({*id, Text(label)});
  }
  // The key differs between tools and trucks, so a switch of type gives a new field and not the
  // old one with other items.
  out.push_back(DropdownButton<std::int64_t>(
      {.key = ValueKey(tool ? "asset-tool" : "asset-truck"),
       .value = tool ? a->tool : a->truck,
       .items = std::move(items),
       .onChanged =
           [a, set, tool](std::optional<std::int64_t> v) {
             // The captured flag is the type at the time of building, so the choice lands in the
             // id that this picker's list belongs to. Choosing the entry for no asset stores none.
             dropFocus();
             set([&] { (tool ? a->tool : a->truck) = v; });
           },
       .hint = Text(none),
       .decoration = {.labelText = tool ? "Which tool? (optional)" : "Which truck? (optional)",
                      .helperText =
                          tool ? "Leave blank if not in inventory" : "Leave blank if not listed"},
       .isExpanded = true,
       .noValue = Text(none)}));
  return out;
}

}  // namespace

// Accepts the text only if all of it, without the outer spaces, is one finite number: " 12.5 "
// gives 12.5, while "abc", "12 miles" and "inf" give none. Callers treat none as not entered and
// go on.
std::optional<double> maintenanceNumber(const std::string& text) {
  const std::string t = trimmedText(text);
  // Needed on its own: for an empty text the parser stops at the start, which is also the end, so
  // the check below would pass it as 0.
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(t.c_str(), &end);
  // The parser stops at the first character it can't use, so "12 miles" leaves `end` after the 2
  // and is refused. A number too large for a double, such as "1e999", comes back as infinity and
  // is refused here as well.
  if (end != t.c_str() + t.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The lists and the reload are taken by value, since they are needed after the first wait, when
// the caller may have moved on.
base::Future<void> newMaintenanceRequest(BuildContext& hub, MaintenanceHubLists lists,
                                         MaintenanceReload reload) {
  // Taken while the context is certain to be there; after the dialog the hub may be gone from the
  // screen.
  const auto asking = askingState(hub);
  // Shared between this function and the callbacks of the dialog, so the choices made there can be
  // read here after it has closed.
  auto asset = std::make_shared<AssetChoice>();
  auto priority = std::make_shared<std::string>("normal");
  Field title, details;
  auto scroll = std::make_shared<ScrollController>();
  const bool confirmed = co_await showFormDialog(
      hub, {.title = "Maintenance request",
            .confirm = "Submit",
            .missing = [title]() -> std::optional<std::string> {
              if (trimmedText(title.text->text()).empty()) return "Title is required.";
              return std::nullopt;
            },
            .fields =
                [=](const StateSetter& set) {
                  // Runs on each rebuild with the same shared objects, so a change of the asset
                  // type keeps the title, the details and the priority.
                  auto out = assetFields(asset, lists, set, "None — describe in title", true);
                  out.push_back(textField("request-title", title, {.labelText = "Title"}, false,
                                          TextInputAction::next,
                                          [details] { details.focus->requestFocus(); }));
                  out.push_back(textField("request-details", details, {.labelText = "Details"},
                                          true, TextInputAction::done, [scroll] {
                                            dropFocus();
                                            base::unawaited(scrollToEnd(scroll));
                                          }));
                  out.push_back(choiceField("request-priority", "Priority", kPriorities, *priority,
                                            [priority, set](std::optional<std::string> v) {
                                              set([&] { *priority = v.value_or("normal"); });
                                            }));
                  return out;
                },
            .scroll = scroll});
  const std::string titleText = trimmedText(title.text->text());
  const std::string detailText = trimmedText(details.text->text());
  // Leaves before the service is called unless the form was confirmed with a title that isn't
  // blank.
  if (!confirmed || titleText.empty()) co_return;
  // One try covers the write and the reload, so an error from either is shown with its own text.
  try {
    (void)co_await MaintenanceService::instance().createRequest(
        asset->type, detailText.empty() ? std::nullopt : std::optional(detailText), asset->truck,
        titleText, asset->tool, *priority);
    co_await reload();
  } catch (...) {
    showMaintenanceSnackIfShown(asking, base::describeError(std::current_exception()));
  }
}

// Gives true once the log is saved and false when the dialog was cancelled or the save failed, so
// the caller can tell whether work that depends on the log has been done. A log without a request
// passes none as `requestId`.
base::Future<bool> logMaintenanceService(BuildContext& hub, MaintenanceHubLists lists,
                                         std::optional<std::int64_t> requestId,
                                         MaintenanceReload reload) {
  const auto asking = askingState(hub);
  auto asset = std::make_shared<AssetChoice>();
  auto kind = std::make_shared<std::string>("service");
  Field work, odometer, cost;
  auto scroll = std::make_shared<ScrollController>();
  const bool confirmed = co_await showFormDialog(
      hub,
      {.title = "Log maintenance",
       .confirm = "Save log",
       .missing = [work]() -> std::optional<std::string> {
         if (trimmedText(work.text->text()).empty())
           return "Work performed description is required.";
         return std::nullopt;
       },
       .fields =
           [=](const StateSetter& set) {
             // Read anew on each rebuild, so the odometer field comes and goes with the asset
             // type. The work field's callback gets the same value and won't move the focus to a
             // field that isn't there.
             const bool truck = asset->type == "truck";
             auto out = assetFields(asset, lists, set, "None — describe in work performed", false);
             out.push_back(choiceField("log-type", "Service type", kServiceTypes, *kind,
                                       [kind, set](std::optional<std::string> v) {
                                         set([&] { *kind = v.value_or("service"); });
                                       }));
             out.push_back(textField("log-work", work, {.labelText = "Work performed"}, true,
                                     TextInputAction::next, [truck, odometer, cost, scroll] {
                                       (truck ? odometer : cost).focus->requestFocus();
                                       // The focus moves first and the scroll follows after its
                                       // short delay. The callback can't wait for it, so the
                                       // scroll runs on its own.
                                       base::unawaited(scrollToEnd(scroll));
                                     }));
             if (truck) {
               out.push_back(textField("log-odometer", odometer, {.labelText = "Odometer (miles)"},
                                       false, TextInputAction::next, [cost, scroll] {
                                         cost.focus->requestFocus();
                                         base::unawaited(scrollToEnd(scroll));
                                       }));
             }
             out.push_back(textField("log-cost", cost, {.labelText = "Cost", .prefixText = "$ "},
                                     false, TextInputAction::done, [] { dropFocus(); }));
             return out;
           },
       .scroll = scroll});
  const std::string workText = trimmedText(work.text->text());
  const auto costValue = maintenanceNumber(cost.text->text());
  // An odometer typed for a truck stays in its field after a switch to a tool, so it is left out
  // here by the type and not by its text.
  const auto odometerValue =
      asset->type == "truck" ? maintenanceNumber(odometer.text->text()) : std::nullopt;
  if (!confirmed || workText.empty()) co_return false;
  try {
    (void)co_await MaintenanceService::instance().logService(asset->type, costValue, workText,
                                                             *kind, odometerValue, requestId,
                                                             asset->truck, asset->tool);
  } catch (...) {
    showMaintenanceSnackIfShown(
        asking, "Failed to save log: " + base::describeError(std::current_exception()));
    co_return false;
  }
  // The log is stored by now, so the reload has its own try: an error here is reported but doesn't
  // turn the result into false.
  try {
    co_await reload();
  } catch (...) {
    showMaintenanceSnackIfShown(
        asking, "Failed to save log: " + base::describeError(std::current_exception()));
  }
  co_return true;
}

// Differs from the other two in having no lists and no reload: the result is a purchase request,
// which is seen on a page of its own.
base::Future<void> newBuyRequest(BuildContext& hub) {
  const auto asking = askingState(hub);
  // Looked up before the dialog opens, while the context can still be used. It may be null where
  // the hub is shown without a router.
  Router* router = Router::maybeOf(hub);
  auto kind = std::make_shared<std::string>("special_tool");
  Field item, reason, cost;
  auto scroll = std::make_shared<ScrollController>();
  const bool confirmed = co_await showFormDialog(
      hub,
      {.title = "Request to buy",
       .confirm = "Submit request",
       .missing = [item, reason]() -> std::optional<std::string> {
         // One message serves both fields, so an item without a reason is refused with the same
         // words as a form with neither.
         if (trimmedText(item.text->text()).empty() || trimmedText(reason.text->text()).empty())
           return "Item and reason are required.";
         return std::nullopt;
       },
       .fields =
           [=](const StateSetter& set) {
             std::vector<Widget> out;
             out.push_back(choiceField("buy-kind", "What kind of purchase?", kBuyKinds, *kind,
                                       [kind, set](std::optional<std::string> v) {
                                         set([&] { *kind = v.value_or("special_tool"); });
                                       }));
             out.push_back(textField(
                 "buy-item", item, {.labelText = "Item", .hintText = "e.g. Milwaukee band saw"},
                 false, TextInputAction::next, [reason] { reason.focus->requestFocus(); }));
             out.push_back(textField(
                 "buy-reason", reason, {.labelText = "Reason", .hintText = "Why do we need this?"},
                 true, TextInputAction::next, [cost] { cost.focus->requestFocus(); }));
             out.push_back(textField("buy-cost", cost,
                                     {.labelText = "Estimated cost (optional)", .prefixText = "$ "},
                                     false, TextInputAction::done, [] { dropFocus(); }));
             return out;
           },
       .scroll = scroll});
  const std::string itemText = trimmedText(item.text->text());
  const std::string reasonText = trimmedText(reason.text->text());
  // The cost is optional: an empty text or one that is no number gives none, and the request is
  // sent without an amount.
  const auto costValue = maintenanceNumber(cost.text->text());
  if (!confirmed) co_return;
  std::optional<std::int64_t> id;
  try {
    id = co_await PurchaseRequestService::instance().createBuyRequest(
        *kind, costValue ? std::optional(Money::fromDouble(*costValue)) : std::nullopt, reasonText,
        itemText);
  } catch (...) {
    showMaintenanceSnackIfShown(asking, base::describeError(std::current_exception()));
    co_return;
  }
  // Nothing is left to do once the asking screen is gone, since all that follows is messages to
  // it.
  if (!shownState(asking)) co_return;
  // The service can come back without an error and without an id. No request was created then, so
  // this case gets its own message.
  if (!id) {
    showMaintenanceSnackIfShown(asking, "Could not create buy request (check organization).");
    co_return;
  }
  // The action opens the purchase requests through the router captured earlier and does nothing
  // without one. The push isn't waited for, because the message needs no result from that page.
  showMaintenanceSnackIfShown(
      asking, "Buy request submitted for approval.",
      SnackBarAction{.label = "View", .onPressed = [router] {
                       if (router) base::unawaited(router->push("/purchase-requests"));
                     }});
}

}  // namespace app
