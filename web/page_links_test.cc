// The app's URL launcher inside the page server: a page that opens an address sends its own
// browser there; an address opened with no page at work, or one that is not a web page, is
// refused, and nothing on the server opens it.
#include "web/page_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "base/future.h"
#include "base/run_loop.h"

#include "engine/render_html/test_page.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "plugins/url_launcher/url_launcher.h"

namespace web {
namespace {

using base::Json;

// A button that opens url; its launch is kept in *launched.
ui::Widget opener(std::string url, std::optional<base::Future<void>>* launched) {
  return ui::ElevatedButton({.key = ui::ValueKey("open"),
                             .onPressed = [url, launched] { *launched = plugins::launchUrl(url); },
                             .child = ui::Text("Open")});
}

bool refused(const std::optional<base::Future<void>>& launched) {
  if (!launched) return false;
  try {
    base::runUntil(*launched);
    return false;
  } catch (const std::runtime_error&) {
    return true;
  }
}

TEST(PageLinksTest, AnAddressGoesToThePageThatOpenedIt) {
  const auto channels = installPageChannels();
  std::optional<base::Future<void>> launched;
  ui::html::TestPage paying(opener("https://pay.example/checkout/1", &launched));
  ui::html::TestPage other(opener("https://pay.example/other", &launched));
  paying.sent.clear();
  other.sent.clear();
  paying.click(ui::ValueKey("open"));
  ASSERT_FALSE(paying.sent.empty());
  EXPECT_EQ(paying.sent.back(), (Json{{"t", "open"}, {"u", "https://pay.example/checkout/1"}}));
  EXPECT_TRUE(other.sent.empty());
  ASSERT_TRUE(launched);
  EXPECT_FALSE(refused(launched));

  launched.reset();
  ui::html::TestPage script(opener("javascript:alert(1)", &launched));
  script.sent.clear();
  script.click(ui::ValueKey("open"));
  EXPECT_TRUE(script.sent.empty());
  EXPECT_TRUE(refused(launched)) << "a script address is refused";

  // With no page at work there is no browser to send it to.
  auto nowhere = plugins::launchUrl("https://pay.example/3");
  EXPECT_THROW(base::runUntil(nowhere), std::runtime_error);
}

}  // namespace
}  // namespace web
