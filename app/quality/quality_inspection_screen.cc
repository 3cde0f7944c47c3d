/*
 * Shows quality inspections, for one build order or for all, and lets the user create them, record
 * a result, mark a failed one corrected and attach photos. The screen's state reads rows as raw
 * JSON through a table of service functions, which is either the real one or one installed for
 * tests, and draws a card per row. Card buttons and the detail sheet lead into the same
 * coroutines, which ask for edit rights before recording a result, a correction or a photo. A
 * successful create, result or correction rereads the list instead of patching the row in place.
 * After a wait the coroutines check mounted() before touching state or context, because the screen
 * may have been closed meanwhile.
 */
#include "app/quality/quality_inspection_screen.h"

#include <exception>

#include "app/models/job_photo.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/quality/quality_inspection_gate.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/clients/picker_load_error.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/binding.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/images/image_pick.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;

// Holds the override for tests; empty means the real services are used. Being a function-local
// static, it is created on first use and does not depend on the initialisation order of other
// files.
std::optional<QualityScreenServices>& testServices() {
  static std::optional<QualityScreenServices> services;
  return services;
}

// Shows a message without waiting for it to go away. With no duration given, the default of the
// snack bar properties applies.
void snack(BuildContext& context, const std::string& text,
           std::optional<base::Duration> duration = std::nullopt) {
  SnackBarProps props{.content = Text(text)};
  if (duration) props.duration = *duration;
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar(std::move(props))));
}

// A missing key and a null both give nullopt, while an empty string comes back as an engaged "",
// so callers that need visible text test for that as well. Values that are not strings are written
// as JSON: a build order id of 12 becomes "12".
std::optional<std::string> textOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A row without an id gives 0, so the keys and labels built from it still have a number.
std::int64_t idOf(const base::Json& row) {
  return base::json::optional<std::int64_t>(row, "id").value_or(0);
}

// A row without a status counts as pending and is therefore offered the result menu.
std::string statusOf(const base::Json& row) { return textOf(row, "status").value_or("pending"); }

// Picks the first text that is not empty: the description of the joined part, then the notes, then
// the number, as in "Inspection #12".
std::string labelOf(const base::Json& row) {
  const auto parts = row.find("parts");
  // A parts value that is null or not an object is passed over, and the notes are tried next.
  if (parts != row.end() && parts->is_object())
    if (auto d = textOf(*parts, "description"); d && !d->empty()) return *d;
  if (auto notes = textOf(row, "notes"); notes && !notes->empty()) return *notes;
  return "Inspection #" + std::to_string(idOf(row));
}

// Skips empty entries and adds a separator only once something has been written: {"", "final",
// "qty 3"} gives "final · qty 3", with no leading dot.
std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// The stored value comes first and the label shown to the user second. "receiving" has to stay in
// the list, because the dialog starts with it selected.
constexpr std::pair<const char*, const char*> kTypes[] = {
    {"receiving", "Receiving"}, {"in_process", "In-process"}, {"final", "Final"}, {"supplier", "Supplier"}};

// What the dialog hands back on Create. Cancel pops without a value, so the caller sees an empty
// optional.
struct NewInspectionChoice {
  std::string type;
  std::optional<std::string> notes;
};

