/*
 * Lets an organization edit the templates from which part descriptions and numbers are made, with
 * a preview of the description. The stored preferences are read on opening and on each retry into
 * two text controllers and a flag, and saving sends those three values back. Typing in the
 * description, loading it or appending a token all change the same controller, whose listener
 * recomputes the preview from fixed sample values. The body shows a spinner, an error with a
 * retry, or the form, depending on loading_ and loadError_. Outside calls go through actions_,
 * which is completed before the first read.
 */
#include "app/admin/part_naming_screen.h"

#include <exception>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/services/parts/part_naming.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

// Names without braces; the chips add them for the label and the inserted text. Each name also has
// an entry in sampleValues(), and a token added here needs one too, or the preview has no sample
// for it.
constexpr const char* kTokens[] = {"part_number", "mfg_part_number",  "part_type",
                                   "brand",       "user_description", "barcode"};

// Built once on first use and then shared, so the returned reference stays valid for the life of
// the program.
const std::map<std::string, std::optional<std::string>>& sampleValues() {
  static const std::map<std::string, std::optional<std::string>> values = {
      {"part_type", "fitting"},
      {"mfg_part_number", "ABC-123"},
      {"part_number", "PN-0042"},
      {"brand", "milwaukee"},
      {"user_description", "1/2 inch brass"},
      {"barcode", "012345678905"}};
  return values;
}

class PartNamingScreenState : public State<PartNamingScreen> {
 public:
  void initState() override {
    actions_ = widget().actions;
    // The two members are filled in separately, so a caller may replace just the read or just the
    // save.
    if (!actions_.load)
      actions_.load = [] { return PartNamingService::instance().getPreferences(); };
    if (!actions_.save)
      actions_.save = [](bool autoApply, std::string description, std::string number) {
        return PartNamingService::instance().savePreferences(autoApply, description, number);
      };
    // The state owns the controller and the controller keeps the listener, so a strong pointer
    // here would form a cycle and neither would be freed.
    std::weak_ptr<PartNamingScreenState> weak = selfAs<PartNamingScreenState>();
    description_->addListener([weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->updatePreview();
    });
    // Started last, because it uses actions_ and its setText is meant to reach the listener added
    // above.
    load();
  }

  // Later code has to allow for the empty pointers: load() and save() check mounted() after each
  // wait, and updatePreview() checks the controller.
  void dispose() override {
    description_.reset();
    number_.reset();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Part naming conventions"}),
        .body = body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Tested before the error, so a retry shows the spinner again in place of the old failure.
    if (loading_) return Center(CircularProgressIndicator());
    if (loadError_)
      return BaltruneLoadFailure(
          "Could not load the naming rules.", *loadError_, [this] { load(); }, "part-naming-retry");
    std::vector<Widget> chips;
    for (const char* token : kTokens) {
      const std::string name = token;
      chips.push_back(Chip({.key = ValueKey("part-naming-token-" + name),
                            .label = Text("{" + name + "}"),
                            .onPressed = [this, name] { appendToken(name); }}));
    }
    return ListView(
        {
            .padding = EdgeInsets::all(16),
            .children =
                {
                    Text("Descriptions follow your PN-style catalog format. Use tokens in curly "
                         "braces "
                         "\u2014 they are filled from the create-part form.",
                         {.style = theme.bodyMedium()}),
                    SizedBox({.height = 12}),
                    Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
                    SizedBox({.height = 16}),
                    TextField({.key = ValueKey("part-naming-description"),
                               .controller = description_,
                               .decoration = {.labelText = "Description template",
                                              .helperText =
                                                  std::string("Default: ") +
                                                  PartNamingService::kDefaultDescriptionTemplate},
                               .maxLines = 2,
                               .minLines = 1}),
                    SizedBox({.height = 12}),
                    TextField({.key = ValueKey("part-naming-number"),
                               .controller = number_,
                               .decoration = {.labelText = "Part number template (optional)",
                                              .hintText = "{mfg_part_number} or PN-{barcode}"}}),
                    SizedBox({.height = 12}),
                    SwitchListTile(
                        {.key = ValueKey("part-naming-auto"),
                         .value = autoApply_,
                         .onChanged = [this](bool on) { setState([&] { autoApply_ = on; }); },
                         .title = Text("Auto-apply description template when creating parts")}),
                    SizedBox({.height = 12}),
                    Card(
                        {.child =
                             Padding(
                                 {
                                     .padding = EdgeInsets::all(12),
                                     .child =
                                         Column(
                                             {
                                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                                 .spacing = 4,
                                                 .children = {Text("Preview",
                                                                   {.style = theme.titleSmall()}),
                                                              Text(
                                                                  preview_.empty() ? "\u2014" : preview_, {.key =
                                                                                                               ValueKey(
                                                                                                                   "part-naming-preview")})},
                                             }),
                                 })}),
                    SizedBox({.height = 16}),
                    SizedBox(
                        {.width = std::numeric_limits<double>::infinity(),
                         .child =
                             WxButton({.key = ValueKey("part-naming-save"),
                                       .text = saving_ ? "Saving\u2026" : "Save naming rules",
                                       .onPressed = saving_ ? AsyncAction() : AsyncAction([this] {
                                         // The label says "Saving…"
                                         // rather than the spinner.
                                         base::unawaited(save());
                                         // The finished future tells the button that the press is
                                         // over while save() runs on. The wait is shown through
                                         // saving_, which also swaps in an empty action so that a
                                         // second press cannot start another save.
                                         return base::readyFuture();
                                       }),
                                       .options = {.height = 48}})}),
                },
        });
  }

