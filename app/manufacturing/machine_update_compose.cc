/*
 * Lets a user compose a machine update in a dialog and draws a saved update as a card.
 * composeMachineUpdate opens the dialog, whose state gathers the stage, process, texts, photo and
 * visibility, and its future yields them only on confirm; a cancelled dialog yields none. Nothing
 * is sent from here: the caller turns the result into a request with toNewUpdate and adds the
 * machine or build it belongs to. MachineUpdateCard is independent of the dialog and needs only
 * the update and a key.
 */
#include "app/manufacturing/machine_update_compose.h"

#include "app/manufacturing/machine_screens.h"

#include <exception>
#include <memory>
#include <vector>

#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kAddPhoto{0xe439}, kCamera{0xe412}, kGallery{0xe413}, kBrokenImage{0xe3ad};

// Makes a blank field a missing value instead of an empty one: "  " gives none, " Re-welded seam "
// gives "Re-welded seam".
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Carries the caller's settings. The state reads texts and pick whenever it needs them, but
// presetStage only once at the start, so it cannot move a stage the user has already chosen.
class ComposeDialog : public StatefulWidget {
 public:
  ComposeDialog(MachineUpdateDialogTexts texts, std::string presetStage, MachinePhotoPicker pick)
      : texts(std::move(texts)), presetStage(std::move(presetStage)), pick(std::move(pick)) {}
  MachineUpdateDialogTexts texts;
  std::string presetStage;
  MachinePhotoPicker pick;
  std::shared_ptr<StateBase> createState() const override;
};

class ComposeDialogState : public State<ComposeDialog> {
 public:
  // The stage has to be set first, since the process is derived from it. A stage without a
  // suggested process starts at "other".
  void initState() override {
    stage_ = widget().presetStage;
    process_ = std::string(MachineProcessUpdate::suggestedProcessFor(stage_).value_or("other"));
  }

