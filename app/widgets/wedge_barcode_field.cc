/*
 * Builds a text field whose Enter action and check button both end in submit(), which empties the
 * field, passes on the trimmed code and takes the focus back. That loop lets one scan follow
 * another without a touch in between.
 */
#include "app/widgets/wedge_barcode_field.h"

#include "app/utils/text_format.h"
#include "engine/core/binding.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {
const IconData kScannerIcon{0xf206};
}

std::shared_ptr<StateBase> WedgeBarcodeField::createState() const {
  return std::make_shared<WedgeBarcodeFieldState>();
}

void WedgeBarcodeFieldState::initState() {
  if (!widget().props.autofocus) return;
  std::weak_ptr<WedgeBarcodeFieldState> weak = selfAs<WedgeBarcodeFieldState>();
  // Waits for the first frame, so the field is in the tree when it asks for the focus. The state
  // is held weakly because it may be gone by then.
  Binding::instance().addPostFrameCallback([weak] {
    if (auto self = weak.lock(); self && self->mounted()) self->refocus();
  });
}

Widget WedgeBarcodeFieldState::build(BuildContext&) {
  const auto& p = widget().props;
  return TextField({
      .controller = controller_,
      .focusNode = focus_,
      .decoration = {.labelText = p.label,
                     .hintText = p.hint,
                     .prefixIcon = Icon(kScannerIcon),
                     .suffixIcon = IconButton(
                         {.key = ValueKey("wedge-submit"),
                          .onPressed =
                              p.enabled ? std::function<void()>([this] { submit(); }) : nullptr,
                          .tooltip = "Submit barcode",
                          .child = Icon(Icons::check)}),
                     .borderRadius = BorderRadius::circular(8)},
      .enabled = p.enabled,
      // Both Enter keys submit through the field's action.
      .onSubmitted = [this](const std::string&) { submit(); },
  });
}

void WedgeBarcodeFieldState::refocus() {
  if (widget().props.enabled) focus_->requestFocus();
}

void WedgeBarcodeFieldState::submit() {
  auto keep = shared_from_this();  // the owner may close what holds the field
  const std::string code = trimmedText(controller_->text());
  // Cleared before the owner is called, so anything the owner does to the field is not wiped
  // afterwards. Blank input is cleared too, but not reported.
  controller_->clear();
  if (auto onScanned = widget().props.onScanned; !code.empty() && onScanned) onScanned(code);
  // The owner may have closed the field during the call.
  if (mounted()) refocus();
}

}  // namespace app
