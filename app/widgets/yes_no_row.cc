/*
 * Builds question rows answered by Yes/No segments or by a switch, and a text field in a matching
 * style. The rows keep no state: they draw the value they are given and report the wanted one
 * through onChanged, so the caller must store it and rebuild before the row looks different.
 */
#include "app/widgets/yes_no_row.h"

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/core/semantics.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;

Widget YesNoRow(YesNoRowProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<std::string> selected;
    // No answer becomes an empty selection, true becomes "yes" and false becomes "no".
    if (p.value) selected = {*p.value ? "yes" : "no"};
    std::function<void(std::vector<std::string>)> changed;
    // Wrapped only when there is a callback. A lambda around an empty one would itself count as a
    // handler, so the row would no longer be read-only and a tap would call an empty function.
    if (p.onChanged)
      changed = [on = p.onChanged](std::vector<std::string> picked) {
        // Tapping the chosen segment again leaves nothing picked, which is reported as no answer
        // and not as "no".
        on(picked.empty() ? std::nullopt : std::optional<bool>(picked.front() == "yes"));
      };
    return Row({.key = ValueKey(p.id),
                .spacing = 12,
                .children = {Expanded({.child = Text(p.question, {.style = theme.bodyMedium()})}),
                             SegmentedButton({.segments = {{.value = "yes", .label = "Yes"},
                                                           {.value = "no", .label = "No"}},
                                              .selected = std::move(selected),
                                              .emptySelectionAllowed = true,
                                              .onSelectionChanged = std::move(changed)})}});
  }});
}

Widget OnOffRow(OnOffRowProps p) {
  return Builder({.builder = [p = std::move(p)](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::function<void()> flip;
    // The value is the one from this build, so an off row reports true on each tap until the
    // caller rebuilds it with the new value.
    if (p.onChanged) flip = [on = p.onChanged, value = p.value] { on(!value); };
    // The question takes all the spare width, which pushes the switch to the row's end. The switch
    // has no text of its own, so the question is repeated as its semantic label.
    return Row({.key = ValueKey(p.id),
                .spacing = 12,
                .children = {Expanded({.child = GestureDetector(
                                           {.onTap = std::move(flip),
                                            .child = Text(p.question, {.style = theme.bodyMedium()})})}),
                             Semantics({.semantics = {.label = p.question},
                                        .child = Switch({.value = p.value,
                                                         .onChanged = p.onChanged})})}});
  }});
}

// With maxLines above one the field starts at one line and grows with its text, so 4 means one to
// four lines. For a single line no minimum is set.
Widget roadsideField(Key key, std::shared_ptr<TextEditingController> controller, std::string label,
                     int maxLines, TextInputType keyboard, std::string hint, Widget suffix) {
  return TextField({.key = std::move(key),
                    .controller = std::move(controller),
                    .decoration = {.labelText = std::move(label),
                                   .hintText = std::move(hint),
                                   .suffixIcon = std::move(suffix),
                                   .borderRadius = BorderRadius::circular(8),
                                   .isDense = true},
                    .maxLines = maxLines,
                    .minLines = maxLines > 1 ? std::optional<int>(1) : std::nullopt,
                    .keyboardType = keyboard});
}

}  // namespace app
