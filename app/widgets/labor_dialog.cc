/*
 * Shows a modal form built from the caller's field list and hands back what was typed once it
 * closes. Each field gets a text controller that the dialog and this function share, so the texts
 * can be read after the dialog's widgets are gone. The dialog itself answers only yes or no.
 */
#include "app/widgets/labor_dialog.h"

#include <memory>
#include <utility>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/form_dialog.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// The options are taken by value because the coroutine and the builder use them after the caller's
// call has returned.
base::Future<std::optional<std::vector<std::string>>> showLaborDialog(BuildContext& context,
                                                                      LaborDialogOptions options) {
  // Controllers and fields match by index, which also fixes the order of the result. Made outside
  // the builder, they keep the typed text when the dialog is rebuilt.
  std::vector<std::shared_ptr<TextEditingController>> controllers;
  for (const auto& field : options.fields)
    controllers.push_back(TextEditingController::create(field.initial));
  GlobalKey<FormState> form;
  const bool added =
      (co_await showDialog<bool>(
           context,
           {.builder =
                [options, controllers, form](BuildContext& c) {
                  // The dialog's own context, so the buttons close the dialog through the
                  // navigator that it sits in.
                  BuildContext* ctx = &c;
                  std::vector<Widget> children;
                  for (std::size_t i = 0; i < options.fields.size(); ++i) {
                    const auto& f = options.fields[i];
                    const InputDecoration decoration{
                        .labelText = f.label, .hintText = f.hint, .prefixText = f.prefix};
                    // Only number fields carry rules for the form to check; a plain text field may
                    // be left blank and "Add" still closes the dialog.
                    if (f.number) {
                      children.push_back(NumberFormField({.key = ValueKey(f.key),
                                                          .controller = controllers[i],
                                                          .decoration = decoration,
                                                          .rules = *f.number,
                                                          .autofocus = f.autofocus}));
                      continue;
                    }
                    children.push_back(TextField({.key = ValueKey(f.key),
                                                  .controller = controllers[i],
                                                  .decoration = decoration,
                                                  .autofocus = f.autofocus}));
                  }
                  if (!options.note.empty())
                    children.push_back(
                        Text(options.note, {.style = WexloomTheme::of(c).bodySmall()}));
                  return AlertDialog(
                      {.title = Text("Add labor"),
                       .content = Form(
                           {.key = form,
                            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 12,
                                             .children = std::move(children)})}),
                       .actions = {TextButton({.key = ValueKey("labor-cancel"),
                                               .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                               .child = Text("Cancel")}),
                                   FilledButton({.key = ValueKey("labor-add"),
                                                 .onPressed = [ctx,
                                                               form] { closeIfValid(*ctx, form); },
                                                 .child = Text("Add")})},
                       .width = options.width});
                }}))
          .value_or(false);
  // Dismissing the dialog gives no answer, which value_or turns into false, so it ends here just
  // like "Cancel".
  if (!added) co_return std::nullopt;
  std::vector<std::string> texts;
  // The texts come back as typed, number fields included, so turning them into numbers is left to
  // the caller.
  for (const auto& controller : controllers) texts.push_back(controller->text());
  co_return texts;
}

}  // namespace app
