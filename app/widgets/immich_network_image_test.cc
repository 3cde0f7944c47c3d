/*
 * Mounts the widget with a fake image loader and an in-memory key store, then checks which
 * requests went out and what is on the screen. The fixture installs both before each test and
 * clears the configuration afterwards, because the loader and ImmichConfigService are shared by
 * the whole process.
 */
#include "app/widgets/immich_network_image.h"

#include <gtest/gtest.h>

#include "app/services/photos/immich_service.h"
#include "base/run_loop.h"
#include "engine/testing/in_app.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"

namespace app {
namespace {

using namespace ui;

// Answers by address: "fail" in it fails, "slow" never finishes, anything else is a picture.
class RecordingImages : public ImageLoader {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  base::Future<Bytes> load(const ImageSource& s) override {
    // Recorded before the answer is chosen, so requests that fail or hang are listed too.
    asked.push_back(s);
    if (s.path.find("fail") != std::string::npos)
      return base::Future<Bytes>::failed(std::make_exception_ptr(std::runtime_error("401")));
    if (s.path.find("slow") != std::string::npos) return pending.future();
    return base::Future<Bytes>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng()));
  }
  std::vector<ImageSource> asked;
  // No test completes this, so a "slow" picture stays in its loading state.
  base::Completer<Bytes> pending;
};

class ImmichNetworkImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageLoader::install(images_);
    ImmichConfigService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
    // Forgets whatever configuration an earlier test left in memory.
    ImmichConfigService::instance().resetForTesting();
  }
  void TearDown() override {
    // Removes the fake, so that later tests don't load through this fixture's recorder.
    ImageLoader::install(nullptr);
    ImmichConfigService::instance().resetForTesting();
  }
  void configure(const std::string& key) {
    // Runs the loop until the save has finished; a widget shown afterwards then finds the key in
    // memory.
    base::runUntil(ImmichConfigService::instance().saveConfig("https://photos.example.com", key));
  }
  void show(WidgetTester& t, const std::string& assetId, bool original = false) {
    t.pumpWidget(InApp(Center(make<ImmichNetworkImage>(
        assetId,
        ImmichNetworkImage::Options{.useOriginal = original, .width = 120.0, .height = 90.0}))));
    // Gives the loader's answer a further frame in which to be built.
    t.pump();
  }
  std::shared_ptr<RecordingImages> images_ = std::make_shared<RecordingImages>();
};

TEST_F(ImmichNetworkImageTest, WithoutServerIdOrKeyNothingIsAsked) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    std::string assetId;
  };
  const std::vector<Case> cases = {
      {"nothing saved", std::nullopt, "a1"},
      {"an empty key", "", "a1"},
      {"no asset id", "k", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a key saved by one case would carry over into the next.
    ImmichConfigService::instance().resetForTesting();
    if (c.key) configure(*c.key);
    WidgetTester t;
    show(t, c.assetId);
    EXPECT_TRUE(t.exists(find::icon(Icons::cloud_off.codePoint)));
    EXPECT_FALSE(t.exists(find::byKind("Image")));
  }
  // The list is never cleared between cases, so this one check covers all three.
  EXPECT_TRUE(images_->asked.empty());
}

TEST_F(ImmichNetworkImageTest, PreviewOrOriginalWithTheKey) {
  configure("k-1");
  {
    WidgetTester strip;
    show(strip, "a/1");
    ASSERT_EQ(images_->asked.size(), 1u);
    // The slash in "a/1" has to arrive as %2F, or it would split the id into two path segments.
    EXPECT_EQ(images_->asked[0].path,
              "https://photos.example.com/api/assets/a%2F1/thumbnail?size=preview");
    EXPECT_EQ(images_->asked[0].headers,
              (std::vector<std::pair<std::string, std::string>>{{"x-api-key", "k-1"}}));
    EXPECT_TRUE(strip.exists(find::byKind("Image")));
  }
  WidgetTester viewer;
  show(viewer, "a1", /*original=*/true);
  // The strip's request is still first in the list, so the viewer's is the last one.
  EXPECT_EQ(images_->asked.back().path, "https://photos.example.com/api/assets/a1/original");
}

TEST_F(ImmichNetworkImageTest, ProgressWhileLoadingAndTheImageIconWhenItFails) {
  configure("k-1");
  {
    WidgetTester loading;
    show(loading, "slow");
    // The load is still pending at this point, so the indicator must be showing.
    EXPECT_TRUE(loading.exists(find::byKind("Progress")));
  }
  WidgetTester failing;
  show(failing, "fail");
  EXPECT_TRUE(failing.exists(find::icon(Icons::image.codePoint)));
  // The server is configured here, so a failed load must not look like a missing configuration.
  EXPECT_FALSE(failing.exists(find::icon(Icons::cloud_off.codePoint)));
}

}  // namespace
}  // namespace app
