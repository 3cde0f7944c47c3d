#include "app/widgets/next_opening_button.h"

#include "app/widgets/placeholder_section.h"

namespace app {

ui::Widget NextOpeningButton(NextOpeningButtonProps p) {
  return PlaceholderSection(p.key, kNextOpeningButtonName);
}

}  // namespace app