// The body of the new-inspection dialog, which keeps the chosen type.
class NewInspectionDialog : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Owns the chosen type and the notes controller, so the typed text survives the rebuild that
// follows a change of type.
class NewInspectionDialogState : public State<NewInspectionDialog> {
 public:
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    std::vector<DropdownMenuItem<std::string>> items;
    for (const auto& [value, label] : kTypes) items.push_back({value, Text(label)});
    // A shared copy for the Create handler, which reads the text through it and keeps the
    // controller alive for as long as the handler exists.
    auto notes = notes_;
    return AlertDialog({
        .title = Text("New quality inspection"),
        .content = ScrollableDialogContent(
            {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 12,
                              .children = {DropdownButton<std::string>(
                                               {.key = ValueKey("inspection-type"),
                                                .value = type_,
                                                .items = std::move(items),
                                                .onChanged =
                                                    [this](std::optional<std::string> v) {
                                                      // Picking a type takes the focus away from whichever
                                                      // field holds it, such as the notes; there may be no
                                                      // focused node, hence the test.
                                                      if (FocusNode* f = Binding::instance().focusManager().primaryFocus()) f->unfocus();
                                                      // An empty selection leaves the previous type in
                                                      // place, so type_ is one of the listed values at all
                                                      // times.
                                                      if (v) setState([&] { type_ = *v; });
                                                    },
                                                .decoration = {.labelText = "Type"},
                                                .isExpanded = true}),
                                           TextField({.key = ValueKey("inspection-notes"),
                                                      .controller = notes_,
                                                      .decoration = {.labelText = "Notes"}})}}),
             .maxHeightFactor = 0.55}),
        .actions = {TextButton({.key = ValueKey("inspection-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("inspection-create"),
                                  .onPressed =
                                      [this, ctx, notes] {
                                        // Notes made only of blanks are passed on as no notes at
                                        // all, not as an empty string.
                                        const std::string trimmed = trimmedText(notes->text());
                                        Navigator::pop(*ctx, NewInspectionChoice{
                                                                 type_, trimmed.empty()
                                                                            ? std::nullopt
                                                                            : std::optional(trimmed)});
                                      },
                                  .child = Text("Create")})},
    });
  }

 private:
  std::string type_ = "receiving";
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
};

std::shared_ptr<StateBase> NewInspectionDialog::createState() const {
  return std::make_shared<NewInspectionDialogState>();
}

class QualityInspectionState : public State<QualityInspectionScreen> {
 public:
  // The services have to be assigned before the first _load(), which calls through them. They are
  // copied once, so a later setForTesting() does not reach a screen that is already open.
  void initState() override {
    services_ = QualityScreenServices::current();
    _load();
    // Inspections signed or raised by a release elsewhere show as they are now.
    reloadWhenNotified(*this, {TableChanges::of("quality_inspections")},
                       [this] { return _load().future(); });
  }