  Task<> load() {
    // Clearing the old error here matters for a retry: were it kept, a successful read would still
    // end on the failure body.
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      const base::Json preferences = co_await actions_.load();
      // The screen may have been closed during the wait, and then the controllers are already
      // gone.
      if (!mounted()) co_return;
      description_->setText(PartNamingService::descriptionTemplateOf(preferences));
      // No stored number template is shown as an empty field, and an empty field is saved as an
      // empty string.
      number_->setText(PartNamingService::partNumberTemplateOf(preferences).value_or(""));
      setState([&] {
        autoApply_ = PartNamingService::autoApplyOf(preferences);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        loading_ = false;
        loadError_ = error;
      });
    }
    // Runs after a failure too, where it previews whatever text the controller holds, behind the
    // error.
    updatePreview();
  }

  void updatePreview() {
    if (!description_) return;
    // Only the description is previewed, not the number template. "{part_type} {barcode}" becomes
    // "fitting 012345678905".
    setState(
        [&] { preview_ = PartNamingService::applyTemplate(description_->text(), sampleValues()); });
  }

  // Adds the token at the end, wherever the cursor is, with a space before it unless the field is
  // empty: part_type and then barcode give "{part_type} {barcode}". The listener then updates the
  // preview.
  void appendToken(const std::string& name) {
    const std::string text = description_->text();
    description_->setText(text.empty() ? "{" + name + "}" : text + " {" + name + "}");
  }

  base::Future<void> save() {
    setState([&] { saving_ = true; });
    std::string message = "Naming rules saved.";
    try {
      // The values are taken when the call is made, so text typed while it is running is not part
      // of this save.
      co_await actions_.save(autoApply_, description_->text(), number_->text());
    } catch (const std::exception& e) {
      // The text of the exception is shown unchanged, so a refusal by the service reads as the
      // service words it.
      message = e.what();
    }
    // Both the context and setState below need a mounted state, and the screen may have closed
    // during the save.
    if (!mounted()) co_return;
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(message)})));
    // Reached after a caught failure as well, which gives the button its action back for another
    // try with the fields untouched.
    setState([&] { saving_ = false; });
  }

  PartNamingScreenActions actions_;
  std::shared_ptr<TextEditingController> description_ = std::make_shared<TextEditingController>();
  std::shared_ptr<TextEditingController> number_ = std::make_shared<TextEditingController>();
  // loading_ starts true so that the empty form is not shown before the stored rules arrive.
  bool autoApply_ = true, loading_ = true, saving_ = false;
  std::optional<std::string> loadError_;
  std::string preview_;
};

}  // namespace

std::shared_ptr<StateBase> PartNamingScreen::createState() const {
  return std::make_shared<PartNamingScreenState>();
}

}  // namespace app
