// The engine's clipboard over the clipboard plugin's channel; the app's entry installs it.
#pragma once

#include "engine/core/clipboard.h"

namespace ui {

inline constexpr char kClipboardChannel[] = "baltrune/clipboard";

class ChannelClipboard : public ClipboardPlatform {
 public:
  base::Future<void> setText(std::string text) override;
  base::Future<std::optional<std::string>> getText() override;
};

}  // namespace ui
