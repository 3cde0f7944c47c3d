// The scrolling column, at most 760 wide, that the editor and the detail screen lay out in.
#pragma once

#include <string>
#include <vector>

#include "engine/core/widget.h"

namespace app {

ui::Widget purchaseOrderColumn(const std::string& key, std::vector<ui::Widget> children);

}  // namespace app
