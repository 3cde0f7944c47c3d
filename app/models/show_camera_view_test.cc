// Camera views as products store them: both key spellings, the hero fall-backs, loose vectors,
// lists from text, look-up by id and the model address check.
#include "app/models/show_camera_view.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;
using Vec3 = ShowCameraView::Vec3;

// With nothing but a slug, the id comes from the slug and the name from the id, and both vectors
// take their fallbacks.
TEST(ShowCameraViewJson, ASlugOnlyViewTakesTheHeroFallbacks) {
  const ShowCameraView v = ShowCameraView::fromJson({{"slug", "side"}});
  EXPECT_EQ(v.id, "side");
  EXPECT_EQ(v.name, "side");
  EXPECT_EQ(v.position, (Vec3{6.4, 3.2, 6.8}));
  EXPECT_EQ(v.target, (Vec3{0.0, 1.1, 0.0}));
  EXPECT_TRUE(v.highlightOptionIds.empty());
  EXPECT_FALSE(v.photoUrl);
  EXPECT_EQ(ShowCameraView::fromJson(Json::object()).id, "view");
  // An id wins over a slug even as a number, and is kept as the text "7".
  EXPECT_EQ(ShowCameraView::fromJson({{"id", 7}, {"slug", "x"}}).id, "7");
}

TEST(ShowCameraViewJson, SnakeCaseReadsCamelCaseWrites) {
  const ShowCameraView v = ShowCameraView::fromJson({{"id", "cab"},
                                                     {"name", "Cab"},
                                                     {"highlight_option_ids", {"a", "", 3}},
                                                     {"photo_url", "https://x/p.jpg"},
                                                     {"position", {1, 2, 3}},
                                                     {"target", {4, 5, 6}}});
  // The empty entry is dropped and the number 3 becomes text, so three stored entries give two
  // ids.
  EXPECT_EQ(v.highlightOptionIds, (std::vector<std::string>{"a", "3"}));
  const Json out = v.toJson();
  EXPECT_EQ(out["highlightOptionIds"], Json({"a", "3"}));
  EXPECT_EQ(out["photoUrl"], "https://x/p.jpg");
  EXPECT_FALSE(out.contains("photo_url"));
  // The JSON forms are compared and not the views. The views would differ, because value is part
  // of their equality and v still holds the snake_case keys.
  EXPECT_EQ(ShowCameraView::fromJson(out).toJson(), out);
  ShowCameraView noPhoto = v;
  // An empty photo address is left out of the output just like a missing one.
  noPhoto.photoUrl = "";
  EXPECT_FALSE(noPhoto.toJson().contains("photoUrl"));
}

TEST(ShowCameraViewJson, ThreeRealsFromListsMapsAndText) {
  // No case holds a 9, so a fallback cannot be mistaken for a parsed vector.
  const Vec3 fallback{9, 9, 9};
  struct Case {
    const char* name;
    Json value;
    Vec3 want;
  } cases[] = {
      {"list", {1, 2.5, 3}, {1, 2.5, 3}},
      {"longer list", {1, 2, 3, 4}, {1, 2, 3}},
      {"two numbers", {1, 2}, fallback},
      {"map by digits", {{"0", 1}, {"1", 2}, {"2", 3}}, {1, 2, 3}},
      {"map by letters", {{"x", 1}, {"y", 2}, {"z", 3}}, {1, 2, 3}},
      {"map with a text y", {{"x", 1}, {"y", "2"}, {"z", 3}}, fallback},
      {"JSON text", "[4,5,6]", {4, 5, 6}},
      {"text that is no JSON", "[4,", fallback},
      {"blank text", "  ", fallback},
      {"null", nullptr, fallback},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowCameraView::parseVec3(c.value, fallback), c.want) << c.name;
}

TEST(ShowCameraViewJson, ListsAndLookUp) {
  EXPECT_TRUE(ShowCameraView::listFrom("not json").empty());
  // A single object is not taken as a list of one.
  EXPECT_TRUE(ShowCameraView::listFrom(Json{{"id", "a"}}).empty());
  // The number between the two objects is skipped without losing the view after it.
  const auto views = ShowCameraView::listFrom(R"([{"id":"a"}, 3, {"id":"b"}])");
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(ShowCameraView::byId(views, "b")->id, "b");
  // An unknown id gives the first view. Following the pointer is fine because the size was
  // asserted above; only an empty list gives null.
  EXPECT_EQ(ShowCameraView::byId(views, "missing")->id, "a");
  EXPECT_EQ(ShowCameraView::byId({}, "a"), nullptr);
  const auto& d = ShowCameraView::defaults();
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(d.front().name, "Showroom");
  EXPECT_EQ(d.back().id, "attachment");
  // Index 4 is the "rear" view. Its negative x shows that the rows kept their order and their own
  // targets.
  EXPECT_EQ(d[4].target, (Vec3{-0.6, 1.1, 0.0}));
}

// Accepted rows cover a missing and a blank address, an upper-case scheme and blanks at the ends.
// The refused ones fail for different reasons: no colon at all, a scheme other than http or https,
// or a blank inside the host.
TEST(ShowCameraViewJson, OnlyAbsoluteWebAddressesAreSafeModels) {
  struct Case {
    std::optional<std::string> url;
    bool safe;
  } cases[] = {
      {std::nullopt, true},
      {"  ", true},
      {"https://cdn.example.com/press.glb", true},
      {"HTTPS://cdn.example.com/press.glb", true},
      {" http://cdn.example.com/p.glb ", true},
      {"/models/press.glb", false},
      {"cdn.example.com/press.glb", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:model/gltf-binary;base64,AAAA", false},
      {"https://bad host/x.glb", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowCameraView::isSafeModelUrl(c.url), c.safe) << c.url.value_or("(null)");
}

}  // namespace
}  // namespace app
