#include "app/wexloom_ui/widgets/form_controls.h"

#include <algorithm>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

std::optional<std::string> dropDownCurrentValue(const std::optional<std::string>& value,
                                                const std::vector<std::string>& options) {
  if (value && std::find(options.begin(), options.end(), *value) != options.end()) return value;
  return std::nullopt;
}

namespace {

class WexloomDropDownState : public State<WexloomDropDownWidget> {
 public:
  void initState() override { listen(widget().props.controller); }
  void didUpdateWidget(const WexloomDropDownWidget& old) override {
    if (old.props.controller != widget().props.controller) {
      unlisten(old.props.controller);
      listen(widget().props.controller);
    }
  }
  void dispose() override { unlisten(widget().props.controller); }

  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    const auto& theme = WexloomTheme::of(c);
    TextStyle itemStyle = p.itemStyle.value_or(theme.bodyMedium());
    std::vector<DropdownItem> items;
    for (const auto& option : p.options)
      items.push_back({.value = option, .child = Text(option, {.style = itemStyle})});
    auto* controller = p.controller;
    InputDecoration decoration;
    decoration.labelText = p.label;
    Widget field = DropdownButton(
        {.value = dropDownCurrentValue(controller ? controller->value() : std::nullopt, p.options),
         .items = std::move(items),
         .onChanged =
             [controller](std::optional<std::string> v) {
               if (controller) controller->setValue(std::move(v));
             },
         .hint = Text(p.hint, {.style = itemStyle}),
         .decoration = decoration,
         .isExpanded = true,
         .dropdownColor = p.boxColor.value_or(theme.secondaryBackground()),
         .icon = p.icon});
    return Container(
        {.decoration =
             BoxDecoration{.color = p.boxColor.value_or(theme.secondaryBackground()),
                           .border = Border::all({p.borderColor.value_or(theme.alternate()), 2}),
                           .borderRadius = BorderRadius::circular(8)},
         .width = p.width,
         .height = p.height,
         .child = Padding({.padding = p.fieldInset, .child = field})});
  }

 private:
  void listen(FormFieldController<std::string>* controller) {
    if (!controller) return;
    listenerId_ = controller->addListener([this] {
      const auto& p = widget().props;
      if (p.onValueChanged && p.controller) p.onValueChanged(p.controller->value());
      if (mounted()) setState();
    });
  }
  void unlisten(FormFieldController<std::string>* controller) {
    if (controller && listenerId_) controller->removeListener(listenerId_);
    listenerId_ = 0;
  }
  base::Listenable::ListenerId listenerId_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> WexloomDropDownWidget::createState() const {
  return std::make_shared<WexloomDropDownState>();
}
Widget WexloomDropDown(WexloomDropDownProps p) {
  return make<WexloomDropDownWidget>(std::move(p));
}

Widget WexloomCountController(WexloomCountControllerProps p) {
  auto report = [onChanged = p.onCountChanged, count = p.count](int delta) {
    return [onChanged, count, delta] {
      if (onChanged) onChanged(count + delta);
    };
  };
  return Padding({.key = p.key,
                  .padding = p.sideInset,
                  .child = Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                                .children = {GestureDetector({.key = ValueKey("count-minus"),
                                                              .onTap = report(-1),
                                                              .child = p.minusView(true)}),
                                             p.countView(p.count),
                                             GestureDetector({.key = ValueKey("count-plus"),
                                                              .onTap = report(+1),
                                                              .child = p.plusView(true)})}})});
}

}  // namespace app
