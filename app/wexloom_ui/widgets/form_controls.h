// A single-choice drop-down bound to a form-field controller, and a minus / count / plus row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/wexloom/wexloom_model.h"
#include "engine/core/widget.h"

namespace app {

struct WexloomDropDownProps {
  ui::Key key;
  FormFieldController<std::string>* controller = nullptr;  // required; owned by the screen model
  std::vector<std::string> options;
  std::function<void(const std::optional<std::string>&)> onValueChanged;
  std::string hint;
  std::string label;
  std::optional<ui::TextStyle> itemStyle;
  std::optional<ui::TextStyle> floatingLabelStyle;
  ui::Widget icon;
  std::optional<ui::Color> boxColor;
  std::optional<ui::Color> borderColor;
  ui::EdgeInsets fieldInset = ui::EdgeInsets::fromLTRB(16, 4, 16, 4);
  std::optional<double> width;
  double height = 56;
};

class WexloomDropDownWidget : public ui::StatefulWidget {
 public:
  explicit WexloomDropDownWidget(WexloomDropDownProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  WexloomDropDownProps props;
};
ui::Widget WexloomDropDown(WexloomDropDownProps p);

// The controller's value when it is one of the options.
std::optional<std::string> dropDownCurrentValue(const std::optional<std::string>& value,
                                                const std::vector<std::string>& options);

struct WexloomCountControllerProps {
  ui::Key key;
  int count = 0;
  std::function<void(int)> onCountChanged;
  std::function<ui::Widget(int)> countView;
  std::function<ui::Widget(bool)> minusView;
  std::function<ui::Widget(bool)> plusView;
  int step = 1;
  ui::EdgeInsets sideInset = ui::EdgeInsets::symmetric(25, 0);
};
// Keeps no count and sets no bounds: it reports count ± 1 and shows what it is given back.
ui::Widget WexloomCountController(WexloomCountControllerProps p);

}  // namespace app