  Widget build(BuildContext& context) override {
    // A build order narrows the list and also shows in the title, as in "Quality · BO #12";
    // without one the screen covers inspections in general.
    const auto bo = widget().bo;
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = bo ? "Quality · BO #" + std::to_string(*bo) : "Quality inspection",
            .actions = {IconButton({.key = ValueKey("inspections-add"),
                                    .onPressed = [this] { _create(); },
                                    .tooltip = "New inspection",
                                    .child = Icon(Icons::add)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(context),
    });
  }

 private:
  // Chooses among error with retry, spinner, empty page and list. The error is looked up inside
  // the loading branch because a failed first load leaves loading_ true.
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_) {
        return PickerLoadError("inspections", "Could not load inspections.", *loadError_, [this] {
          // Clearing the error first brings the spinner back while the retry runs; otherwise the
          // old message would stay up until the answer came.
          setState([&] { loadError_.reset(); });
          _load();
        });
      }
      return Center(CircularProgressIndicator({.key = ValueKey("inspections-loading")}));
    }
    if (rows_.empty()) {
      return Center(Column({.key = ValueKey("inspections-empty"),
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {Text("No inspections yet.",
                                              {.style = theme.bodyLarge().merge(
                                                   {.color = theme.secondaryText()})}),
                                         FilledButton({.key = ValueKey("inspections-create"),
                                                       .onPressed = [this] { _create(); },
                                                       .child = Text("Create inspection")})}}));
    }
    std::vector<Widget> cards;
    for (const auto& row : rows_) cards.push_back(card(context, row));
    return ListView({.key = ValueKey("inspections-list"),
                     .padding = EdgeInsets::all(12),
                     .children = std::move(cards)});
  }

  // Draws one inspection. A pending row gets a result menu; any other row gets a photo button
  // followed by either Re-pass or a status chip. The handlers capture the row by value, because a
  // reload replaces rows_ while a menu or dialog may still be open.
  Widget card(BuildContext& context, const base::Json& row) {
    const auto& theme = WexloomTheme::of(context);
    const std::int64_t id = idOf(row);
    const std::string key = std::to_string(id);
    const std::string status = statusOf(row);
    // The sheet asks the same gate, so the card and the sheet agree on which statuses can be
    // corrected.
    const bool correctable = QualityInspectionGate::canMarkCorrected(status);
    std::vector<std::string> below{textOf(row, "inspection_type").value_or(""), status,
                                   "qty " + textOf(row, "quantity_inspected").value_or("")};
    if (auto bo = textOf(row, "build_order_id")) below.push_back("BO #" + *bo);
    if (correctable) below.push_back("Tap to mark corrected");
    Widget trailing;
    if (status == "pending") {
      trailing = PopupMenuButton({.key = ValueKey("inspection-menu-" + key),
                                  .itemBuilder =
                                      [](BuildContext&) {
                                        // The first three values are the statuses themselves and
                                        // go to _result() unchanged, so renaming one changes what
                                        // is recorded. "photo" is a command and is picked out in
                                        // the handler below.
                                        return std::vector<PopupMenuItem>{
                                            {"passed", Text("Pass")},
                                            {"failed", Text("Fail")},
                                            {"conditional", Text("Conditional")},
                                            {"photo", Text("Add photo")}};
                                      },
                                  .onSelected =
                                      [this, row](const std::string& v) {
                                        if (v == "photo") {
                                          _addPhoto(row);
                                        } else {
                                          _result(row, v);
                                        }
                                      },
                                  .icon = Icon(Icons::more_vert)});
    } else {
      std::vector<Widget> end{IconButton({.key = ValueKey("inspection-photo-" + key),
                                          .onPressed = [this, row] { _addPhoto(row); },
                                          .tooltip = "Add photo to synced folder",
                                          .child = Icon(Icons::image)})};
      if (correctable) {
        end.push_back(TextButton({.key = ValueKey("inspection-repass-" + key),
                                  .onPressed = [this, row] { _correct(row); },
                                  .child = Text("Re-pass")}));
      } else {
        // Only a passed inspection is tinted green; other statuses that cannot be corrected keep
        // the chip's default background.
        const bool passed = status == "passed";
        end.push_back(Chip({.key = ValueKey("inspection-status-" + key),
                            .label = Text(status),
                            .backgroundColor = passed ? std::optional<Color>(Colors::green.withOpacity(0.18))
                                                      : std::nullopt}));
      }
      trailing = Row({.mainAxisSize = MainAxisSize::min, .children = std::move(end)});
    }
    return Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                 .child = ListTile({.key = ValueKey("inspection-" + key),
                                    .title = Text(labelOf(row)),
                                    .subtitle = Text(joinDots(below),
                                                     {.style = theme.bodySmall().merge(
                                                          {.color = theme.secondaryText()})}),
                                    .trailing = std::move(trailing),
                                    .onTap = [this, row] { _sheet(row); }})});
  }

  // Reads the list and replaces the rows in one setState. It serves the first load, the retry, the
  // reload after a write and the one triggered by table changes. loading_ goes false on the first
  // success and is not set again, so later reloads run without a spinner.
  Task<> _load() {
    try {
      auto rows = co_await services_.listInspections(widget().bo);
      if (!mounted()) co_return;
      setState([&] {
        rows_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      // Once a load has succeeded, a failing reload is dropped and the rows already on screen
      // stay. Only a first load that fails puts up the error page.
      if (!mounted() || !loading_) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
    }
  }

  // The dialog returns the choice and the row is written afterwards, tied to the screen's build
  // order if it has one. A cancelled dialog or a failed write ends here with the list as it was.
  Task<> _create() {
    const auto choice = co_await showDialog<NewInspectionChoice>(
        context(), {.builder = [](BuildContext&) { return make<NewInspectionDialog>(); }});
    if (!mounted() || !choice) co_return;
    try {
      co_await services_.createInspection(choice->type, choice->notes, widget().bo);
    } catch (...) {
      co_return;
    }
    if (mounted()) _load();
  }

  // Records passed, failed or conditional, coming from the card menu or the sheet. Row and status
  // are taken by value: the coroutine frame then owns them, and they stay valid after the tap
  // handler that started it has returned.
  Task<> _result(base::Json row, std::string status) {
    if (!services_.allowEdit(context())) co_return;
    try {
      co_await services_.recordResult(idOf(row), status);
    } catch (...) {
      co_return;
    }
    if (mounted()) _load();
  }

  // Asks what was corrected, then marks the inspection as passed. The field starts with any
  // correction notes already stored, so they can be extended instead of typed again.
  Task<> _correct(base::Json row) {
    if (!services_.allowEdit(context())) co_return;
    // Shared with the dialog's builder, so the text can still be read here after the dialog has
    // closed.
    auto notes = TextEditingController::create(textOf(row, "correction_notes").value_or(""));
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [notes](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Corrected — now passes"),
              .content = ScrollableDialogContent(
                  {.child = TextField({.key = ValueKey("correction-notes"),
                                       .controller = notes,
                                       .decoration = {.labelText = "What was corrected",
                                                      .hintText = "e.g. Replaced hose, torque "
                                                                  "verified, re-checked leak."},
                                       .maxLines = 4,
                                       .minLines = 2}),
                   .maxHeightFactor = 0.55}),
              .actions = {TextButton({.key = ValueKey("correction-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("correction-save"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Mark passed")})},
          });
        }});
    // Cancel gives false and a dismissed dialog gives nothing; comparing with true stops on both.
    if (!mounted() || answer != true) co_return;
    // Carried out of the handler so that one mounted() check covers success and failure before the
    // context is used.
    std::optional<std::string> failure;
    try {
      co_await services_.markCorrectedPassed(idOf(row), notes->text());
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      snack(context(), *failure);
      co_return;
    }
    // Started but not awaited: the message appears at once while the list is being reread.
    _load();
    snack(context(), "Inspection passed. The build can move forward.", std::chrono::seconds(4));
  }

  // Opens the details of one inspection and carries out what the user picks there. The photos are
  // fetched first, so the sheet appears complete, and if they cannot be read it does not open. The
  // sheet works on its own copy of the row and does not follow reloads behind it.
  Task<> _sheet(base::Json row) {
    std::vector<base::Json> photos;
    try {
      photos = co_await services_.photos(idOf(row));
    } catch (...) {
      co_return;
    }
    if (!mounted()) co_return;
    const std::string status = statusOf(row);
    const bool correctable = QualityInspectionGate::canMarkCorrected(status);
    std::vector<std::string> facts{textOf(row, "inspection_type").value_or(""), status};
    if (auto bo = textOf(row, "build_order_id")) facts.push_back("BO #" + *bo);
    if (auto c = textOf(row, "correction_notes")) facts.push_back("Corrected: " + *c);
    // Copied out so that the photo rows in the sheet hold the function itself and need no access
    // to this state object.
    auto openUrl = services_.openUrl;
    const auto action = co_await showModalBottomSheet<std::string>(
        context(),
        {.builder =
             [row, photos, status, correctable, facts, openUrl](BuildContext& c) {
               BuildContext* ctx = &c;
               const auto& theme = WexloomTheme::of(c);
               std::vector<Widget> body{
                   Text(labelOf(row), {.style = theme.titleMedium()}),
                   Text(joinDots(facts), {.key = ValueKey("inspection-sheet-facts"),
                                          .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                   Text("Photos go to the org synced folder (Settings → photo storage), named under "
                        "this build.",
                        {.style = theme.bodySmall()})};
               if (photos.empty()) {
                 body.push_back(Text("No photos yet."));
               } else {
                 // Shows at most six photos: with nine attachments, indexes 0 to 5 are listed.
                 for (std::size_t i = 0; i < photos.size() && i < 6; ++i) {
                   const base::Json& photo = photos[i];
                   const std::string url = textOf(photo, "file_url").value_or("");
                   body.push_back(ListTile(
                       {.key = ValueKey("inspection-photo-row-" + std::to_string(i)),
                        .leading = Icon(Icons::image),
                        .title = Text(textOf(photo, "file_name").value_or("Photo")),
                        .subtitle = Text(textOf(photo, "folder_path").value_or("")),
                        .onTap = [openUrl, url] {
                          // Only addresses beginning with "http", which includes https, are
                          // opened. A photo without file_url has an empty address and its row does
                          // nothing when tapped.
                          if (url.rfind("http", 0) == 0) base::unawaited(openUrl(url));
                        }}));
                 }
               }
               std::vector<Widget> buttons;
               // Each button closes the sheet with its value as the answer. The pointer is
               // captured by value and refers to a string literal, so it outlives this local
               // lambda; it is turned into a std::string to match the sheet's result type.
               const auto button = [ctx](const char* key, const char* text, const char* value) {
                 return OutlinedButton({.key = ValueKey(key),
                                        .onPressed = [ctx, value] { Navigator::pop(*ctx, std::string(value)); },
                                        .child = Text(text)});
               };
               // Same three results as the card menu, with the same status values.
               if (status == "pending") {
                 buttons.push_back(button("sheet-pass", "Pass", "passed"));
                 buttons.push_back(button("sheet-fail", "Fail", "failed"));
                 buttons.push_back(button("sheet-conditional", "Conditional", "conditional"));
               }
               if (correctable)
                 buttons.push_back(button("sheet-correct", "Corrected — now passes", "correct"));
               buttons.push_back(button("sheet-photo", "Add photo to synced folder", "photo"));
               body.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
               return Padding({.padding = EdgeInsets::all(0), .child = SingleChildScrollView(
                                    {.padding = EdgeInsets::all(16),
                                     .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                      .mainAxisSize = MainAxisSize::min,
                                                      .spacing = 10,
                                                      .children = std::move(body)})})});
             },
         .isScrollControlled = true});
    // Nothing was chosen if the sheet was swiped away or closed.
    if (!mounted() || !action) co_return;
    // "photo" and "correct" are commands and have to be picked out first, because whatever remains
    // is recorded as the new status. Edit rights are checked inside the methods called here, not
    // in the sheet.
    if (*action == "photo") {
      _addPhoto(row);
    } else if (*action == "correct") {
      _correct(row);
    } else {
      _result(row, *action);
    }
  }

  // Runs as a chain of checks and questions: photo role, edit rights, storage provider, camera or
  // library, picture, then folder and upload. Stopping at any step before the last leaves nothing
  // uploaded.
  Task<> _addPhoto(base::Json row) {
    if (!services_.canAddQaPhotos()) {
      snack(context(), "Your role cannot add inspection photos. Ask an admin.",
            std::chrono::seconds(4));
      co_return;
    }
    if (!services_.allowEdit(context())) co_return;
    // Read before the user is asked for a picture, so a failure here ends the flow early. The name
    // is used only in the success message.
    std::string provider;
    try {
      provider = co_await services_.loadPreferredProvider();
    } catch (...) {
      co_return;
    }
    if (!mounted()) co_return;
    const auto source = co_await showModalBottomSheet<bool>(
        context(), {.builder = [](BuildContext& c) {
          BuildContext* ctx = &c;
          return Padding({.padding = EdgeInsets::all(0), .child = Column(
                               {.mainAxisSize = MainAxisSize::min,
                                .children = {ListTile({.key = ValueKey("photo-camera"),
                                                       .leading = Icon(Icons::image),
                                                       .title = Text("Take photo"),
                                                       .onTap = [ctx] { Navigator::pop(*ctx, true); }}),
                                             ListTile({.key = ValueKey("photo-library"),
                                                       .leading = Icon(Icons::image),
                                                       .title = Text("Choose from library"),
                                                       .onTap = [ctx] { Navigator::pop(*ctx, false); }})}})});
        }});
    // The answer is an optional bool: true is the camera, false the library, empty a dismissed
    // sheet. The test is for presence, so false carries on to the library.
    if (!mounted() || !source) co_return;
    std::optional<images::EncodedImage> image;
    try {
      image = co_await services_.pickImage(*source);
    } catch (...) {
      co_return;
    }
    // An empty image means the picker ended without a picture, which is not treated as an error.
    if (!mounted() || !image) co_return;
    // Together these two tell three endings apart: an exception fills failure, a finished upload
    // fills address, and an upload that returned nothing leaves both empty and leads to the hint
    // about connecting storage.
    std::optional<std::string> address;
    std::optional<std::string> failure;
    try {
      JobPhotoFolderInfo folder = co_await services_.folderInfoFor(row);
      // The caption combines "QA" with the type, as in "QA receiving", and the inspection id ties
      // the photo to this row so that the sheet can find it again.
      address = co_await services_.uploadPhoto(
          "QA " + textOf(row, "inspection_type").value_or(""), image->bytes, image->fileName,
          std::move(folder), idOf(row));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      snack(context(), *failure);
    } else if (address) {
      snack(context(), "Photo saved to the synced folder (" + provider + ").");
    } else {
      snack(context(), "Upload failed. Connect photo storage in Settings.");
    }
  }

  // Filled in by initState(); the coroutines reach the backend, the picker and the permission
  // checks through it.
  QualityScreenServices services_;
  std::vector<base::Json> rows_;
  // Shown only while loading_ is still true, so it concerns the first load and its retries.
  std::optional<std::string> loadError_;
  // Means that no load has succeeded yet, not that one is running: it stays true after a failed
  // first load and false during later reloads.
  bool loading_ = true;
};

}  // namespace

