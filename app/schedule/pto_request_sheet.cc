/*
 * Puts up a bottom sheet for asking for time off and completes with the filed request, or with
 * nothing when the sheet is dismissed. Inactive kinds are removed before it opens, so the sheet's
 * state can rely on having at least one policy. A change of kind or date writes new proposed hours
 * over the field. Sending checks the form, uploads the photo if there is one, checks the hours
 * again, files the request and pops the sheet with it. Failures of the picker or the backend
 * become the error text above the send button, and the sheet stays open.
 */
#include "app/schedule/pto_request_sheet.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/camera/camera.h"
#include "platform/images/image_pick.h"

namespace app {
namespace {

using namespace ui;

constexpr std::int64_t kDayMicros = 86'400'000'000;
const IconData kAttachIcon{0xe226};   // attach_file
const IconData kCameraIcon{0xe412};   // photo_camera
const IconData kLibraryIcon{0xe413};  // photo_library

// Read-only and shared between the widget and its state. policies must not be empty, because the
// state takes its front() without asking.
struct SheetInputs {
  std::vector<PtoPolicy> policies;
  PtoRequestSheetHooks hooks;
};

// Cuts a moment down to local midnight, so comparing two results compares days. The switch to
// local time comes first: 02:00 UTC is still the evening before in New York.
base::DateTime dateOf(const base::DateTime& moment) {
  const base::DateTime local = moment.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day());
}

class PtoRequestSheet : public StatefulWidget {
 public:
  explicit PtoRequestSheet(std::shared_ptr<const SheetInputs> inputs) : inputs(std::move(inputs)) {}
  std::shared_ptr<const SheetInputs> inputs;
  std::shared_ptr<StateBase> createState() const override;
};

class PtoRequestSheetState : public State<PtoRequestSheet> {
 public:
  void initState() override {
    type_ = policies().front().leaveType;
    start_ = end_ = dateOf(base::DateTime::now());
    // The first kind's own day length waits for the first change.
    hours_->setText(ptoWholeHours(PtoMath::weekdayCount(start_, end_) * 8.0));
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const auto& wx = WexloomTheme::of(context);
    // The local variable hides the member function of the same name, hence this->.
    const PtoPolicy& policy = this->policy();

    std::vector<DropdownMenuItem<std::string>> kinds;
    // leaveType is the value kept in type_ and sent with the request; the name is just what people
    // see.
    for (const auto& p : policies()) kinds.push_back({p.leaveType, Text(p.name)});

    std::vector<Widget> children = {
        Text("Request time off", {.style = theme.textTheme.titleMedium}),
        DropdownButton<std::string>({
            .key = ValueKey("pto-kind"),
            .value = type_,
            .items = std::move(kinds),
            .onChanged =
                [this](std::optional<std::string> kind) {
                  if (!kind) return;
                  setState([&] {
                    // Must be set before the proposal, which finds the day length through policy()
                    // and so through type_.
                    type_ = *kind;
                    _proposeHours();
                  });
                },
            .decoration = {.labelText = "Kind"},
            .isExpanded = true,
        }),
        _dateRow("pto-start", "Starts", start_, true),
        _dateRow("pto-end", "Ends", end_, false),
        // The backend owns the rules on the hours (notice, balance); what cannot be read as
        // hours is refused here, never sent as 0.
        Form({.key = hoursForm_,
              .child = NumberFormField(
                  {.key = ValueKey("pto-hours"),
                   .controller = hours_,
                   .decoration = {.labelText = "Hours",
                                  .helperText = "Weekends are skipped. Edit if this is a half day."},
                   .rules = {.kind = NumberKind::hours, .required = true}})}),
        TextField({.key = ValueKey("pto-note"),
                   .controller = note_,
                   .decoration = {.labelText = "Note (optional)"},
                   .maxLines = 2}),
    };
    if (policy.requiresProof) {
      // During a send the handler is an empty function, so the photo can't be swapped from here
      // while it is being uploaded.
      children.push_back(OutlinedButton(
          {.key = ValueKey("pto-proof"),
           .onPressed =
               sending_ ? std::function<void()>() : std::function<void()>([this] { _pickPhoto(); }),
           .child = Row(
               {.mainAxisSize = MainAxisSize::min,
                .spacing = 8,
                .children = {Icon(kAttachIcon), Text(photo_ ? "Summons photo added"
                                                            : "Add a photo of the summons")}})}));
      // photoPixels_ is set in the same step as photo_, so it is there whenever this is true.
      if (photo_)
        children.push_back(ClipRRect(
            {.borderRadius = BorderRadius::circular(8),
             .child = ImageMemory(photoPixels_, {.key = ValueKey("pto-proof-preview"),
                                                 .width = std::numeric_limits<double>::infinity(),
                                                 .height = 120,
                                                 .fit = BoxFit::cover})}));
    }
    if (error_)
      children.push_back(
          Text(*error_, {.key = ValueKey("pto-error"), .style = TextStyle{.color = wx.error()}}));
    // The label and the handler both follow sending_. _send checks the flag as well, for a tap
    // that arrives before the rebuild.
    children.push_back(
        FilledButton({.key = ValueKey("pto-send"),
                      .onPressed = sending_ ? std::function<void()>()
                                            : std::function<void()>([this] { _send(); }),
                      .child = Text(sending_ ? "Sending\u2026" : "Send request")}));

    return makeModalSheetSafeArea(
        {.child = SingleChildScrollView(
             {.padding = EdgeInsets::all(20),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 12,
                               .children = std::move(children)})}),
         .heightFactor = 1.0});
  }

 private:
  const std::vector<PtoPolicy>& policies() const { return widget().inputs->policies; }
  const PtoRequestSheetHooks& hooks() const { return widget().inputs->hooks; }
  // Returns a reference into the shared inputs. Falling back to the first policy means there is
  // something to return even when type_ matches none.
  const PtoPolicy& policy() const {
    for (const auto& p : policies())
      if (p.leaveType == type_) return p;
    return policies().front();
  }

  Widget _dateRow(const char* key, const char* label, const base::DateTime& date, bool first) {
    return ListTile({.key = ValueKey(key),
                     .title = Text(label),
                     .trailing = Text(dateTimeFormat("yMMMd", date)),
                     .onTap = [this, first] { _pickDate(first); }});
  }

  // Anything typed is replaced: the proposal follows the kind and the days.
  void _proposeHours() {
    // Takes the day length of the kind now chosen. With weekends skipped, Friday to Monday at 10
    // hours a day comes to 20.
    hours_->setText(ptoWholeHours(PtoMath::hoursForRange(start_, end_, policy().hoursPerDay)));
  }

  Task<> _pickDate(bool first) {
    const base::DateTime now = base::DateTime::now();
    const auto picked =
        co_await showDatePicker(context(), {.initialDate = first ? start_ : end_,
                                            .firstDate = now.subtract(base::Duration(kDayMicros)),
                                            .lastDate = now.add(base::Duration(400 * kDayMicros))});
    // Empty when the picker was dismissed. The sheet itself may also have gone while the picker
    // was open, and then there is no state left to set.
    if (!picked || !mounted()) co_return;
    const base::DateTime day = dateOf(*picked);
    setState([&] {
      if (first) {
        start_ = day;
        // Keeps start_ from passing end_. For days 10 to 12, moving the start to 15 gives 15 to
        // 15; picking an end of 8 instead gives 10 to 10.
        if (end_ < start_) end_ = start_;
      } else {
        end_ = day < start_ ? start_ : day;
      }
      _proposeHours();
    });
  }

  Task<> _pickPhoto() {
    // The small sheet answers true for the camera and false for the library, and gives no value
    // when dismissed.
    const auto camera = co_await showModalBottomSheet<bool>(
        context(), {.builder = [](BuildContext& c) {
          return Padding(
              {.padding = EdgeInsets::symmetric(0, 8),
               .child = Column({.mainAxisSize = MainAxisSize::min,
                                .children = {
                                    ListTile({.key = ValueKey("pto-proof-camera"),
                                              .leading = Icon(kCameraIcon),
                                              .title = Text("Take a photo"),
                                              .onTap = [&c] { Navigator::pop(c, true); }}),
                                    ListTile({.key = ValueKey("pto-proof-library"),
                                              .leading = Icon(kLibraryIcon),
                                              .title = Text("Choose from photos"),
                                              .onTap = [&c] { Navigator::pop(c, false); }}),
                                }})});
        }});
    // Tests whether there is an answer, not which one: false is a real choice and goes on to the
    // library.
    if (!camera || !mounted()) co_return;
    std::optional<images::EncodedImage> picked;
    try {
      picked = hooks().pickPhoto ? co_await hooks().pickPhoto(*camera)
                                 : co_await pickPtoProofPhoto(*camera);
    } catch (...) {
      // Made while the exception is still being handled, since std::current_exception() is null
      // outside the handler.
      const std::string text = ptoErrorMessage(std::current_exception());
      if (mounted()) setState([&] { error_ = text; });
      co_return;
    }
    if (!picked || !mounted()) co_return;
    setState([&] {
      // The preview wants shared bytes and the upload wants a string, so the picture is held
      // twice. This copy has to come before the move below empties picked->bytes.
      photoPixels_ = std::make_shared<const std::vector<std::uint8_t>>(picked->bytes.begin(),
                                                                       picked->bytes.end());
      photo_ = std::move(picked->bytes);
      photoName_ = std::move(picked->fileName);
      // Clears an earlier request for a photo or a picker failure, now that there is a picture.
      error_.reset();
    });
  }

  Task<> _send() {
    if (sending_) co_return;
    // currentState() is null while the form isn't mounted. Validating also makes the field show
    // its own message, so error_ is not set here.
    if (!hoursForm_.currentState() || !hoursForm_.currentState()->validate()) co_return;
    if (policy().requiresProof && !photo_) {
      setState([&] { error_ = "Attach a photo of the summons"; });
      co_return;
    }
    setState([&] {
      // Set before the first co_await, so a second tap during the upload ends at the top of this
      // method and can't file the request twice.
      sending_ = true;
      error_.reset();
    });
    try {
      const SyncContext ctx =
          hooks().context ? co_await hooks().context() : co_await SyncContext::current();
      std::optional<std::string> proof;
      // The upload comes first because the request carries what it returns. If it throws, control
      // goes to the handler below and nothing is filed. photoName_ is set together with photo_, so
      // it can be dereferenced here.
      if (photo_) proof = co_await PtoService::uploadProof(ctx, *photo_, *photoName_);
      // A sheet closed during the upload files no request.
      if (!mounted()) co_return;
      // Read after the upload: the fields stay editable while it runs, so the hours are checked
      // again.
      const auto hours = readNumber(hours_->text(), NumberKind::hours);
      if (!hoursForm_.currentState() || !hoursForm_.currentState()->validate() || !hours) {
        // Gives the button back. The reason is shown by the hours field itself, as validate() has
        // just run.
        setState([&] { sending_ = false; });
        co_return;
      }
      // Kind, days and note are read at this point too, so changes made during the upload go into
      // the request.
      const PtoRequest filed = co_await PtoService::request(
          ctx, type_, start_, end_, *hours, trimmed(note_->text()), proof);
      // The request has been filed by now, but a sheet that is gone must not be popped.
      if (!mounted()) co_return;
      // This value becomes the result of showPtoRequestSheet.
      Navigator::pop(context(), filed);
    } catch (...) {
      const std::string text = ptoErrorMessage(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        // Lets the person try again; the fields and the photo are left as they were.
        sending_ = false;
        error_ = text;
      });
    }
  }

  GlobalKey<FormState> hoursForm_;
  std::string type_;
  // Stand in until initState sets both days, which happens before the first build.
  base::DateTime start_ = base::DateTime::fromMicrosecondsSinceEpoch(0);
  base::DateTime end_ = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::shared_ptr<TextEditingController> hours_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> note_ = std::make_shared<TextEditingController>();
  bool sending_ = false;
  std::optional<std::string> error_;
  // The picture's bytes, name and preview pixels are set in one setState and belong together;
  // _send and build test photo_ alone and then use the others.
  std::optional<std::string> photo_;
  std::optional<std::string> photoName_;
  std::shared_ptr<const std::vector<std::uint8_t>> photoPixels_;
};

