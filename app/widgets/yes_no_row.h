// A question answered Yes or No, or not at all: two segments without a check mark; tapping the
// chosen one again takes the answer back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

struct YesNoRowProps {
  std::string id;  // the row's key; its segments are keyed "yes" and "no" inside it
  std::string question;
  std::optional<bool> value;
  std::function<void(std::optional<bool>)> onChanged;  // none: read-only
};
ui::Widget YesNoRow(YesNoRowProps p);

// A question answered by a switch, lined up with the Yes/No rows: the question where theirs
// starts, the switch where their segments end. Tapping the question flips it too.
struct OnOffRowProps {
  std::string id;  // the row's key
  std::string question;
  bool value = false;
  std::function<void(bool)> onChanged;  // none: read-only
};
ui::Widget OnOffRow(OnOffRowProps p);

// The outlined, dense look of the roadside forms' fields.
ui::Widget roadsideField(ui::Key key, std::shared_ptr<ui::TextEditingController> controller,
                         std::string label, int maxLines = 1,
                         ui::TextInputType keyboard = ui::TextInputType::text,
                         std::string hint = "", ui::Widget suffix = {});

}  // namespace app