// Binds the table to the app's real services. The lambdas capture quality by reference, which
// refers to the shared instance and not to a local object, so they remain valid after this
// function returns.
QualityScreenServices QualityScreenServices::app() {
  QualityScreenServices s;
  auto& quality = QualityInspectionService::instance();
  s.listInspections = [&quality](std::optional<std::int64_t> bo) { return quality.listInspections(bo); };
  // A coroutine of its own because the screen needs only completion or failure, so whatever the
  // service returns is dropped here.
  s.createInspection = [&quality](std::string type, std::optional<std::string> notes,
                                  std::optional<std::int64_t> bo) -> base::Future<void> {
    co_await quality.createInspection(std::move(type), std::move(notes), {.buildOrderId = bo});
  };
  s.recordResult = [&quality](std::int64_t id, std::string status) {
    return quality.recordResult(id, std::move(status));
  };
  s.markCorrectedPassed = [&quality](std::int64_t id, std::string notes) {
    return quality.markCorrectedPassed(id, std::move(notes));
  };
  s.folderInfoFor = [&quality](base::Json row) { return quality.folderInfoFor(std::move(row)); };
  // Turns the attachment rows into plain JSON, so the sheet can read them with the same textOf()
  // helper as the inspections.
  s.photos = [](std::int64_t id) -> base::Future<std::vector<base::Json>> {
    const supabase::Rows rows = co_await JobAttachmentService::instance().getAttachmentsForInspection(id);
    std::vector<base::Json> out;
    for (const auto& row : rows) out.push_back(row.toJson());
    co_return out;
  };
  // The preference has to be loaded before preferredProvider() is asked for it; the key returned
  // is the name shown after an upload.
  s.loadPreferredProvider = []() -> base::Future<std::string> {
    auto& attachments = JobAttachmentService::instance();
    co_await attachments.loadPreferredProvider();
    co_return std::string(photoStorageProviderKey(attachments.preferredProvider()));
  };
  s.uploadPhoto = [](std::string caption, std::string bytes, std::string fileName,
                     JobPhotoFolderInfo folder, std::int64_t id) {
    return JobAttachmentService::instance().uploadInspectionPhoto(
        std::move(caption), std::move(bytes), std::move(fileName), std::move(folder), id);
  };
  s.canAddQaPhotos = [] { return RoleAccessService::instance().canAddQaPhotos(); };
  // Area and label are fixed here, so results, corrections and photos on this screen are judged by
  // the same edit rule.
  s.allowEdit = [](BuildContext& context) {
    return RecordEditGate::allow(context, AppArea::inventoryOps, "inspections");
  };
  // The flag selects only the picker's title here, matching the wording of the entry the user
  // tapped; the JPEG quality is the same for both.
  s.pickImage = [](bool camera) -> base::Future<std::optional<images::EncodedImage>> {
    co_return co_await images::pickImage(
        {.title = camera ? "Take photo" : "Choose from library", .jpegQuality = 85});
  };
  s.openUrl = [](std::string url) { return plugins::launchUrl(std::move(url)); };
  return s;
}

// An installed override wins over the real table. The result is a copy, so the caller keeps its
// own set of functions.
QualityScreenServices QualityScreenServices::current() {
  return testServices() ? *testServices() : app();
}

// Has to be called before the screen is opened, since the state takes its copy in initState().
// Passing nullopt brings back the real services for screens opened afterwards.
void QualityScreenServices::setForTesting(std::optional<QualityScreenServices> services) {
  testServices() = std::move(services);
}

std::shared_ptr<StateBase> QualityInspectionScreen::createState() const {
  return std::make_shared<QualityInspectionState>();
}

}  // namespace app