  Widget build(BuildContext& context) override {
    const auto& texts = widget().texts;
    // The button handlers run long after build has returned, so they keep a pointer to the
    // context, which must live as long as the dialog does.
    BuildContext* ctx = &context;
    std::vector<DropdownMenuItem<std::string>> stages, processes;
    for (const auto& c : MachineProcessUpdate::stageChoices())
      stages.push_back({std::string(c.value), Text(std::string(c.label))});
    for (const auto& c : MachineProcessUpdate::processChoices())
      processes.push_back({std::string(c.value), Text(std::string(c.label))});
    std::vector<Widget> fields{
        DropdownButton<std::string>({.key = ValueKey("machine-update-stage"),
                                     .value = stage_,
                                     .items = std::move(stages),
                                     .onChanged =
                                         [this](std::optional<std::string> v) {
                                           // A cleared choice is ignored, so stage_ keeps a value
                                           // at all times.
                                           if (!v) return;
                                           setState([&] {
                                             stage_ = *v;
                                             // A suggestion replaces the process even if it was
                                             // picked by hand; without one it stays. From Welding,
                                             // the stage Other keeps Welding, and Rework then sets
                                             // rework.
                                             if (auto p = MachineProcessUpdate::suggestedProcessFor(*v))
                                               process_ = std::string(*p);
                                           });
                                         },
                                     .decoration = {.labelText = texts.stageLabel},
                                     .isExpanded = true}),
        DropdownButton<std::string>({.key = ValueKey("machine-update-process"),
                                     .value = process_,
                                     .items = std::move(processes),
                                     .onChanged =
                                         [this](std::optional<std::string> v) {
                                           // Works one way only: changing the process leaves the
                                           // stage alone.
                                           if (v) setState([&] { process_ = *v; });
                                         },
                                     .decoration = {.labelText = texts.processLabel},
                                     .isExpanded = true}),
        TextField({.key = ValueKey("machine-update-title"),
                   .controller = title_,
                   .decoration = {.labelText = texts.titleLabel}}),
        TextField({.key = ValueKey("machine-update-notes"),
                   .controller = notes_,
                   .decoration = {.labelText = texts.notesLabel},
                   .maxLines = 3,
                   .minLines = 1}),
        SwitchListTile({.key = ValueKey("machine-update-visible"),
                        .value = visible_,
                        .onChanged = [this](bool v) { setState([&] { visible_ = v; }); },
                        .title = Text("Visible to customer"),
                        .subtitle = Text("Shown on the shared machine status link")}),
        OutlinedButton({.key = ValueKey("machine-update-photo"),
                        .onPressed = [this] { _attach(); },
                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                      .spacing = 8,
                                      .children = {Icon(kAddPhoto),
                                                   Text(photo_ ? "Photo selected" : "Attach photo")}})}),
    };
    // The content scrolls, so the fields stay reachable when the dialog is taller than the space
    // it has.
    return AlertDialog(
        {.key = ValueKey("machine-update-dialog"),
         .title = Text(texts.title),
         .content = SingleChildScrollView({.child = Column({.crossAxisAlignment =
                                                                CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .spacing = 12,
                                                            .children = std::move(fields)})}),
         .actions = {TextButton({.key = ValueKey("machine-update-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx); },
                                 .child = Text("Cancel")}),
                     TextButton({.key = ValueKey("machine-update-confirm"),
                                 .onPressed =
                                     [this, ctx] {
                                       // The result is put together before pop runs, while the
                                       // state is still there to be read. Cancel pops without a
                                       // value, and that is how the caller tells the two apart.
                                       Navigator::pop(*ctx, ComposedMachineUpdate{
                                                                .stage = stage_,
                                                                .processType = process_,
                                                                .title = trimmedOrNone(title_->text()),
                                                                .notes = trimmedOrNone(notes_->text()),
                                                                .photo = photo_,
                                                                .visibleToCustomer = visible_});
                                     },
                                 .child = Text(texts.confirm)})},
         .width = 460});
  }

 private:
  // Waits twice, first for the source and then for the picture. The dialog may be closed during
  // either wait, so mounted() is checked after each one before the state is touched again.
  Task<> _attach() {
    // True is the camera, false the gallery, and no value means the sheet was dismissed. The check
    // below asks whether there is a value, so the gallery's false passes it.
    const auto camera = co_await showModalBottomSheet<bool>(
        context(), {.builder = [](BuildContext& c) {
          BuildContext* sheet = &c;
          return Column(
              {.mainAxisSize = MainAxisSize::min,
               .children = {ListTile({.key = ValueKey("machine-update-camera"),
                                      .leading = Icon(kCamera),
                                      .title = Text("Take photo"),
                                      .onTap = [sheet] { Navigator::pop(*sheet, true); }}),
                            ListTile({.key = ValueKey("machine-update-gallery"),
                                      .leading = Icon(kGallery),
                                      .title = Text("Choose from gallery"),
                                      .onTap = [sheet] { Navigator::pop(*sheet, false); }})}});
        }});
    if (!mounted() || !camera) co_return;
    // A picture that cannot be read leaves the photo as it was, as a cancelled pick does.
    std::optional<images::EncodedImage> picked;
    try {
      picked = co_await widget().pick(*camera);
    } catch (const std::exception&) {
      co_return;
    }
    // Coming back without a picture keeps the one attached earlier; only a new picture replaces
    // it.
    if (!mounted() || !picked) co_return;
    setState([&] { photo_ = std::move(picked); });
  }

  std::string stage_, process_;
  // The controllers are made once with the state, so typed text survives the rebuilds that every
  // setState brings.
  std::shared_ptr<TextEditingController> title_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
  std::optional<images::EncodedImage> photo_;
  // Updates are shown to the customer unless the user turns this off.
  bool visible_ = true;
};

std::shared_ptr<StateBase> ComposeDialog::createState() const {
  return std::make_shared<ComposeDialogState>();
}

// Converts to local time before formatting, so date and hour both follow the viewer's zone.
// 2026-03-01T15:45Z is 1:45 in the morning of March 2 at UTC+10.
std::string updateTime(const base::DateTime& when) {
  const auto local = when.toLocal();
  return intl::formatDate("yMMMd", local) + " " + intl::formatDate("jm", local);
}

}  // namespace

