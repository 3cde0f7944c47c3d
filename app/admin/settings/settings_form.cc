/*
 * Builds the common body of a settings form and turns typed text into numbers. The column takes
 * over the widgets passed to it, and both number readers trim first and report unreadable text as
 * none, so callers must handle that before using a value.
 */
#include "app/admin/settings/settings_form.h"

#include <charconv>

#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

namespace app {

using namespace ui;

Widget settingsFormColumn(BuildContext& context, const std::string& key, double maxWidth,
                          std::vector<Widget> items) {
  std::vector<Widget> spaced;
  for (auto& item : items) {
    // The gap goes before every item but the first, so three items get two gaps and none at the
    // ends.
    if (!spaced.empty()) spaced.push_back(SizedBox({.height = 12}));
    spaced.push_back(std::move(item));
  }
  return Align(
      {.alignment = Alignments::topCenter,
       .child = ConstrainedBox(
           {.constraints = BoxConstraints{.maxWidth = maxWidth},
            .child = SingleChildScrollView(
                {.key = ValueKey(key),
                 .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 32)),
                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = std::move(spaced)})})})});
}

std::optional<Money> typedDecimal(const std::string& typed) {
  return Money::parse(trimText(typed));
}

std::optional<long long> typedWhole(const std::string& typed) {
  const std::string text = trimText(typed);
  long long value = 0;
  // from_chars accepts a minus sign but no plus, so a leading plus is stepped over: "+12" reads as
  // 12.
  const char* start = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(start, end, value);
  // Refuses empty text or a lone plus, a value too large for long long, and leftovers: "12.5"
  // stops at the point, short of the end.
  if (start == end || ec != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace app
