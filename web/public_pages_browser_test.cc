// The public pages in a real browser: Debian's Chromium, headless, against the local backend and
// the oskendel_web that scripts/test starts ($BALTRUNE_WEB_ORIGIN), each at a phone width and a
// desktop width. The shop's data is made here as its owner; the browser is the customer, with
// the link only. Screenshots of each page go to $BALTRUNE_SHOTS_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/services/portal/client_portal_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/run_loop.h"
#include "platform/http/http_client.h"
#include "web/testing/web_driver.h"

namespace web {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::WebDriver;

struct Width {
  const char* name;
  int width;
  int height;
};
constexpr Width kWidths[] = {{"phone", 390, 844}, {"desktop", 1280, 900}};

// One browser for the whole program, its page reused by every test; closed when they are done.
std::unique_ptr<WebDriver>& driver() {
  static std::unique_ptr<WebDriver> d;
  return d;
}
WebDriver& browser() {
  if (!driver()) driver() = std::make_unique<WebDriver>();
  return *driver();
}
class CloseBrowser : public ::testing::Environment {
 public:
  void TearDown() override { driver().reset(); }
};
const auto* const kCloseBrowser = ::testing::AddGlobalTestEnvironment(new CloseBrowser);

// The element whose own text is `shown` (trimmed), for a click or a look.
constexpr const char* kByText = R"(
  const want = arguments[0];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.data.trim() === want) return n.parentElement;
  }
  return null;)";
// The element of a widget key.
std::string byKey(const std::string& key) { return "[data-key=\"" + key + "\"]"; }

class PublicPagesBrowserTest : public app::testing::OwnerBackendTest {
 protected:
  PublicPagesBrowserTest()
      : OwnerBackendTest({.tag = "web-pages", .organization = "Harbor Works", .client = "Robin"}) {}

  void SetUp() override {
    const char* origin = std::getenv("BALTRUNE_WEB_ORIGIN");
    if (!origin || !*origin) GTEST_SKIP() << "BALTRUNE_WEB_ORIGIN is not set (no oskendel_web)";
    origin_ = origin;
    OwnerBackendTest::SetUp();
  }

  std::string client() const { return std::to_string(client_); }
  std::string portalToken() {
    return wait(app::ClientPortalService::instance().createOrRefreshPortalLink(client_));
  }
  void organization(const std::string& assignments) {
    sql("update public.organizations set " + assignments + " where id = $1::uuid", {org_});
  }

  // Opens the page at this width and waits for text on it.
  void open(const Width& w, const std::string& path, const std::string& shown) {
    WebDriver& b = browser();
    b.resize(w.width, w.height);
    b.go(origin_ + path);
    see(shown);
  }
  // Waits for the element whose own text is `shown`; its reference.
  Json see(const std::string& shown) {
    return browser().waitFor(kByText, "\"" + shown + "\"", Json::array({shown}));
  }
  bool shows(const std::string& shown) {
    return !browser().run(kByText, Json::array({shown})).is_null();
  }
  void tapText(const std::string& shown) { browser().click(see(shown)); }
  void tapKey(const std::string& key) { browser().click(browser().element(byKey(key))); }
  void typeInto(const std::string& key, const std::string& text) {
    Json field = browser().element(byKey(key) + " input, " + byKey(key) + " textarea, " +
                                   "input" + byKey(key) + ", textarea" + byKey(key));
    browser().type(field, text);
  }
  void shot(const std::string& name, const Width& w) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    if (!dir || !*dir) return;
    browser().screenshot(std::string(dir) + "/" + name + "-" + w.name + ".png");
  }
  // Waits on the backend for a condition a page's action should make true.
  void eventually(const std::function<bool()>& done, const std::string& what) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "never: " << what;
      base::runUntil(base::delay(std::chrono::milliseconds(50)));
    }
  }

  std::string origin_;
};

TEST_F(PublicPagesBrowserTest, APortalLinkOpensTheClientsInvoicesWithTheirNameAsText) {
  sql("update public.clients set last_name = $2 where id = $1::bigint",
      {client(), "<img src=x onerror=\"window.hacked=1\">"});
  sql("insert into public.invoices (organization_id, client_id, invoice_number, amount, status) "
      "values ($1::uuid, $2::bigint, 'INV-7001', 120, 'sent')",
      {org_, client()});
  const std::string token = portalToken();
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    open(w, "/portal/" + token, "INV-7001");
    EXPECT_TRUE(shows("Welcome, Robin <img src=x onerror=\"window.hacked=1\">"));
    EXPECT_TRUE(browser().run("return window.hacked === undefined;").get<bool>());
    shot("portal-invoices", w);
  }
}

}  // namespace
}  // namespace web
