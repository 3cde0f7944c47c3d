/*
 * Camera views are read here from loosely filled JSON and written back in one fixed form. listFrom
 * unpacks a stored column and hands each object to fromJson, which takes either key spelling and
 * fills gaps with defaults instead of failing. toJson writes the camelCase spelling only. byId and
 * defaults hand out views without copying them, and isSafeModelUrl is a separate check on the text
 * of a model address.
 */
#include "app/models/show_camera_view.h"

#include <algorithm>
#include <cctype>

#include "app/utils/unicode_text.h"

namespace app {

using base::Json;

// Arrays and objects come out as JSON text too, so null is the one kind that gives nothing.
std::optional<std::string> showTextForm(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

namespace {

// Missing and null are treated alike, which lets callers go on to a second key spelling in both
// cases.
std::optional<Json> member(const Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return *it;
}

// The second key is tried only when the first is absent. A first key that holds null or text gives
// none, even if the second holds a number.
std::optional<double> number(const Json& map, const char* a, const char* b) {
  auto it = map.find(a);
  if (it == map.end()) it = map.find(b);
  if (it == map.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

// The result is all or nothing: one bad coordinate gives the whole fallback, never a mix of the
// two. Numbers after the third are ignored.
ShowCameraView::Vec3 ShowCameraView::parseVec3(const Json& value, const Vec3& fallback) {
  if (value.is_array() && value.size() >= 3 && value[0].is_number() && value[1].is_number() &&
      value[2].is_number())
    return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
  if (value.is_object()) {
    // Each coordinate picks its own key, so letters and digits may be mixed within one object.
    auto x = number(value, "x", "0"), y = number(value, "y", "1"), z = number(value, "z", "2");
    if (x && y && z) return {*x, *y, *z};
    return fallback;
  }
  if (value.is_string() && !trimText(value.get<std::string>()).empty()) {
    // Text is decoded and parsed again, so "[4,5,6]" gives {4, 5, 6}. Text that decodes to text is
    // refused, which keeps the recursion to a single step.
    auto decoded = base::json::tryParseLimited(value.get<std::string>());
    if (decoded && !decoded->is_string()) return parseVec3(*decoded, fallback);
  }
  return fallback;
}

ShowCameraView ShowCameraView::fromJson(const Json& map) {
  ShowCameraView v;
  // The object is kept whole, so keys that no field reads are still there in value.
  v.value = map.is_object() ? map : Json::object();
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto m = member(map, key);
    return m ? showTextForm(*m) : std::nullopt;
  };
  v.id = text("id") ? *text("id") : text("slug").value_or("view");
  // The name falls back to the id, so the id has to be settled first.
  v.name = text("name").value_or(v.id);
  auto highlights = member(map, "highlightOptionIds");
  if (!highlights) highlights = member(map, "highlight_option_ids");
  if (highlights && highlights->is_array())
    for (const Json& e : *highlights)
      if (auto t = showTextForm(e); t && !t->empty()) v.highlightOptionIds.push_back(*t);
  const Json none;
  // The fallbacks equal the member initializers and the "hero" row in defaults; a change to one
  // needs the same change in the others.
  auto pos = member(map, "position"), tgt = member(map, "target");
  v.position = parseVec3(pos ? *pos : none, {6.4, 3.2, 6.8});
  v.target = parseVec3(tgt ? *tgt : none, {0.0, 1.1, 0.0});
  // A photo that is not text is dropped rather than failing the whole page.
  auto photo = member(map, "photoUrl");
  if (!photo) photo = member(map, "photo_url");
  if (photo && photo->is_string()) v.photoUrl = photo->get<std::string>();
  return v;
}

// Output comes from the fields and not from value, so extra keys of the stored object do not
// appear in it.
Json ShowCameraView::toJson() const {
  Json out = {{"id", id},
              {"name", name},
              {"position", {position[0], position[1], position[2]}},
              {"target", {target[0], target[1], target[2]}},
              {"highlightOptionIds", highlightOptionIds}};
  if (photoUrl && !photoUrl->empty()) out["photoUrl"] = *photoUrl;
  return out;
}

std::vector<ShowCameraView> ShowCameraView::listFrom(const Json& raw) {
  std::vector<ShowCameraView> out;
  Json list = raw;
  if (list.is_string())
    list = base::json::tryParseLimited(list.get<std::string>()).value_or(nullptr);
  if (!list.is_array()) return out;
  // Entries that are no objects are skipped, so a view's index may differ from its place in the
  // stored list.
  for (const auto& entry : list)
    if (entry.is_object()) out.push_back(fromJson(entry));
  return out;
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged.
// With duplicate ids the first one wins.
const ShowCameraView* ShowCameraView::byId(const std::vector<ShowCameraView>& views,
                                           std::string_view id) {
  for (const auto& v : views)
    if (v.id == id) return &v;
  return views.empty() ? nullptr : &views.front();
}

bool ShowCameraView::isSafeModelUrl(const std::optional<std::string>& url) {
  if (!url) return true;
  std::string t = trimText(*url);
  if (t.empty()) return true;
  // The first colon ends the scheme. A relative path or a bare host without a colon is turned down
  // here.
  auto colon = t.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = t.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  // The scheme is lowered while it is checked, so "HTTPS" passes the comparison below. A slash
  // before the colon fails here.
  for (char& c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (scheme != "https" && scheme != "http") return false;
  // A URI holds no blanks or control characters; such text does not parse.
  return std::none_of(t.begin(), t.end(), [](char c) {
    // The ends are already trimmed, so a blank found here lies inside the address. The cast
    // matters: where char is signed, bytes above 0x7F would be negative and count as control
    // characters.
    return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == '\\';
  });
}

// The list is built on the first call and lives until the program ends, so references and byId
// pointers into it stay good.
const std::vector<ShowCameraView>& ShowCameraView::defaults() {
  static const std::vector<ShowCameraView> views = [] {
    struct Row {
      const char* id;
      const char* name;
      Vec3 position, target;
    } rows[] = {
        {"hero", "Showroom", {6.4, 3.2, 6.8}, {0.0, 1.1, 0.0}},
        {"front", "Front", {7.2, 2.2, 0.2}, {0.4, 1.0, 0.0}},
        {"left", "Left", {0.2, 2.4, 7.4}, {0.0, 1.0, 0.0}},
        {"right", "Right", {0.2, 2.4, -7.4}, {0.0, 1.0, 0.0}},
        {"rear", "Rear", {-6.2, 2.4, 3.0}, {-0.6, 1.1, 0.0}},
        {"top", "Top", {0.2, 9.5, 0.4}, {0.0, 0.4, 0.0}},
        {"attachment", "Attachment", {4.2, 1.6, 0.4}, {2.1, 0.7, 0.0}},
    };
    std::vector<ShowCameraView> out;
    for (const Row& r : rows) {
      ShowCameraView v;
      v.id = r.id;
      v.name = r.name;
      v.position = r.position;
      v.target = r.target;
      // This comes last because toJson reads the fields set above; earlier it would store the
      // member defaults.
      v.value = v.toJson();
      out.push_back(std::move(v));
    }
    return out;
  }();
  return views;
}

}  // namespace app
