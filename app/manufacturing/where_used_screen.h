// Which assemblies consume a part ("/where-used"): the BOMs that list it, and the assemblies and
// finished products further up that reach it through sub-assemblies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/widget.h"

namespace app {

struct WhereUsedArgs {
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> partLabel;
};

class WhereUsedScreen : public ui::StatefulWidget {
 public:
  explicit WhereUsedScreen(WhereUsedArgs args, ui::Key key = {})
      : StatefulWidget(std::move(key)), args(std::move(args)) {}
  WhereUsedArgs args;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
