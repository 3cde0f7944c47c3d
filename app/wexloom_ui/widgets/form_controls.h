// A single-choice drop-down bound to a form-field controller, and a minus / count / plus row.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/wexloom/wexloom_model.h"
#include "engine/core/widget.h"

namespace app {

// The text form of an option: the text itself, or what the value writes to a stream.
template <typename T>
std::string optionText(const T& option) {
  // The test is made at compile time, so a type that converts to a string needs no stream
  // operator, and other types need only that operator.
  if constexpr (std::is_convertible_v<const T&, std::string>) {
    return std::string(option);
  } else {
    std::ostringstream out;
    out << option;
    return out.str();
  }
}

template <typename T>
struct WexloomDropDownProps {
  ui::Key key;
  std::shared_ptr<FormFieldController<T>> controller;  // required
  std::vector<T> options;
  // Runs on each notification from the controller, whether the value came from a pick or was set
  // from outside.
  std::function<void(const std::optional<T>&)> onValueChanged;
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

// The index of the controller's value among the options, when it is one of them.
template <typename T>
std::optional<std::size_t> dropDownCurrentIndex(const std::optional<T>& value,
                                                const std::vector<T>& options) {
  if (!value) return std::nullopt;
  // T needs operator==. With equal options the first one wins: for {A, B, A} and the value A the
  // index is 0.
  auto it = std::find(options.begin(), options.end(), *value);
  if (it == options.end()) return std::nullopt;
  return static_cast<std::size_t>(it - options.begin());
}

// The look of the field, shared by every option type: items carry their index as value.
struct DropDownLook {
  std::vector<std::string> labels;
  // Empty when nothing is chosen or the value is not an option; the field then has no selected
  // item and the hint shows.
  std::optional<std::size_t> current;
  std::function<void(std::size_t)> choose;
  std::string hint, label;
  std::optional<ui::TextStyle> itemStyle;
  ui::Widget icon;
  std::optional<ui::Color> boxColor, borderColor;
  ui::EdgeInsets fieldInset;
  std::optional<double> width;
  double height = 56;
};
ui::Widget buildDropDown(ui::BuildContext& context, const DropDownLook& look);

template <typename T>
class WexloomDropDownWidget : public ui::StatefulWidget {
 public:
  explicit WexloomDropDownWidget(WexloomDropDownProps<T> p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  WexloomDropDownProps<T> props;
};

// Ties the drop-down to its controller. A pick only sets the controller's value; the listener then
// reports it and asks for a rebuild, so picks and outside changes take the same path.
template <typename T>
class WexloomDropDownState : public ui::State<WexloomDropDownWidget<T>> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const WexloomDropDownWidget<T>&) override {
    // Compared with the controller actually listened to, so the listener moves only when that
    // changes. A new onValueChanged needs nothing here, as the listener reads the props when it
    // runs.
    if (listening_ != this->widget().props.controller) {
      unlisten();
      listen();
    }
  }
  // The listener captures this, so it must be gone before the state is.
  void dispose() override { unlisten(); }

  ui::Widget build(ui::BuildContext& c) override {
    const auto& p = this->widget().props;
    DropDownLook look{.hint = p.hint,
                      .label = p.label,
                      .itemStyle = p.itemStyle,
                      .icon = p.icon,
                      .boxColor = p.boxColor,
                      .borderColor = p.borderColor,
                      .fieldInset = p.fieldInset,
                      .width = p.width,
                      .height = p.height};
    for (const auto& option : p.options) look.labels.push_back(optionText(option));
    auto controller = p.controller;
    look.current = dropDownCurrentIndex(controller ? controller->value() : std::nullopt, p.options);
    // The closure copies the options it was built with, so an index always refers to the labels
    // shown alongside it, and it shares ownership of the controller.
    look.choose = [controller, options = p.options](std::size_t i) {
      // An index past the end is dropped. onValueChanged is not called here, since the listener
      // does that and a second call would report a pick twice.
      if (controller && i < options.size()) controller->setValue(options[i]);
    };
    return buildDropDown(c, look);
  }

 private:
  void listen() {
    listening_ = this->widget().props.controller;
    if (!listening_) return;
    listenerId_ = listening_->addListener([this] {
      const auto& p = this->widget().props;
      // The report goes out before the rebuild. The callback may take the drop-down out of the
      // tree, so mounted() is asked only afterwards.
      if (p.onValueChanged && p.controller) p.onValueChanged(p.controller->value());
      if (this->mounted()) this->setState();
    });
  }
  // Harmless to repeat: the first call clears the pointer, and later ones then find nothing to
  // remove.
  void unlisten() {
    if (listening_ && listenerId_) listening_->removeListener(listenerId_);
    listening_.reset();
    listenerId_ = 0;
  }
  std::shared_ptr<FormFieldController<T>> listening_;  // kept until the listener leaves
  base::Listenable::ListenerId listenerId_ = 0;
};

template <typename T>
std::shared_ptr<ui::StateBase> WexloomDropDownWidget<T>::createState() const {
  return std::make_shared<WexloomDropDownState<T>>();
}

template <typename T>
ui::Widget WexloomDropDown(WexloomDropDownProps<T> p) {
  // T has to be spelled out when the props are written as a braced list, because it cannot be
  // deduced from one.
  return ui::make<WexloomDropDownWidget<T>>(std::move(p));
}

struct WexloomCountControllerProps {
  ui::Key key;
  int count = 0;
  // Gets the new count, not the difference.
  std::function<void(int)> onCountChanged;
  // This and the two button views are called on each build without a check, so they must be set.
  std::function<ui::Widget(int)> countView;
  std::function<ui::Widget(bool)> minusView;
  std::function<ui::Widget(bool)> plusView;
  int step = 1;
  ui::EdgeInsets sideInset = ui::EdgeInsets::symmetric(25, 0);
};
// Keeps no count and sets no bounds: it reports count ± 1 and shows what it is given back.
ui::Widget WexloomCountController(WexloomCountControllerProps p);

}  // namespace app
