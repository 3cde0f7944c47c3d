// The route table: every screen of the app, the frame around it and how it reads its parameters.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/wexloom/nav/nav.h"
#include "base/json.h"

namespace app {

enum class Frame { alone, secondaryShell, tabShell };

// How a route hands one parameter to its screen.
enum class Read {
  Text,              // the text, else none
  TextOrEmpty,       // the text, else ""
  TextTrimmed,       // the text trimmed; blank counts as none
  Int,               // decoded as an integer
  Bool,              // true only when it reads as true
  DocId,             // an integer kept, else decimal text
  DocIdPositive,     // as DocId, values below 1 dropped
  Parsed,            // the text (or "") parsed as decimal
  ExtraText,         // the extra's text only
  ExtraInt,          // the extra's integer only
  ExtraIntOrParsed,  // the extra's value: an integer kept, else parsed
  ExtraAnyText,      // the extra's value in its text form
  ExtraIdList,       // the extra's list of ids, each made an integer
  ExtraThenInt,      // the extra's value, else the location's, as an integer
  ExtraThenParsed,   // the same, parsed as decimal
  ExtraThenText,     // the extra's value, else the location's text
};

struct ParamDef {
  std::string name;
  Read read;
  std::optional<base::Json> fallback;  // what the screen gets when the value is missing
};

struct RouteDef {
  std::string name;
  std::string path;
  Frame frame;
  std::string tab;     // the tab key the frame marks
  std::string screen;  // the screen's class name; empty for the root
  std::vector<ParamDef> params;
};

// The table in matching order.
const std::vector<RouteDef>& routeDefs();

// What a screen gets: its parameters in order, none as an absent value.
using ScreenArgs = std::vector<std::pair<std::string, std::optional<base::Json>>>;
ScreenArgs readScreenArgs(const std::vector<ParamDef>& defs, const WxParameters& params);
// The arguments a route hands its screen whatever the navigation carried (embedded flags, say).
const ScreenArgs& fixedScreenArgs(const std::string& route);

// The screen of a class name with its arguments; a screen not built yet is the stand-in page.
ui::Widget buildScreen(ui::BuildContext& context, const std::string& screen,
                       const ScreenArgs& args, const WxParameters& params);

// The app's routes.
std::vector<WxRoute> appRoutes();

}  // namespace app
