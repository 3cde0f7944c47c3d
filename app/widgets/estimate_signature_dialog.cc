/*
 * Shows a modal form that yields a signer's name and, if something was drawn, an image of the
 * signature. Opening it returns a future that completes when the dialog is popped: with a result
 * from submit, or empty when cancelled. The state's three flags drive the whole form: each change
 * goes through setState, and build then works out again which controls are live. Submitting
 * renders the drawing asynchronously, so the dialog can be gone by the time the image arrives, and
 * a failed rendering returns the form to its editable state.
 */
#include "app/widgets/estimate_signature_dialog.h"

#include <exception>
#include <utility>

#include "app/utils/unicode_text.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;

const EstimateSignatureTexts& estimateSignatureTexts(EstimateSignatureMode mode) {
  // Both sets of texts are static, so the returned reference stays valid after the call.
  static const EstimateSignatureTexts accept{
      "Accept quote", "Draw your signature and type your full name to accept this quote.",
      "I agree to the terms of this quote", "Sign & Accept"};
  static const EstimateSignatureTexts complete{
      "Sign off completed work",
      "Draw your signature and type your full name to confirm the work was completed to your "
      "satisfaction.",
      "I confirm the work was completed satisfactorily", "Sign & Confirm"};
  // Anything but completeWork falls back to the accept texts, so a new mode needs its own case
  // here.
  return mode == EstimateSignatureMode::completeWork ? complete : accept;
}

EstimateSignatureDialog::EstimateSignatureDialog(EstimateSignatureDialogProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> EstimateSignatureDialog::createState() const {
  return std::make_shared<EstimateSignatureDialogState>();
}

void EstimateSignatureDialogState::initState() {
  name_ = TextEditingController::create();
}

bool EstimateSignatureDialogState::canSubmit() const {
  // A name of four spaces trims to nothing and blocks submitting. The drawing is deliberately not
  // a condition: a typed name and the tick are enough.
  return confirmed_ && !trimText(name_->text()).empty() && !saving_;
}

base::Future<void> EstimateSignatureDialogState::submit(
    std::weak_ptr<EstimateSignatureDialogState> weak) {
  // The strong pointer is kept across the wait below, so the members stay alive even if the dialog
  // is removed meanwhile.
  auto self = weak.lock();
  if (!self || !self->mounted() || !self->canSubmit()) co_return;
  // Set before the wait, so a second tap fails canSubmit and cannot start another rendering; an
  // earlier error message is cleared too.
  self->setState([&] {
    self->saving_ = true;
    self->renderFailed_ = false;
  });
  std::optional<std::string> image;
  bool failed = false;
  if (SignaturePadState* pad = self->padKey_.currentState()) {
    const SignatureRenderer& render = self->widget().props.render;
    try {
      // A renderer that throws at once and one whose future fails both end in the catch below.
      image = co_await (render ? render(*pad) : pad->toPngDataUrl());
    } catch (...) {
      failed = true;
    }
    // A drawing that gave no image would be stored as no signature at all.
    if (!image && pad->hasDrawing()) failed = true;
  }
  // Being alive is not being shown: the dialog may have left the tree during the wait, and then
  // there is nothing to update or pop.
  if (!self->mounted()) co_return;
  // The name, tick and drawing are left as they are, so the user can submit again straight away.
  if (failed) {
    self->setState([&] {
      self->saving_ = false;
      self->renderFailed_ = true;
    });
    co_return;
  }
  Navigator::pop(self->context(), SignatureResult{trimText(self->name_->text()), image});
}

Widget EstimateSignatureDialogState::build(BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const EstimateSignatureTexts& texts = estimateSignatureTexts(widget().props.mode);
  std::weak_ptr<EstimateSignatureDialogState> weak = selfAs<EstimateSignatureDialogState>();
  // Callbacks may fire after the dialog is gone, hence the weak pointer and the mounted check. The
  // name field passes a change that does nothing: the controller already holds the text, and the
  // rebuild alone refreshes the submit button.
  const auto edit = [weak](auto change) {
    if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { change(*s); });
  };

  std::vector<Widget> content{
      Text(texts.body),
      SizedBox({.height = 12}),
      signaturePad({.key = padKey_, .height = kSignaturePadHeight}),
      SizedBox({.height = 12}),
      TextField({.key = ValueKey("signature-name"),
                 .controller = name_,
                 .decoration = {.labelText = "Full name",
                                .borderRadius = BorderRadius::circular(4)},
                 .enabled = !saving_,
                 .onChanged = [edit](const std::string&) { edit([](auto&) {}); }}),
      Row({.children =
               {Checkbox({.key = ValueKey("signature-confirm"),
                          .value = confirmed_,
                          .onChanged = saving_ ? std::function<void(std::optional<bool>)>()
                                               : [edit](std::optional<bool> v) {
                                                   edit([v](EstimateSignatureDialogState& s) {
                                                     // A checkbox reporting no value counts as not
                                                     // ticked.
                                                     s.confirmed_ = v.value_or(false);
                                                   });
                                                 }}),
                Expanded({.child = Text(texts.confirmation)})}}),
  };
  if (renderFailed_) {
    TextStyle error = theme.textTheme.bodySmall;
    error.color = theme.colorScheme.error;
    content.push_back(Text("Could not save the signature.", {.style = error}));
  }

  // An empty callback is what disables a button, so while saving neither cancel nor submit can be
  // pressed.
  return AlertDialog({
      .key = ValueKey("estimate-signature-dialog"),
      .title = Text(texts.title),
      .content = SizedBox(
          {.width = 360,
           .child = SingleChildScrollView(
               {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)})})}),
      .actions =
          {TextButton({.key = ValueKey("signature-cancel"),
                       .onPressed = saving_ ? std::function<void()>()
                                            : [weak] {
                                                // Popping without a value is what makes the caller's
                                                // result empty.
                                                if (auto s = weak.lock(); s && s->mounted())
                                                  Navigator::pop(s->context());
                                              },
                       .child = Text("Cancel")}),
           FilledButton({.key = ValueKey("signature-submit"),
                         .onPressed = canSubmit() ? std::function<void()>([weak] { base::unawaited(submit(weak)); })
                                                  : nullptr,
                         .child = Text(saving_ ? "Saving…" : texts.submit)})},
      // The content's width and the dialog's padding, so no empty band is left beside it.
      .width = 360 + 2 * 24,
  });
}

base::Future<std::optional<SignatureResult>> showEstimateSignatureDialog(
    BuildContext& context, EstimateSignatureMode mode, SignatureRenderer render) {
  return showDialog<SignatureResult>(
      context, {.builder = [mode, render = std::move(render)](BuildContext&) {
        // The renderer is copied, not moved, so the builder can run more than once.
        return make<EstimateSignatureDialog>(
            EstimateSignatureDialogProps{.mode = mode, .render = render});
      }});
}

}  // namespace app
