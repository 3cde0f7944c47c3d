// The tile layer against a local tile server speaking "/{z}/{x}/{y}.png": the retries after
// failures, fresh ones for a new view, and the User-Agent of every request.
#include "app/widgets/osm_tile_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/utils/network_image_loader.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/slippy_map.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using http::testing::LocalServer;
using namespace ui;

// Answers 503 to every tile while failing, else a picture; records each request's path and
// User-Agent.
class TileServer {
 public:
  TileServer()
      : server_([this](SoupServerMessage* msg, const std::string& path) {
          asked.push_back({path, LocalServer::header(msg, "User-Agent")});
          if (failing) {
            LocalServer::respond(msg, 503, "text/plain", "busy");
          } else {
            const auto& png = ui::testing::onePixelPng();
            LocalServer::respond(msg, 200, "image/png", std::string(png.begin(), png.end()));
          }
        }) {}
  std::string url() const { return server_.url(); }
  struct Asked {
    std::string path, userAgent;
  };
  std::vector<Asked> asked;
  bool failing = true;

 private:
  LocalServer server_;
};

class OsmTileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BALTRUNE_MAP_TILES_URL", server.url().c_str(), 1);
    unsetenv("BALTRUNE_MAP_USER_AGENT");
    ImageLoader::install(makeAppImageLoader());
  }
  void TearDown() override {
    ImageLoader::install(nullptr);
    unsetenv("BALTRUNE_MAP_TILES_URL");
  }
  // Turns the real main loop, fake time standing still, until done holds or real time runs out:
  // requests reach the server and answers come back, stamped with the fake time they were sent.
  bool spin(const std::function<bool()>& done, std::chrono::milliseconds real) {
    auto until = std::chrono::steady_clock::now() + real;
    while (!done() && std::chrono::steady_clock::now() < until)
      g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  void waitForRequests(std::size_t n) {
    ASSERT_TRUE(spin([&] { return server.asked.size() >= n; }, std::chrono::seconds(10)))
        << server.asked.size() << " of " << n << " tile requests";
    spin([] { return false; }, std::chrono::milliseconds(100));  // their answers
  }
  // Nothing is asked for until delay has passed; then a batch of four is.
  void expectRetryAfter(WidgetTester& t, std::chrono::milliseconds delay) {
    const std::size_t before = server.asked.size();
    t.pump(delay - std::chrono::milliseconds(5));
    spin([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.asked.size(), before) << "before " << delay.count() << " ms";
    t.pump(std::chrono::milliseconds(5));
    waitForRequests(before + 4);
  }
  TileServer server;
};

TEST_F(OsmTileLayerTest, RetriesAfter2Then4Then6SecondsAndThreeMoreAfterAPan) {
  using std::chrono::milliseconds;
  WidgetTester t({.size = {512, 512}});
  auto camera = MapController::create({{0, 0}, 1});
  t.pumpWidget(App({.home = SlippyMap({.controller = camera, .layers = {OsmTileLayer()}})}));
  for (int view = 0; view < 2; ++view) {
    SCOPED_TRACE(view);
    if (view == 1) t.drag(find::byKind("Stack").first(), {-120, 0});
    // The first look at a view asks at once, then three retries.
    waitForRequests(16u * view + 4);
    for (int retry = 1; retry <= 3; ++retry) expectRetryAfter(t, milliseconds(2000 * retry));
    t.pump(std::chrono::seconds(60));
    spin([] { return false; }, milliseconds(200));
    EXPECT_EQ(server.asked.size(), 16u * (view + 1));
  }
  const std::set<std::string> view{"/1/0/0.png", "/1/0/1.png", "/1/1/0.png", "/1/1/1.png"};
  for (std::size_t i = 0; i + 4 <= server.asked.size(); i += 4) {
    std::set<std::string> paths;
    for (std::size_t k = i; k < i + 4; ++k) paths.insert(server.asked[k].path);
    EXPECT_EQ(paths, view) << "batch " << i / 4;
  }
  for (auto& a : server.asked) EXPECT_EQ(a.userAgent, "oskendel_map (com.mervald.oskendel)");
}

TEST_F(OsmTileLayerTest, TilesThatLoadAreNotAskedForAgainByARetry) {
  server.failing = false;
  WidgetTester t({.size = {512, 512}});
  t.pumpWidget(App({.home = SlippyMap({.initialCamera = {{0, 0}, 1}, .layers = {OsmTileLayer()}})}));
  waitForRequests(4);
  t.pump(std::chrono::seconds(20));
  spin([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(server.asked.size(), 4u);
  EXPECT_EQ(t.count(find::byKind("Image")), 4u);
  EXPECT_EQ(osmTileUrlTemplate(), server.url() + "/{z}/{x}/{y}.png");
}

}  // namespace
}  // namespace app
