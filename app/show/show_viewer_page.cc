/*
 * Turns a list of camera views, a model link and a template into the finished HTML text. The
 * configuration is built as ordered JSON, escaped, and put in place of the marker. The other two
 * functions work on the same views: one compares lists, the other writes the script call for a
 * single view id.
 */
#include "app/show/show_viewer_page.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/utils/unicode_text.h"

namespace app {
namespace {

using Ordered = nlohmann::ordered_json;

// Keys keep their insertion order, so equal input gives equal text; photoUrl is left out when
// unset or empty.
Ordered viewJson(const ShowCameraView& v) {
  Ordered out = Ordered::object();
  out["id"] = v.id;
  out["name"] = v.name;
  out["position"] = {v.position[0], v.position[1], v.position[2]};
  out["target"] = {v.target[0], v.target[1], v.target[2]};
  out["highlightOptionIds"] = v.highlightOptionIds;
  if (v.photoUrl && !v.photoUrl->empty()) out["photoUrl"] = *v.photoUrl;
  return out;
}

}  // namespace

std::string buildShowViewerHtml(const std::string& kind, const std::optional<std::string>& glbUrl,
                                const std::string& templateText,
                                const std::optional<std::string>& activeViewId,
                                const std::vector<ShowCameraView>& views) {
  const auto& list = views.empty() ? ShowCameraView::defaults() : views;
  // A missing or refused link becomes "", which the page receives as having no model.
  std::string link = glbUrl && ShowCameraView::isSafeModelUrl(glbUrl) ? trimText(*glbUrl) : "";
  const ShowCameraView* start = ShowCameraView::byId(list, activeViewId.value_or(""));

  Ordered config = Ordered::object();
  config["views"] = Ordered::array();
  for (const auto& v : list) config["views"].push_back(viewJson(v));
  config["glbUrl"] = link;
  config["viewId"] = start ? start->id : "";
  config["kind"] = kind;
  config["showChips"] = false;
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  std::string json = config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  std::string safe;
  safe.reserve(json.size() + 16);
  // In JSON a "<" can occur only inside a string, so the escape parses back to the same character.
  for (char c : json) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }

  auto at = templateText.find(kShowViewerConfigMarker);
  if (at == std::string::npos) {
    throw std::logic_error("Show viewer template is missing the config marker.");
  }
  std::string out = templateText;
  out.replace(at, kShowViewerConfigMarker.size(), safe);
  return out;
}

bool showSameViews(const std::vector<ShowCameraView>& a, const std::vector<ShowCameraView>& b) {
  // Skips the comparison when both arguments are the same list.
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].position != b[i].position ||
        a[i].target != b[i].target) {
      return false;
    }
  }
  return true;
}

// JSON quoting keeps a quote or line break in the id inside the string argument.
std::string showApplyViewStatement(const std::string& viewId) {
  return "baltruneShowApplyView(" +
         nlohmann::json(viewId).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ")";
}

}  // namespace app
