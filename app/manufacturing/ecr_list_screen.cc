/*
 * Lets a user raise a change request with photos, browse the requests, and take one to a change
 * order, a close or a rejection. The list opens the raise sheet and reloads when it returns true,
 * and reloads again when a pushed detail is popped. Both screens fetch through EcrService in a
 * coroutine that records data or an error with setState, and their bodies test loading, then
 * error, then data. After an await the states check mounted() before touching fields or context,
 * since the widget may be gone by then.
 */
#include "app/manufacturing/ecr_list_screen.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/manufacturing/eco_list_screen.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/refresh_keys.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/images/image_pick.h"

namespace app {

namespace {

using namespace ui;

const IconData kFilter{0xef4f};       // filter_alt
const IconData kFilterOff{0xeb32};    // filter_alt_off
const IconData kAddPhoto{0xe439};     // add_a_photo
const IconData kCamera{0xe412};       // photo_camera
const IconData kAssignment{0xe85d};   // assignment
const IconData kTrendingUp{0xe8e5};   // trending_up
const IconData kBlock{0xe14b};        // block
const IconData kBrokenImage{0xe3ad};  // broken_image

// The future is dropped on purpose, as no caller waits for the bar to close. The messenger is
// looked up through the context, so after an await callers check mounted() first.
void snackOn(BuildContext& context, const std::string& text) {
  base::unawaited(
      ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// Works only inside a catch block, because std::current_exception() is null once no exception is
// being handled. Callers therefore copy the text into a local at the top of their handler.
std::string failureText() { return base::describeError(std::current_exception()); }

// Turns an optional field into a real absence: "  " becomes none and " A-1 " becomes "A-1". The
// request then never carries an empty string for a field left blank.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string timeOfDay(const base::DateTime& at) {
  const base::DateTime local = at.toLocal();
  // Maps 24 hours to a 12-hour clock, where a remainder of 0 reads as 12. So 00:05 gives "12:05
  // AM", 12:30 gives "12:30 PM" and 13:07 gives "1:07 PM".
  const int hour = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
  // The longest result, such as "12:59 PM", takes eight characters and the terminator, so nothing
  // is cut off.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d:%02d %s", hour, local.minute(),
                local.hour() < 12 ? "AM" : "PM");
  return buffer;
}

// Draws a square of the given size, cropping the picture to fill it. The fallback for a failed
// load has the same size, so a broken image does not shift the rows around it.
Widget photo(const std::string& url, double size, const WexloomTheme& theme) {
  // The colour is copied out because the error builder can run long after this call has returned.
  // Capturing the theme reference instead would tie the builder to the theme's lifetime.
  const Color box = theme.alternate();
  return ImageNetwork(url, {.width = size,
                            .height = size,
                            .fit = BoxFit::cover,
                            .errorBuilder = [size, box](BuildContext&) {
                              return Container({.color = box,
                                                .width = size,
                                                .height = size,
                                                .child = Center(Icon(kBrokenImage))});
                            }});
}

}  // namespace

// Yields none when nothing was picked, while a failure of the picker passes through as an
// exception for _addPhoto to report. The size and quality limits keep the held bytes small, since
// photos stay in memory until the request is submitted.
base::Future<std::optional<PendingEcrPhoto>> pickEcrPhoto(bool camera) {
  auto picked = co_await images::pickImage({.title = camera ? "Take a photo" : "Choose a photo",
                                            .maxSide = 4096,
                                            .jpegQuality = 80,
                                            .maxWidth = 1600});
  if (!picked) co_return std::nullopt;
  co_return PendingEcrPhoto{std::move(picked->bytes), std::move(picked->fileName)};
}

// ---- The raise-request sheet.

class RaiseRequestSheetState : public State<RaiseRequestSheet> {
 public:
  // Everything shown comes from the state's fields, so each setState redraws the whole form. Typed
  // text survives those rebuilds because the controllers are fields too and are not created here.
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Cancel is tapped after build has returned, so its callback copies this pointer and reaches
    // the context through it.
    BuildContext* ctx = &context;
    std::vector<DropdownMenuItem<std::string>> reasons, severities;
    // The menu values are id strings, turned back into the enum by fromId when one is picked. The
    // selected value must be among the items, which holds as long as all() lists each reason and
    // id() gives each its own string.
    for (EcrReason r : EcrReasons::all())
      reasons.push_back({std::string(EcrReasons::id(r)), Text(std::string(EcrReasons::label(r)))});
    for (EcrSeverity s : EcrSeverities::all())
      severities.push_back(
          {std::string(EcrSeverities::id(s)), Text(std::string(EcrSeverities::label(s)))});
    std::vector<Widget> body{
        Text("Raise a change request", {.style = theme.titleLarge()}),
        Text("Engineering reviews these and turns the ones worth doing into change orders.",
             {.style = theme.bodySmall()}),
        TextField({.key = ValueKey("ecr-title"),
                   .controller = title_,
                   .decoration = {.labelText = "What is wrong?",
                                  .hintText = "Mounting holes are 4mm out"},
                   .autofocus = true}),
        DropdownButton<std::string>({.key = ValueKey("ecr-reason"),
                                     .value = std::string(EcrReasons::id(reason_)),
                                     .items = std::move(reasons),
                                     .onChanged = [this](std::optional<std::string> v) {
                                       // The menu may report no value. Ignoring that keeps the
                                       // previous reason, so there is always one to submit;
                                       // severity is handled the same way.
                                       if (v) setState([&] { reason_ = EcrReasons::fromId(*v); });
                                     },
                                     .decoration = {.labelText = "Reason"},
                                     .isExpanded = true}),
        DropdownButton<std::string>({.key = ValueKey("ecr-severity"),
                                     .value = std::string(EcrSeverities::id(severity_)),
                                     .items = std::move(severities),
                                     .onChanged = [this](std::optional<std::string> v) {
                                       if (v)
                                         setState([&] { severity_ = EcrSeverities::fromId(*v); });
                                     },
                                     .decoration = {.labelText = "How urgent"},
                                     .isExpanded = true}),
        TextField({.key = ValueKey("ecr-part"),
                   .controller = part_,
                   .decoration = {.labelText = "Part number",
                                  .hintText = "The one in your hand, if you have it"}}),
        TextField({.key = ValueKey("ecr-machine"),
                   .controller = machine_,
                   .decoration = {.labelText = "Machine serial (optional)"}}),
        TextField({.key = ValueKey("ecr-detail"),
                   .controller = detail_,
                   .decoration = {.labelText = "Any detail worth having"},
                   .maxLines = 3,
                   .minLines = 1}),
        Row({.spacing = 8,
             .children = {Expanded({.child = OutlinedButton({.key = ValueKey("ecr-photo"),
                                                             .onPressed = [this] { _addPhoto(true); },
                                                             .child = Row({.mainAxisSize = MainAxisSize::min,
                                                                           .spacing = 6,
                                                                           .children = {Icon(kCamera), Text("Photo")}})})}),
                          Expanded({.child = OutlinedButton({.key = ValueKey("ecr-choose"),
                                                             .onPressed = [this] { _addPhoto(false); },
                                                             .child = Row({.mainAxisSize = MainAxisSize::min,
                                                                           .spacing = 6,
                                                                           .children = {Icon(Icons::image), Text("Choose")}})})})}}),
    };
    if (!photos_.empty()) {
      std::vector<Widget> thumbs;
      for (std::size_t i = 0; i < photos_.size(); ++i) {
        // The image gets its own shared copy of the bytes. It can go on drawing while photos_ is
        // changed or its elements move, at the price of one copy per photo on each build.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(photos_[i].bytes.begin(),
                                                                       photos_[i].bytes.end());
        // Keys follow the position and not the photo. After the first of three is removed, the
        // photo that was "ecr-pending-1" is rebuilt as "ecr-pending-0".
        thumbs.push_back(SizedBox(
            {.key = ValueKey("ecr-pending-" + std::to_string(i)),
             .width = 72,
             .height = 72,
             .child = Stack({.children = {ImageMemory(bytes, {.width = 72, .height = 72,
                                                                .fit = BoxFit::cover,
                                                                .errorBuilder = [](BuildContext&) {
                                                                  return Center(Icon(kBrokenImage));
                                                                }}),
                                          Positioned({.top = 0,
                                                      .right = 0,
                                                      .child = IconButton({.key = ValueKey("ecr-pending-remove-" + std::to_string(i)),
                                                                           .onPressed = [this, i] {
                                                                             // The index is right for the list as it stood at
                                                                             // this build, and the setState rebuilds the buttons
                                                                             // with new indexes. With photos A, B and C, removing
                                                                             // i = 1 leaves A and C, and C's button is then built
                                                                             // with i = 1. Changing photos_ outside setState
                                                                             // would leave buttons with stale indexes.
                                                                             setState([&] { photos_.erase(photos_.begin() + i); });
                                                                           },
                                                                           .child = Icon(Icons::close, {.size = 16})})})}})}));
      }
      body.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(thumbs)}));
    }
    // An empty callback disables a button. While a submit is running both are disabled, so the
    // request cannot be sent twice at once and Cancel cannot close the sheet under it. Cancel pops
    // false, which tells the list that there is nothing to reload.
    body.push_back(Row(
        {.mainAxisAlignment = MainAxisAlignment::end,
         .spacing = 8,
         .children = {TextButton({.key = ValueKey("ecr-cancel"),
                                  .onPressed = submitting_ ? std::function<void()>()
                                                           : [ctx] { Navigator::pop(*ctx, false); },
                                  .child = Text("Cancel")}),
                      FilledButton({.key = ValueKey("ecr-submit"),
                                    .onPressed = submitting_ ? std::function<void()>()
                                                             : [this] { _submit(); },
                                    .child = submitting_
                                                 ? SizedBox({.width = 18, .height = 18,
                                                             .child = CircularProgressIndicator({.strokeWidth = 2})})
                                                 : Text("Submit")})}}));
    // The bottom inset is the height covered by the on-screen keyboard. Padding by it keeps the
    // buttons reachable while typing, and the scroll view takes up whatever no longer fits.
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, MediaQuery::of(context).viewInsets.bottom),
         .child = SingleChildScrollView(
             {.padding = EdgeInsets::all(20),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 12,
                               .children = std::move(body)})})});
  }

 private:
  Task<> _addPhoto(bool camera) {
    std::optional<PendingEcrPhoto> picked;
    try {
      // The picker is called without a check for an empty function, so whoever builds the sheet
      // must supply one. _raise does this by falling back to pickEcrPhoto.
      picked = co_await widget().pickPhoto(camera);
    } catch (...) {
      const std::string failure = failureText();
      if (mounted()) snackOn(context(), failure);
      co_return;
    }
    // A pick that was given up leaves the photos as they were. If the sheet closed in the meantime
    // the photo is dropped, because setState must not run on an unmounted state.
    if (!picked || !mounted()) co_return;
    setState([&] { photos_.push_back(std::move(*picked)); });
  }

  // Checks the title, locks the buttons, sends the request, and then either closes the sheet or
  // unlocks it with the reason for the failure. On failure the typed texts and photos stay in
  // place for another try.
  Task<> _submit() {
    // The check comes before submitting_ is set, so a refused title leaves the form usable. A
    // title of spaces trims to empty and is refused like a missing one.
    const std::string title = trimText(title_->text());
    if (title.empty()) {
      snackOn(context(), "Give it a short title.");
      co_return;
    }
    setState([&] { submitting_ = true; });
    NewEcr request{.title = title,
                   .description = trimmedOrNone(detail_->text()),
                   .partNumber = trimmedOrNone(part_->text()),
                   .machineSerial = trimmedOrNone(machine_->text()),
                   .reason = reason_,
                   .severity = severity_};
    std::optional<EngineeringChangeRequest> raised;
    try {
      // A retry after a failed upload finishes the request already created.
      raised = co_await EcrService::instance().submit(submission_, std::move(request), photos_);
    } catch (...) {
      const std::string failure = failureText();
      if (!mounted()) co_return;
      // Without this reset the buttons would stay disabled after a failure and no retry would be
      // possible.
      setState([&] { submitting_ = false; });
      snackOn(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    BuildContext& c = context();
    // The message is shown before the pop because it needs the sheet's context, which goes away
    // with the sheet. raised has a value here, since the handler above returns on every failure.
    // The true passed to pop is what makes the list reload.
    snackOn(c, raised->ecrNumber + " raised.");
    Navigator::pop(c, true);
  }

  std::shared_ptr<TextEditingController> title_ = TextEditingController::create(),
                                         part_ = TextEditingController::create(),
                                         machine_ = TextEditingController::create(),
                                         detail_ = TextEditingController::create();
  // The reason and severity start with real values, so a request can be sent without touching
  // either menu.
  EcrReason reason_ = EcrReason::doesNotFit;
  EcrSeverity severity_ = EcrSeverity::normal;
  std::vector<PendingEcrPhoto> photos_;
  bool submitting_ = false;
  // Carries the progress of one submission between attempts, so it has to live as long as the
  // sheet and not be a local of _submit. Each opened sheet starts with a new one, which keeps
  // separate requests apart.
  EcrSubmission submission_;
};

std::shared_ptr<StateBase> RaiseRequestSheet::createState() const {
  return std::make_shared<RaiseRequestSheetState>();
}

// ---- The list.

class EcrListScreenState : public State<EcrListScreen> {
 public:
  // The task is started and not awaited. That is fine because _load turns a failed fetch into
  // error_ instead of letting the exception out.
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Change requests",
            .actions = {IconButton({.key = ValueKey("ecr-filter"),
                                    .onPressed = [this] { setState([&] { openOnly_ = !openOnly_; }); },
                                    .tooltip = openOnly_ ? "Show all" : "Show open only",
                                    .child = Icon(openOnly_ ? kFilter : kFilterOff)}),
                        IconButton({.key = ValueKey("ecr-refresh"),
                                    .onPressed = [this] { _load(); },
                                    .tooltip = "Refresh",
                                    .child = Icon(Icons::refresh)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(context),
        .floatingActionButton = FloatingActionButton::extended({.key = ValueKey("ecr-raise"),
                                                                .onPressed = [this] { _raise(); },
                                                                .icon = Icon(kAddPhoto),
                                                                .label = Text("Raise a request")}),
    });
  }

 private:
  // The pointers lead into requests_, so they are good only until a load replaces that vector.
  // body() uses them up within one build and must not store them. The filter works on rows already
  // fetched, so toggling it needs no new request.
  std::vector<const EngineeringChangeRequest*> visible() const {
    std::vector<const EngineeringChangeRequest*> out;
    for (const auto& r : requests_)
      if (!openOnly_ || r.isOpen()) out.push_back(&r);
    return out;
  }

  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("ecr-loading")}));
    const auto& theme = WexloomTheme::of(context);
    // A failure hides the rows even if an earlier load succeeded, until a retry clears error_.
    if (error_)
      return BaltruneLoadFailure("Could not load the change requests.", *error_,
                                 [this] { _load(); }, "ecr-retry");
    const auto shown = visible();
    std::vector<Widget> rows;
    // There are two ways to be empty. With three closed requests and the filter on, the text
    // points to the filter; with no requests at all, it says that none exist yet.
    if (shown.empty()) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::all(32),
           .child = Column({.spacing = 12,
                            .children = {Icon(kAssignment, {.size = 56, .color = theme.secondaryText()}),
                                         Text(openOnly_ && !requests_.empty()
                                                  ? "Nothing open. Tap the filter to see closed ones."
                                                  : "No change requests yet.",
                                              {.textAlign = TextAlign::center}),
                                         Text("When a part does not fit or a print looks wrong, raise it here "
                                              "with a photo. Engineering turns the ones worth doing into "
                                              "change orders.",
                                              {.style = theme.bodySmall(), .textAlign = TextAlign::center})}})}));
    } else {
      // Counts over all requests and not just the visible rows, so the line reads the same whether
      // the filter is on or off. With two open out of five it says "2 open of 5".
      std::size_t open = 0;
      for (const auto& r : requests_) open += r.isOpen() ? 1 : 0;
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                              .child = Text(std::to_string(open) + " open of " +
                                                std::to_string(requests_.size()),
                                            {.key = ValueKey("ecr-count"), .style = theme.bodySmall()})}));
      for (const EngineeringChangeRequest* r : shown) rows.push_back(row(*r, theme));
    }
    rows.push_back(SizedBox({.height = 88}));  // room for the floating button
    // The refresh callback returns the future of the load, so the refresh gesture can tell when
    // the new rows are in.
    return RefreshKeys(context, {.key = ValueKey("ecr-list-refresh"),
                                 .focusNode = keys_,
                                 .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                 .child = ListView({.children = std::move(rows)})});
  }

  Widget row(const EngineeringChangeRequest& r, const WexloomTheme& theme) {
    Widget leading;
    // A photo takes precedence over severity: a safety request with a photo shows its first
    // picture and not the warning icon. The icon marks high and safety requests that have no
    // photo.
    if (!r.photos.empty()) {
      leading = ClipRRect({.borderRadius = BorderRadius::circular(6),
                           .child = photo(r.photos.front().url, 48, theme)});
    } else if (r.severity == EcrSeverity::high || r.severity == EcrSeverity::safety) {
      leading = Icon(Icons::warning, {.color = theme.error()});
    } else {
      leading = Icon(kAssignment, {.color = theme.secondaryText()});
    }
    std::string first = r.ecrNumber + " · " + std::string(EcrReasons::label(r.reason));
    if (r.partNumber && !r.partNumber->empty()) first += " · " + *r.partNumber;
    // The id is copied for the tap callback because r refers to an element of requests_, which a
    // reload replaces.
    const std::int64_t id = r.id;
    return Card({.child = ListTile({.key = ValueKey("ecr-row-" + std::to_string(id)),
                                    .leading = std::move(leading),
                                    .title = Text(r.title),
                                    .subtitle = Text(first + "\n" + r.statusLabel() + " · " +
                                                     ecoShortDate(r.createdAt)),
                                    .trailing = Icon(Icons::chevron_right),
                                    .isThreeLine = true,
                                    .onTap = [this, id] { _open(id); }})});
  }

  // The push completes when the detail is left again. The request may have been closed or promoted
  // there, so the list is fetched anew.
  Task<> _open(std::int64_t id) {
    co_await Router::of(context()).push("/engineering-change-requests/" + std::to_string(id));
    if (mounted()) _load();
  }

  // Used for the first load, the refresh actions, the retry button and after changes. Setting
  // loading_ first replaces the body with the progress ring, and clearing error_ keeps an old
  // failure from showing after a good load.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::vector<EngineeringChangeRequest> requests;
    std::optional<std::string> failure;
    try {
      requests = co_await EcrService::instance().list();
    } catch (...) {
      failure = failureText();
    }
    if (!mounted()) co_return;
    setState([&] {
      // The fetched rows are taken over only on success, so a failed refresh does not wipe the
      // earlier ones.
      if (!failure) requests_ = std::move(requests);
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  // A picker supplied with the widget wins over the default one. It is resolved here and captured
  // by value, because the sheet's builder runs later and may run more than once.
  Task<> _raise() {
    EcrPhotoPicker picker = widget().pickPhoto ? widget().pickPhoto : EcrPhotoPicker(pickEcrPhoto);
    const auto raised = co_await showModalBottomSheet<bool>(
        context(), {.builder = [picker](BuildContext&) -> Widget {
                      return std::make_shared<RaiseRequestSheet>(picker);
                    },
                    .isScrollControlled = true});
    // Dismissing the sheet without a button gives no value and Cancel gives false. Only a
    // submitted request gives true and is worth a reload.
    if (mounted() && raised && *raised) _load();
  }

  std::vector<EngineeringChangeRequest> requests_;
  // Holds the keyboard focus for the list's refresh keys. Skipping traversal keeps Tab from
  // stopping on the list itself.
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "change-requests", .skipTraversal = true});
  bool loading_ = true;
  bool openOnly_ = true;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> EcrListScreen::createState() const {
  return std::make_shared<EcrListScreenState>();
}

