// The field that takes codes from keyboard-wedge scanners (USB or Bluetooth scanners that type
// the code and press Enter): it keeps the focus, hands each code to its owner on Enter and
// clears itself for the next one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/focus.h"
#include "engine/core/key.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

struct WedgeBarcodeFieldProps {
  ui::Key key;  // a GlobalKey lets the owner reach the state to refocus
  // Called with each trimmed, non-empty code; the field does not wait for the owner.
  std::function<void(const std::string&)> onScanned;
  std::string label;
  std::string hint;
  bool autofocus = true;
  bool enabled = true;
};

class WedgeBarcodeField : public ui::StatefulWidget {
 public:
  explicit WedgeBarcodeField(WedgeBarcodeFieldProps p)
      : ui::StatefulWidget(p.key), props(std::move(p)) {}
  WedgeBarcodeFieldProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class WedgeBarcodeFieldState : public ui::State<WedgeBarcodeField> {
 public:
  void initState() override;
  ui::Widget build(ui::BuildContext& context) override;
  // Takes the focus back when the field is enabled; owners call it after a dialog or message
  // took it away.
  void refocus();

 private:
  void submit();

  std::shared_ptr<ui::TextEditingController> controller_ = ui::TextEditingController::create();
  std::shared_ptr<ui::FocusNode> focus_ = ui::FocusNode::create();
};

}  // namespace app
