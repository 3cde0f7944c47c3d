// One named camera view of a product's 3D model. The BOM header carries a list of them and never
// looks inside (`value` is the stored object as it came); the storefront reads the fields.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

// The text form of a stored value: text as is, numbers and flags as their JSON text; null stays
// absent. Storefront rows come from JSON that writers fill loosely, so every reader goes by this.
std::optional<std::string> showTextForm(const base::Json& value);

struct ShowCameraView {
  using Vec3 = std::array<double, 3>;

  base::Json value = base::Json::object();
  std::string id = "view";
  std::string name = "view";
  Vec3 position{6.4, 3.2, 6.8};
  Vec3 target{0.0, 1.1, 0.0};
  std::vector<std::string> highlightOptionIds;
  std::optional<std::string> photoUrl;

  static ShowCameraView fromJson(const base::Json& map);
  base::Json toJson() const;

  // The views of a stored column: an array (or its JSON text) gives one view per object entry, in
  // order; anything else, or text that does not parse, gives none.
  static std::vector<ShowCameraView> listFrom(const base::Json& raw);
  // The view with that id, else the first; null for no views.
  static const ShowCameraView* byId(const std::vector<ShowCameraView>& views, std::string_view id);
  // Only absolute http(s) addresses reach the viewer; blank means no model.
  static bool isSafeModelUrl(const std::optional<std::string>& url);
  static Vec3 parseVec3(const base::Json& value, const Vec3& fallback);
  // The seven built-in views, for products without views of their own.
  static const std::vector<ShowCameraView>& defaults();

  bool operator==(const ShowCameraView&) const = default;
};

}  // namespace app
