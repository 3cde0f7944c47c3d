// The icon button that opens a route in a window of its own (or, without further windows, in a
// new workspace tab).
#pragma once

#include <string>

#include "app/services/workspace/url_safe_extra.h"
#include "engine/core/widget.h"

namespace app {

struct OpenInWindowButtonProps {
  ui::Key key;
  std::string route;
  std::string title;
  TextParams query;
  NavParams extra;
};

class OpenInWindowButton : public ui::StatelessWidget {
 public:
  explicit OpenInWindowButton(OpenInWindowButtonProps p)
      : StatelessWidget(p.key), props(std::move(p)) {}
  ui::Widget build(ui::BuildContext& context) const override;
  OpenInWindowButtonProps props;
};

}  // namespace app
