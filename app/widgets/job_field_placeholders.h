// Cards of the job page that belong to areas not built yet (the tow check). Each names
// itself and takes the inputs the page gives it, so the real one drops in.
#pragma once

#include <optional>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobTowCheckCardProps {
  ui::Key key;
  std::string jobId;
  bool readOnly = false;
};
ui::Widget JobTowCheckCard(JobTowCheckCardProps p);

}  // namespace app
