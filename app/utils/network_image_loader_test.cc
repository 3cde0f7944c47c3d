/*
 * Tests the loader against a local HTTP server, first alone and then behind the app's cache in a
 * widget tree. The server records what it was asked, which lets the tests check headers and count
 * requests. Futures are driven by running the event loop until they finish, and failures are read
 * from the exception text.
 */
#include "app/utils/network_image_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_loop.h"
#include "engine/testing/in_app.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using namespace ui;
using http::testing::LocalServer;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Serves a picture at /photo.png (and a second address of it), text at /garbage, 404 elsewhere;
// records each path with its x-api-key header.
class ImageServer {
 public:
  ImageServer()
      : server_([this](SoupServerMessage* msg, const std::string& path) {
          // Recorded before the path is examined, so requests answered with 404 are listed too.
          asked.push_back({path, LocalServer::header(msg, "x-api-key")});
          const auto& png = ui::testing::onePixelPng();
          if (path == "/photo.png" || path == "/again.png")
            LocalServer::respond(msg, 200, "image/png", std::string(png.begin(), png.end()));
          else if (path == "/garbage")
            LocalServer::respond(msg, 200, "image/jpeg", "<html>not a picture</html>");
          else if (path == "/big")
            LocalServer::respond(msg, 200, "image/jpeg", std::string(4096, 'x'));
          else
            LocalServer::respond(msg, 404, "text/plain", "missing");
        }) {}
  std::string url(const std::string& path) const { return server_.url(path); }
  struct Asked {
    std::string path, apiKey;
  };
  // Declared before the server, so it exists before the handler can run and is destroyed after the
  // server.
  std::vector<Asked> asked;

 private:
  LocalServer server_;
};

ImageSource network(std::string url,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  return ImageSource{
      .kind = ImageSource::Kind::network, .path = std::move(url), .headers = std::move(headers)};
}

// Runs the loop until the load ends and gives the exception's message; a load that succeeds
// reaches the last return instead.
std::string failureOf(const base::Future<Bytes>& f) {
  try {
    base::runUntil(f);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(NetworkImageLoader, FetchesWithTheImagesHeadersAndFailsOnBadAnswers) {
  ImageServer server;
  // The cap lies between the small picture, which must load, and the 4096 bytes served at /big.
  // The time limit keeps its default.
  NetworkImageLoader loader({.maxBytes = 1024});

  auto bytes =
      base::runUntil(loader.load(network(server.url("/photo.png"), {{"x-api-key", "k-1"}})));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, ui::testing::onePixelPng());
  ASSERT_EQ(server.asked.size(), 1u);
  // Shows that the image's own headers reach the server.
  EXPECT_EQ(server.asked[0].apiKey, "k-1");

  struct Case {
    const char* name;
    std::string path;
    std::string failure;  // part of the error text
  };
  const std::vector<Case> cases = {
      {"missing", "/nothing.png", "404"},
      {"past the size cap", "/big", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure = failureOf(loader.load(network(server.url(c.path))));
    // A load that wrongly succeeds has no message and is caught here.
    EXPECT_FALSE(failure.empty());
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
  }
}

TEST(NetworkImageLoader, OnlyHttpAndHttpsAddressesAreFetched) {
  struct Case {
    std::string url;
    bool fetchable;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a.jpg", true},
      {"HTTP://example.com/a.jpg", true},
      {"http://127.0.0.1:8080/x", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/a.jpg", false},
      {"data:image/png;base64,AAAA", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"https://", false},
      {"http:///etc/passwd", false},
      {"/relative/path.png", false},
      {"example.com/a.jpg", false},
  };
  NetworkImageLoader loader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(NetworkImageLoader::isFetchable(c.url), c.fetchable);
    // Just the refused addresses are loaded, so the test sends nothing to the hosts in the table.
    if (!c.fetchable) {
      auto f = loader.load(network(c.url));
      // Ready before the loop has run, so the refusal did not wait for any network work.
      EXPECT_TRUE(f.isReady());
      EXPECT_NE(failureOf(f).find("http and https"), std::string::npos);
    }
  }
}

TEST(NetworkImageLoader, MemoryAndAssetImagesStillLoad) {
  NetworkImageLoader loader;
  auto png = std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng());
  // Compares shared pointers: the in-memory image must come back as the same buffer, not as an
  // equal copy.
  EXPECT_EQ(
      base::runUntil(loader.load(ImageSource{.kind = ImageSource::Kind::memory, .bytes = png})),
      png);
  // The message shows that the engine's loader handled the asset, as the network loader has no
  // such error.
  EXPECT_NE(
      failureOf(loader.load(ImageSource{.kind = ImageSource::Kind::asset, .path = "/no/such.png"}))
          .find("asset not found"),
      std::string::npos);
}

// The app's loader end to end: pictures drawn, one request for an address shown twice, and bytes
// that are no picture shown by the error builder.
TEST(NetworkImageLoader, TheAppLoaderDrawsPicturesAndSendsUndecodableBytesToTheErrorBuilder) {
  ImageServer server;
  // Installed for the whole process, so it must be taken out again at the end of the test.
  ImageLoader::install(makeAppImageLoader());
  // The key sits on the error text alone. Finding it means that tile failed; its absence, once
  // loading is over, means the picture was drawn.
  auto tile = [](const std::string& url, const char* key) {
    return ImageNetwork(
        url,
        {.width = 40.0,
         .height = 40.0,
         .errorBuilder = [key](BuildContext&) { return Text("broken", {.key = ValueKey(key)}); },
         .placeholder = [](BuildContext&) { return Text("loading"); }});
  };
  WidgetTester t;
  t.pumpWidget(InApp(Column(
      {.children = {tile(server.url("/photo.png"), "a"), tile(server.url("/photo.png"), "b"),
                    tile(server.url("/garbage"), "c"), tile(server.url("/gone.png"), "d")}})));
  // Waits until no placeholder is left, so the checks below see each tile in its final state.
  t.pumpUntil([&] { return !t.exists(find::text("loading")); }, "the images");
  // The two tiles of /photo.png. The other two show the error text, one for bytes that do not
  // decode and one for a 404.
  EXPECT_EQ(t.count(find::byKind("Image")), 2u);
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("a"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("c"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("d"))));
  // Both tiles of the same address share one request through the cache.
  EXPECT_EQ(std::count_if(server.asked.begin(), server.asked.end(),
                          [](const auto& a) { return a.path == "/photo.png"; }),
            1);
  // The checks above use EXPECT, which carries on after a failure, so a failed one does not skip
  // this reset.
  ImageLoader::install(nullptr);
}

}  // namespace
}  // namespace app
