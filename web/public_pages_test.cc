// Which addresses are public pages (nothing that needs a sign-in), the location handed to the
// router, and what a page's tree asks of the device answered by its browser.
#include "web/public_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/services/location/location_tracking_service.h"
#include "base/base64.h"
#include "base/clock.h"
#include "engine/channels/method_channel.h"
#include "engine/render_html/test_page.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "platform/files/private_temp.h"
#include "platform/images/image_pick.h"
#include "platform/images/testing/test_pictures.h"
#include "web/page_links.h"
#include "web/page_pickers.h"

namespace web {
namespace {

TEST(PublicPagesTest, OnlyThePublicRoutesArePages) {
  struct Case {
    const char* path;
    bool page;
  } cases[] = {
      {"/portal/0123abc", true},
      {"/machine/tok", true},
      {"/quote/acme-repairs", true},
      {"/book/acme", true},
      {"/portal/", false},
      {"/portal", false},
      {"/portal/a/b", false},
      {"/jobs", false},
      {"/admin", false},
      {"/", false},
      {"/LoginPage", false},
      {"/help", false},
      // The storefront's buyer pages are served by its own web store.
      {"/s/shop", false},
      {"/s/shop/p/press", false},
      {"/s/shop/cart", false},
      {"/embed/show/shop", false},
      {"/embed/show/shop/press", false},
      {"/s/", false},
      {"/s/shop/p", false},
      {"/s/shop/x/press", false},
      {"/s//cart", false},
      {"/embed/show/a/b/c", false},
      {"/quote-requests", false},
      {"/quote-requests/1", false},
      {"/machines/1", false},
      {"/booking-availability", false},
      {"/portalx/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPublicPagePath(c.path), c.page) << c.path;
}

TEST(PublicPagesTest, TheLocationKeepsTheQueryAndEncodesTheSegment) {
  EXPECT_EQ(locationOf({.path = "/portal/abc"}), "/portal/abc");
  EXPECT_EQ(locationOf({.path = "/portal/abc", .query = {{"estimate", "512"}, {"paid", "1"}}}),
            "/portal/abc?estimate=512&paid=1");
  EXPECT_EQ(locationOf({.path = "/quote/a b?#"}), "/quote/a%20b%3F%23");
}

// A page's router holds the public routes only: a screen that needs a sign-in is no route there,
// whether the address asks for it or the page goes to it.
TEST(PublicPagesTest, ThePagesRouterReachesNoOtherScreen) {
  for (const char* path : {"/jobs", "/admin", "/LoginPage", "/quote-requests", "/onboarding",
                           "/s/northline", "/embed/show/northline"}) {
    ui::WidgetTester t;
    t.pumpWidget(publicPageRoot(path));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(ui::find::text(std::string("No route for ") + path))) << path;
  }
}

// A page whose buttons ask for a photo (as the roadside form does) and for the position.
class PageAsksTest : public ::testing::Test {
 public:
  using Picked = base::Future<std::optional<images::EncodedImage>>;

  ui::Widget buttons() {
    auto button = [](const char* key, std::function<void()> press) {
      return ui::ElevatedButton(
          {.key = ui::ValueKey(key), .onPressed = std::move(press), .child = ui::Text(key)});
    };
    return ui::Column({.children = {
                           button("photo",
                                  [this] {
                                    picked = images::pickImage(
                                        {.title = "Take a photo", .jpegQuality = 70, .camera = true});
                                  }),
                           button("locate", [this] { located = app::DevicePosition::current(); }),
                       }});
  }
  // The last thing the session asked the browser.
  base::Json lastAsk(ui::html::TestPage& page) {
    for (auto it = page.sent.rbegin(); it != page.sent.rend(); ++it)
      if ((*it)["t"] == "ask") return *it;
    return nullptr;
  }
  // The browser's side of a chosen file: its size and type, then its bytes as the script sends
  // them.
  void sendFile(ui::html::TestPage& page, const base::Json& ask, const std::string& bytes,
                const std::string& type) {
    page.send({{"t", "file"}, {"id", ask["id"]}, {"size", bytes.size()}, {"type", type}});
    for (std::size_t at = 0; at < bytes.size(); at += 36864)
      page.send({{"t", "chunk"},
                 {"id", ask["id"]},
                 {"at", at},
                 {"d", base::base64Encode(std::string_view(bytes).substr(at, 36864))}});
  }
  // The picked photo, or the channel's refusal as "refused".
  std::string outcome() {
    if (!picked || !picked->isReady()) return "pending";
    if (picked->error()) return "refused";
    return picked->get() ? picked->get()->fileName : "nothing";
  }

  std::shared_ptr<ui::MessageEndpoint> channels = web::installPageChannels();
  std::optional<Picked> picked;
  std::optional<base::Future<std::optional<app::DevicePositionFix>>> located;
};

TEST_F(PageAsksTest, APhotoFromTheBrowsersFileInputReachesTheTreeAsAPictureOfTheServersOwn) {
  ui::html::TestPage page(buttons());
  ui::html::TestPage other(buttons());
  other.sent.clear();
  page.click(ui::ValueKey("photo"));
  const base::Json ask = lastAsk(page);
  ASSERT_TRUE(ask.is_object());
  EXPECT_EQ(ask["what"], "file");
  EXPECT_EQ(ask["accept"], "image/png,image/jpeg,image/webp,image/gif,image/bmp");
  EXPECT_EQ(ask["capture"], true);
  EXPECT_EQ(ask["max"], kPagePictureBytes);
  EXPECT_TRUE(other.sent.empty()) << "only the page that asked";

  // A picture of many chunks; the browser's type is a wrong guess the bytes overrule, and the
  // caller gets it fitted as from the desktop's chooser.
  const std::string bmp = images::testing::encodedPicture(1100, 200, "bmp");
  ASSERT_GT(bmp.size(), 10 * 36864u);
  sendFile(page, ask, bmp, "image/png");
  ASSERT_TRUE(page.waitFor([&] { return outcome() != "pending"; }));
  EXPECT_TRUE(outcome().starts_with("page-picture") && outcome().ends_with(".jpg")) << outcome();
  EXPECT_EQ(images::testing::decodePicture(picked->get()->bytes).width, 1024);
}

TEST_F(PageAsksTest, WhatIsNoPictureOrTooLargeIsRefusedAndNothingChosenIsNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string outcome;
  } cases[] = {
      {"a text file named as a photo", "these are not the pixels you are looking for", "refused"},
      {"a picture cut short", images::testing::encodedPicture(40, 30, "png").substr(0, 40), "refused"},
      {"nothing chosen", "", "nothing"},
      {"a small png", images::testing::encodedPicture(40, 30, "png"), ".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    picked.reset();
    ui::html::TestPage page(buttons());
    page.click(ui::ValueKey("photo"));
    const base::Json ask = lastAsk(page);
    if (c.bytes.empty())
      page.send({{"t", "answer"}, {"id", ask["id"]}});
    else
      sendFile(page, ask, c.bytes, "image/jpeg");
    ASSERT_TRUE(page.waitFor([&] { return outcome() != "pending"; }));
    if (c.outcome.starts_with("."))
      EXPECT_TRUE(outcome().starts_with("page-picture") && outcome().ends_with(c.outcome)) << outcome();
    else
      EXPECT_EQ(outcome(), c.outcome);
  }

  // Too large: refused on the size the browser gives, before any of its bytes.
  picked.reset();
  ui::html::TestPage page(buttons());
  page.click(ui::ValueKey("photo"));
  page.send({{"t", "file"}, {"id", lastAsk(page)["id"]}, {"size", kPagePictureBytes + 1}});
  ASSERT_TRUE(page.waitFor([&] { return outcome() != "pending"; }));
  EXPECT_EQ(outcome(), "refused");
}

TEST_F(PageAsksTest, APageSavesNoFileAndTakesNoOtherKindOfFile) {
  struct Case {
    const char* what;
    std::string method;
    base::Json arguments;
  } cases[] = {
      {"a save dialog", "saveFile", {{"suggestedName", "../../etc/passwd"}}},
      {"a folder", "getDirectoryPath", base::Json::object()},
      {"a spreadsheet", "openFile",
       {{"acceptedTypes", base::Json::array({{{"label", "CSV"}, {"extensions", {"csv"}}}})}}},
      {"any file at all", "openFile", base::Json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<base::Future<base::Json>> answer;
    ui::html::TestPage page(ui::ElevatedButton(
        {.key = ui::ValueKey("ask"),
         .onPressed = [&] { answer = ui::MethodChannel("baltrune/file_selector").invokeMethod(c.method, c.arguments); },
         .child = ui::Text("Ask")}));
    page.sent.clear();
    page.click(ui::ValueKey("ask"));
    ASSERT_TRUE(answer);
    EXPECT_THROW(base::runUntil(*answer), std::runtime_error);
    EXPECT_TRUE(lastAsk(page).is_null()) << "the browser was not asked";
  }
}

TEST_F(PageAsksTest, ThePositionIsTheBrowsersAndARefusalOrTimeOutIsNoPosition) {
  base::FakeClock clock;
  ui::html::TestPage page(buttons());
  page.click(ui::ValueKey("locate"));
  base::Json ask = lastAsk(page);
  ASSERT_TRUE(ask.is_object());
  EXPECT_EQ(ask["what"], "position");
  EXPECT_EQ(ask["limit"], 20000);
  page.send({{"t", "answer"}, {"id", ask["id"]}, {"lat", 33.1}, {"lng", -111.9}, {"acc", 150.4}});
  ASSERT_TRUE(located && located->isReady());
  ASSERT_TRUE(located->get().has_value());
  EXPECT_DOUBLE_EQ(located->get()->lat, 33.1);
  EXPECT_DOUBLE_EQ(located->get()->lng, -111.9);
  EXPECT_DOUBLE_EQ(located->get()->accuracyM.value_or(0), 150.4);

  // The person said no.
  page.click(ui::ValueKey("locate"));
  page.send({{"t", "answer"}, {"id", lastAsk(page)["id"]}});
  ASSERT_TRUE(located->isReady());
  EXPECT_FALSE(located->get().has_value());

  // The browser never answers.
  page.click(ui::ValueKey("locate"));
  clock.advance(std::chrono::seconds(20));
  page.settle();
  ASSERT_TRUE(located->isReady());
  EXPECT_FALSE(located->get().has_value());

  // No page at work: no browser to ask.
  EXPECT_FALSE(base::runUntil(app::DevicePosition::current()).has_value());
}

}  // namespace
}  // namespace web