// Defined down here because make_shared needs the complete state class, which is itself declared
// after the widget.
std::shared_ptr<StateBase> PtoRequestSheet::createState() const {
  return std::make_shared<PtoRequestSheetState>();
}

}  // namespace

// Both ways hold the photo to a width of 1600 and a JPEG quality of 80. The library's side limit,
// 1 << 15 = 32,768, is far above that width.
base::Future<std::optional<images::EncodedImage>> pickPtoProofPhoto(bool camera) {
  if (!camera)
    co_return co_await images::pickImage(
        {.title = "Choose from photos", .maxSide = 1 << 15, .jpegQuality = 80, .maxWidth = 1600});
  const auto photo =
      co_await camera::takePhoto({.title = "Take a photo", .maxWidth = 1600, .jpegQuality = 80});
  // Leaving the camera without a photo is no error: the caller gets an empty value and changes
  // nothing.
  if (!photo) co_return std::nullopt;
  // The first star opens the optional, the second the handle inside it.
  co_return images::readPhoto(**photo);
}

base::Future<std::optional<PtoRequest>> showPtoRequestSheet(BuildContext& context,
                                                            std::vector<PtoPolicy> policies,
                                                            PtoRequestSheetHooks hooks) {
  // The list was passed by value, so the caller's own policies are not touched.
  std::erase_if(policies, [](const PtoPolicy& p) { return !p.isActive; });
  // Has to stop here: the sheet's initState calls front(), which is undefined on an empty vector.
  // A kind list with nothing active ends up here as well.
  if (policies.empty()) {
    base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
        SnackBar({.content = Text("No time-off types are set up yet.")})));
    co_return std::nullopt;
  }
  auto inputs =
      std::make_shared<const SheetInputs>(SheetInputs{std::move(policies), std::move(hooks)});
  // The builder holds the shared inputs, so building again hands over the same policies and hooks
  // without copying them.
  co_return co_await showModalBottomSheet<PtoRequest>(
      context, {.builder = [inputs](BuildContext&) { return make<PtoRequestSheet>(inputs); },
                .isScrollControlled = true});
}

}  // namespace app
