// The 3D viewer page: the bundled template filled with its configuration, and the helpers the
// viewer component uses to decide between a reload and a camera move.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/show_camera_view.h"

namespace app {

// The template's placeholder for the configuration object.
inline constexpr std::string_view kShowViewerConfigMarker = "__BALTRUNE_SHOW_CONFIG__";

// Fills the first marker of `templateText` with the configuration as compact JSON ("<" escaped so
// the text cannot close its script block). Throws std::logic_error when the marker is missing.
std::string buildShowViewerHtml(const std::string& kind, const std::optional<std::string>& glbUrl,
                                const std::string& templateText,
                                const std::optional<std::string>& activeViewId,
                                const std::vector<ShowCameraView>& views);

// Whether two view lists draw the same page: id, name, position and target at every index.
// Highlights and photos do not reach the page's geometry, so they are left out.
bool showSameViews(const std::vector<ShowCameraView>& a, const std::vector<ShowCameraView>& b);

// The statement that moves the page's camera to a view.
std::string showApplyViewStatement(const std::string& viewId);

}  // namespace app
