// The help centre of "/help": the built-in answers by subject, a search over them, and the way to
// write to us or open the web guides. Open without sign-in.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

class HelpCenterScreen : public ui::StatefulWidget {
 public:
  static constexpr const char* kRouteName = "HelpCenter";
  static constexpr const char* kRoutePath = "/help";
  // The route's query parameter that carries the first search text.
  static constexpr const char* kQueryParameter = "q";

  explicit HelpCenterScreen(std::optional<std::string> initialQuery = std::nullopt,
                            ui::Key key = {});
  std::optional<std::string> initialQuery;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
