// A text field that offers options under it while the user types: arrow keys move through them,
// Enter or a tap picks one, Escape closes them.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/widgets/input_decoration.h"

namespace ui {

// Options as texts; Autocomplete<T> below keeps the values they stand for.
struct RawAutocompleteProps {
  Key key;
  std::function<std::vector<std::string>(const std::string& text)> optionsFor;
  std::function<void(std::size_t index)> onSelected;  // index into the options of the last text
  std::shared_ptr<TextEditingController> controller;  // made by the widget when absent
  std::shared_ptr<FocusNode> focusNode;
  InputDecoration decoration;
  double optionsMaxHeight = 200;
  // Enter with no option showing.
  std::function<void(const std::string&)> onSubmitted;
};
// Where frames are laid out the options float in the overlay under the field (keyed
// "autocomplete-options"); otherwise they are placed in the column under it.
Widget RawAutocomplete(RawAutocompleteProps p);

template <typename T>
struct AutocompleteProps {
  Key key;
  std::function<std::vector<T>(const std::string& text)> optionsBuilder;
  // How an option reads in the list and in the field once picked; none: T converts to a string.
  std::function<std::string(const T&)> displayStringForOption;
  std::function<void(const T&)> onSelected;
  std::shared_ptr<TextEditingController> controller;
  std::shared_ptr<FocusNode> focusNode;
  InputDecoration decoration;
  double optionsMaxHeight = 200;
  std::function<void(const std::string&)> onSubmitted;
};
template <typename T>
Widget Autocomplete(AutocompleteProps<T> p) {
  auto shown = std::make_shared<std::vector<T>>();
  auto display = p.displayStringForOption;
  if (!display) {
    if constexpr (std::is_convertible_v<const T&, std::string>)
      display = [](const T& v) { return std::string(v); };
    else
      throw std::logic_error("Autocomplete: options of this type need displayStringForOption");
  }
  return RawAutocomplete(
      {.key = std::move(p.key),
       .optionsFor = [shown, display, build = std::move(p.optionsBuilder)](const std::string& text) {
         *shown = build ? build(text) : std::vector<T>{};
         std::vector<std::string> texts;
         for (const auto& v : *shown) texts.push_back(display(v));
         return texts;
       },
       .onSelected = [shown, pick = std::move(p.onSelected)](std::size_t i) {
         if (pick && i < shown->size()) pick((*shown)[i]);
       },
       .controller = std::move(p.controller),
       .focusNode = std::move(p.focusNode),
       .decoration = std::move(p.decoration),
       .optionsMaxHeight = p.optionsMaxHeight,
       .onSubmitted = std::move(p.onSubmitted)});
}

}  // namespace ui
