// The engine's clipboard over the clipboard plugin's channel: what an app started by the runner
// uses (the embedder installs it when the app is attached to its engine).
#pragma once

#include "engine/core/clipboard.h"

namespace ui::render_gtk {

inline constexpr char kClipboardChannel[] = "baltrune/clipboard";

class ChannelClipboard : public ClipboardPlatform {
 public:
  base::Future<void> setText(std::string text) override;
  base::Future<std::optional<std::string>> getText() override;
};

}  // namespace ui::render_gtk
