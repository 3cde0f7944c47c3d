// The loader the engine starts with, for loaders that add network images on top of it.
#pragma once

#include <memory>

#include "engine/widgets/text.h"

namespace ui {

// Reads assets and in-memory images; network loads fail.
std::shared_ptr<ImageLoader> localImageLoader();

}  // namespace ui
