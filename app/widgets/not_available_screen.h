// The page of a screen whose area is not part of the app yet: it names the screen and shows the
// parameters the route handed it, so navigation to it can be followed and checked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/widget.h"

namespace app {

struct NotAvailableScreenProps {
  ui::Key key;
  std::string screen;  // the screen's class name, e.g. "ClientListWidget"
  // What the route passed, in the screen's argument order, as "name: value" texts.
  std::vector<std::pair<std::string, std::string>> arguments;
};
ui::Widget NotAvailableScreen(NotAvailableScreenProps p);

// "ClientListWidget" → "Client list": the class name without its Widget/Screen ending, in words.
std::string screenTitle(std::string_view className);

// The sentence the page shows under the title.
inline constexpr const char* kNotAvailableYet = "This screen is not available yet.";

}  // namespace app
