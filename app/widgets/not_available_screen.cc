/*
 * Builds a notice page from a screen name and its route arguments. The name goes through
 * screenTitle once, and the result serves both as the bar title and as the heading in the body.
 * The body's widgets are gathered in a vector first, so the optional argument lines can be
 * appended before it is moved into the column.
 */
#include "app/widgets/not_available_screen.h"

#include <cctype>

#include "app/widgets/brand.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

std::string screenTitle(std::string_view name) {
  // The strict size comparison keeps a name that is nothing but an ending, so "Widget" stays
  // "Widget" instead of becoming blank. At most one ending is removed.
  for (std::string_view ending : {"Widget", "Screen"}) {
    if (name.size() > ending.size() && name.ends_with(ending)) {
      name.remove_suffix(ending.size());
      break;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool upper = std::isupper(c) != 0;
    // A new word at a capital that follows a small letter, or that starts a word after an
    // abbreviation ("SMSInbox" → "SMS inbox").
    const bool afterLower = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
    const bool abbrevEnd = i > 0 && i + 1 < name.size() &&
                           std::isupper(static_cast<unsigned char>(name[i - 1])) &&
                           std::islower(static_cast<unsigned char>(name[i + 1]));
    if (upper && (afterLower || abbrevEnd)) out += ' ';
    const bool keepCapital = out.empty() || (i + 1 < name.size() &&
                                             std::isupper(static_cast<unsigned char>(name[i + 1])));
    out += upper && !keepCapital ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  }
  return out;
}

Widget NotAvailableScreen(NotAvailableScreenProps p) {
  const std::string title = screenTitle(p.screen);
  std::vector<Widget> lines{
      Icon(Icons::construction, {.size = 40}),
      SizedBox({.height = 12}),
      Text(title, {.style = TextStyle{.fontSize = 20, .fontWeight = 600},
                   .textAlign = TextAlign::center}),
      SizedBox({.height = 8}),
      Text(kNotAvailableYet, {.textAlign = TextAlign::center}),
  };
  if (!p.arguments.empty()) lines.push_back(SizedBox({.height = 16}));
  for (const auto& [name, value] : p.arguments) {
    lines.push_back(Text(name + ": " + value,
                         {.key = ValueKey("arg-" + name),
                          .style = TextStyle{.fontSize = 12},
                          .textAlign = TextAlign::center}));
  }
  return Scaffold({
      .key = p.key,
      .appBar = BaltruneAppBar({.title = title}),
      .body = Center(Padding({.padding = EdgeInsets::all(24),
                              .child = Column({.mainAxisSize = MainAxisSize::min,
                                               .children = std::move(lines)})})),
  });
}

}  // namespace app