// ---- The detail.

class EcrDetailScreenState : public State<EcrDetailScreen> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = request_ ? request_->ecrNumber : "Change request",
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("ecr-detail-loading")}));
    // The error must be tested before the missing request, because a failed load leaves request_
    // empty as well. The other way round, a lost connection would read as "Not found."
    if (error_)
      return BaltruneLoadFailure("Could not load the change request.", *error_,
                                 [this] { _load(); }, "ecr-detail-retry");
    if (!request_) return Center(Text("Not found."));
    const auto& theme = WexloomTheme::of(context);
    const EngineeringChangeRequest& r = *request_;
    std::vector<Widget> column{
        Text(r.title, {.style = theme.headlineSmall()}),
        Wrap({.spacing = 8,
              .runSpacing = 8,
              .children = {Chip({.label = Text(r.statusLabel())}),
                           Chip({.label = Text(std::string(EcrReasons::label(r.reason)))}),
                           Chip({.label = Text(std::string(EcrSeverities::label(r.severity)))})}}),
    };
    if (r.description && !r.description->empty())
      column.push_back(Text(*r.description, {.style = theme.bodyMedium()}));
    if (!r.photos.empty()) {
      std::vector<Widget> strip;
      for (const EcrPhoto& p : r.photos)
        strip.push_back(ClipRRect({.borderRadius = BorderRadius::circular(8),
                                   .child = photo(p.url, 160, theme)}));
      column.push_back(SizedBox({.height = 160,
                                 .child = SingleChildScrollView(
                                     {.scrollDirection = Axis::horizontal,
                                      .child = Row({.spacing = 8, .children = std::move(strip)})})}));
    }
    // Appends to column through a reference, so the order of the calls is the order on screen. All
    // calls have to come before column is moved into the scroll view at the end.
    const auto fact = [&](const std::string& label, const std::string& value) {
      column.push_back(Row({.crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {SizedBox({.width = 90,
                                                   .child = Text(label, {.style = theme.bodySmall()})}),
                                         Expanded({.child = Text(value)})}}));
    };
    fact("Raised", ecoShortDate(r.createdAt) + " " + timeOfDay(r.createdAt));
    if (r.partNumber && !r.partNumber->empty()) fact("Part", *r.partNumber);
    if (r.machineSerial && !r.machineSerial->empty()) fact("Machine", *r.machineSerial);
    if (r.bomName) fact("BOM", *r.bomName);
    if (r.ecoNumber) fact("Became", *r.ecoNumber);
    if (r.resolution && !r.resolution->empty()) fact("Outcome", *r.resolution);
    // The three actions need both the right to manage the organization and a request that is still
    // open. Once a reload brings a closed or rejected status, they disappear.
    if (AuthService::instance().canManageOrganization() && r.isOpen()) {
      column.push_back(FilledButton({.key = ValueKey("ecr-promote"),
                                     .onPressed = busy_ ? std::function<void()>() : [this] { _promote(); },
                                     .child = Row({.mainAxisSize = MainAxisSize::min, .spacing = 6,
                                                   .children = {Icon(kTrendingUp), Text("Raise a change order from this")}})}));
      column.push_back(OutlinedButton({.key = ValueKey("ecr-close"),
                                       .onPressed = busy_ ? std::function<void()>() : [this] { _close("closed"); },
                                       .child = Row({.mainAxisSize = MainAxisSize::min, .spacing = 6,
                                                     .children = {Icon(Icons::check), Text("Close — already handled")}})}));
      column.push_back(OutlinedButton({.key = ValueKey("ecr-reject"),
                                       .onPressed = busy_ ? std::function<void()>() : [this] { _close("rejected"); },
                                       .child = Row({.mainAxisSize = MainAxisSize::min, .spacing = 6,
                                                     .children = {Icon(kBlock), Text("Reject")}})}));
    }
    return SingleChildScrollView(
        {.padding = EdgeInsets::all(16),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 12,
                          .children = std::move(column)})});
  }

  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::optional<EngineeringChangeRequest> request;
    std::optional<std::string> failure;
    try {
      request = co_await EcrService::instance().getById(widget().ecrId);
    } catch (...) {
      failure = failureText();
    }
    if (!mounted()) co_return;
    setState([&] {
      // Assigned on failure too, unlike in the list, so an outdated request is not kept beside an
      // error. The app bar then falls back to its general title.
      request_ = std::move(request);
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  // Fetches the BOMs, asks which one the change order is for, creates the order, then reloads the
  // request and announces the new number. Failing to fetch the BOMs ends it before the dialog
  // opens.
  Task<> _promote() {
    std::vector<AssemblyBom> boms;
    try {
      boms = co_await BuildOrderService::instance().listBoms();
    } catch (...) {
      const std::string failure = failureText();
      if (mounted()) snackOn(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    // The choice sits in a shared holder because the dialog's builders write it and this coroutine
    // reads it after the dialog has closed.
    auto chosen = std::make_shared<std::optional<std::int64_t>>();
    // The request's own BOM is preselected only if it is in the fetched list, since the menu can
    // show a value only when an item has it. Otherwise the choice starts empty.
    for (const AssemblyBom& bom : boms)
      if (request_->bomId && bom.id == *request_->bomId) *chosen = bom.id;
    const std::string heading = "From " + request_->ecrNumber + ": " + request_->title;
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [boms, chosen, heading](BuildContext&) {
          // The dialog is a route of its own, so setState on the detail would not redraw it. The
          // StatefulBuilder gives it a setter, which makes the menu show the new choice.
          return StatefulBuilder({.builder = [boms, chosen, heading](BuildContext& c,
                                                                      const StateSetter& set) {
            BuildContext* ctx = &c;
            std::vector<DropdownMenuItem<std::int64_t>> items;
            for (const AssemblyBom& bom : boms)
              items.push_back({bom.id, Text(bom.name + " (rev " + bom.revision + ")",
                                            {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
            return AlertDialog({
                .title = Text("Raise a change order"),
                .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 12,
                                   .children = {Text(heading),
                                                DropdownButton<std::int64_t>(
                                                    {.key = ValueKey("ecr-promote-bom"),
                                                     .value = *chosen,
                                                     .items = std::move(items),
                                                     .onChanged = [chosen, set](std::optional<std::int64_t> v) {
                                                       if (v) set([&] { *chosen = v; });
                                                     },
                                                     .decoration = {.labelText = "Which BOM does it change?"},
                                                     .isExpanded = true})}}),
                .actions = {TextButton({.key = ValueKey("ecr-dialog-cancel"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                        .child = Text("Cancel")}),
                            FilledButton({.key = ValueKey("ecr-dialog-save"),
                                          .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                          .child = Text("Create")})},
            });
          }});
        }});
    // Tapping outside gives no answer and Cancel gives false; both end here with nothing created.
    if (!mounted() || !answer || !*answer) co_return;
    const std::int64_t ecrId = request_->id;
    const std::string ecrNumber = request_->ecrNumber;
    setState([&] { busy_ = true; });
    std::optional<std::string> message;
    try {
      // promote returns just the id, so the order is fetched to name it in the message. If that
      // lookup finds nothing, the text begins with a plain "ECO" instead of its number.
      const std::int64_t ecoId = co_await EcrService::instance().promote(ecrId, *chosen);
      const auto eco = co_await EcoService::instance().getEco(ecoId);
      message = (eco ? eco->ecoNumber : "ECO") + " raised from " + ecrNumber + ".";
    } catch (...) {
      const std::string failure = failureText();
      if (!mounted()) co_return;
      setState([&] { busy_ = false; });
      snackOn(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    setState([&] { busy_ = false; });
    // The reload runs before the message, so the request on screen is already up to date when the
    // bar appears. _load keeps its own errors, so the message is shown even if the reload fails,
    // as long as the screen is still there.
    co_await _load();
    if (mounted()) snackOn(context(), *message);
  }

  // Serves both closing and rejecting; the status decides the dialog's title and what is stored.
  // It is taken by value because the coroutine uses it after the dialog, when the temporary made
  // from the button's literal is long gone.
  Task<> _close(std::string status) {
    auto reason = TextEditingController::create();
    const bool rejecting = status == "rejected";
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [reason, rejecting](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text(rejecting ? "Reject this?" : "Close this?"),
              .content = TextField({.key = ValueKey("ecr-resolution"),
                                    .controller = reason,
                                    .decoration = {.labelText = "Tell them why",
                                                   .hintText = "The person who raised it reads this"},
                                    .autofocus = true,
                                    .maxLines = 2,
                                    .minLines = 1}),
              .actions = {TextButton({.key = ValueKey("ecr-dialog-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("ecr-dialog-save"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Save")})},
          });
        }});
    if (!mounted() || !answer || !*answer) co_return;
    try {
      // The reason is trimmed but not required, so an empty text can be sent. The detail leaves
      // out the "Outcome" row when the stored resolution is empty.
      co_await EcrService::instance().setStatus(request_->id, status, trimText(reason->text()));
    } catch (...) {
      const std::string failure = failureText();
      if (mounted()) snackOn(context(), failure);
      co_return;
    }
    // The new status is read back from the service rather than patched into request_, so the
    // chips, the outcome and the action buttons all follow from the same record.
    if (mounted()) co_await _load();
  }

  std::optional<EngineeringChangeRequest> request_;
  bool loading_ = true;
  // Set while a promotion is running and disables the three action buttons, so a second tap cannot
  // start another one.
  bool busy_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> EcrDetailScreen::createState() const {
  return std::make_shared<EcrDetailScreenState>();
}

}  // namespace app