// Knows two results only. "IMG_4.PNG" is cut after the last dot and lowered to "png"; any other
// ending, a name ending in a dot or one without a dot gives "jpg". The picture's bytes are not
// looked at.
std::string machinePhotoExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return "jpg";
  return toLowerText(fileName.substr(dot + 1)) == "png" ? "png" : "jpg";
}

// Leaves the machine and build fields unset, since the dialog does not know them; the caller fills
// them in before sending.
NewMachineUpdate ComposedMachineUpdate::toNewUpdate() const {
  NewMachineUpdate u{.lifecycleStage = stage,
                     .notes = notes,
                     .processType = processType,
                     .title = title,
                     .visibleToCustomer = visibleToCustomer};
  // Bytes and extension are set together or not at all.
  if (photo) {
    u.photoBytes = photo->bytes;
    u.photoExtension = machinePhotoExtension(photo->fileName);
  }
  return u;
}

base::Future<std::optional<ComposedMachineUpdate>> composeMachineUpdate(
    BuildContext& context, MachineUpdateDialogTexts texts, std::string presetStage,
    MachinePhotoPicker pickImage) {
  return showDialog<ComposedMachineUpdate>(
      context, {.builder = [texts = std::move(texts), presetStage = std::move(presetStage),
                            pickImage = std::move(pickImage)](BuildContext&) -> Widget {
        // The builder may run more than once, so it copies what it captured and does not move it
        // out.
        return make<ComposeDialog>(texts, presetStage, pickImage);
      }});
}

// The key also prefixes the keys of the photo and the broken icon ("u1" gives "u1-photo" and
// "u1-broken"), so it has to differ from card to card.
Widget MachineUpdateCard(BuildContext& context, const MachineProcessUpdate& u,
                         const std::string& key) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> parts;
  if (const auto url = MachineProcessUpdateService::publicPhotoUrl(u.photoPath)) {
    // The layout builder runs after this block has ended, so it gets its own copy of the address.
    const std::string address = *url;
    parts.push_back(LayoutBuilder({.builder = [address, key](BuildContext&,
                                                             const BoxConstraints& c) -> Widget {
      const double width = c.hasBoundedWidth() ? c.maxWidth : 480;
      return ClipRRect(
          {.borderRadius = BorderRadius{12, 12, 0, 0},
           .child = ImageNetwork(address, {.key = ValueKey(key + "-photo"),
                                           .width = width,
                                           .height = width / 1.6,
                                           .fit = BoxFit::cover,
                                           .errorBuilder = [key](BuildContext&) -> Widget {
                                             // Replaces a photo that fails to load with a low box,
                                             // so the stage, texts and time below it can still be
                                             // read.
                                             return SizedBox(
                                                 {.height = 80,
                                                  .child = Center(Icon(
                                                      kBrokenImage,
                                                      {.key = ValueKey(key + "-broken")}))});
                                           }})});
    }}));
  }
  const auto body = theme.bodyMedium();
  std::vector<Widget> lines{Text(std::string(MachineProcessUpdate::labelForProcess(u.processType)),
                                 {.style = body.merge({.color = theme.primary()})})};
  // Title and notes may be missing or stored empty; both cases are skipped so that no blank line
  // appears.
  if (u.title && !u.title->empty()) lines.push_back(Text(*u.title, {.style = body}));
  if (u.notes && !u.notes->empty()) lines.push_back(Text(*u.notes, {.style = body}));
  lines.push_back(Text(updateTime(u.createdAt),
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  parts.push_back(ListTile(
      {.title = Text(std::string(MachineProcessUpdate::labelForStage(u.lifecycleStage)),
                     {.style = theme.titleSmall().merge({.fontWeight = 600})}),
       .subtitle = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                           .spacing = 2,
                           .children = std::move(lines)})}));
  // The photo, if there is one, was added first and so sits at the top edge, which is why only its
  // upper corners are rounded.
  return Card({.key = ValueKey(key),
               .margin = EdgeInsets::all(0),
               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .children = std::move(parts)})});
}

}  // namespace app
