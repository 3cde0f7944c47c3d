// The public pages in a real browser: Debian's Chromium, headless, against the local backend and
// the oskendel_web that scripts/test starts ($BALTRUNE_WEB_ORIGIN), each at a phone width and a
// desktop width. The shop's data is made here as its owner; the browser is the customer, with
// the link only. Screenshots of each page go to $BALTRUNE_SHOTS_DIR when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/services/booking/booking_availability_service.h"
#include "app/services/portal/client_portal_service.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/async.h"
#include "base/run_loop.h"
#include "base/time.h"
#include "platform/http/http_client.h"
#include "platform/images/testing/test_pictures.h"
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
// The names end up in screenshot files and in test data such as "Q-phone", so they must differ
// from each other. TheCheckoutReturnsToThePortal also pairs its steps with these entries by index.
constexpr Width kWidths[] = {{"phone", 390, 844}, {"desktop", 1280, 900}};

// One browser for the whole program, its page reused by every test; closed when they are done.
std::unique_ptr<WebDriver>& driver() {
  static std::unique_ptr<WebDriver> d;
  return d;
}
// Starts the browser at first use, so a run whose tests are all skipped never launches one.
WebDriver& browser() {
  if (!driver()) driver() = std::make_unique<WebDriver>();
  return *driver();
}
// Closes the browser while the test program is still in order, rather than leaving it to the
// destruction of statics after main.
class CloseBrowser : public ::testing::Environment {
 public:
  void TearDown() override { driver().reset(); }
};
// Registered while globals are initialised, before the tests run. GoogleTest owns the environment
// and deletes it; the pointer is there to give the call a place at namespace scope.
const auto* const kCloseBrowser = ::testing::AddGlobalTestEnvironment(new CloseBrowser);

// The element whose own text is `shown` (trimmed), for a click or a look.
constexpr const char* kByText = R"(
  const want = arguments[0];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.data.trim() === want) return n.parentElement;
  }
  return null;)";
// The element whose own text starts with `shown`.
constexpr const char* kByTextStart = R"(
  const want = arguments[0];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.data.trim().startsWith(want)) return n.parentElement;
  }
  return null;)";
// The text input of the field labelled `label`.
constexpr const char* kField = R"(
  for (const l of document.querySelectorAll('label.fld')) {
    const t = l.querySelector('.lbl');
    if (t && t.textContent.trim() === arguments[0]) return l.querySelector('[data-c=text]');
  }
  return null;)";

// The tests follow one pattern: sql, value and the services prepare or read the shop's data, while
// open, see and the tap helpers act in the browser. Text on the page is waited for, since the tree
// runs on the server and changes reach the browser some time after a tap.
class PublicPagesBrowserTest : public app::testing::OwnerBackendTest {
 protected:
  PublicPagesBrowserTest()
      : OwnerBackendTest({.tag = "web-pages", .organization = "Harbor Works", .client = "Robin"}) {}

  void SetUp() override {
    // The booking page's times are the shop's, in UTC; the offered slots are read as local times.
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ here.
    tzset();
    const char* origin = std::getenv("BALTRUNE_WEB_ORIGIN");
    // Skips before the base class prepares its shop, so a run without the page server needs no
    // backend for these tests. The skip returns from SetUp, and the test's body is then not run.
    if (!origin || !*origin) GTEST_SKIP() << "BALTRUNE_WEB_ORIGIN is not set (no oskendel_web)";
    origin_ = origin;
    OwnerBackendTest::SetUp();
  }

  // SQL parameters are passed as text here and cast in the statement, as in $1::bigint.
  std::string client() const { return std::to_string(client_); }
  std::string portalToken() {
    return wait(app::ClientPortalService::instance().createOrRefreshPortalLink(client_));
  }
  // The assignments are pasted into the statement as SQL, so text values bring their own quotes
  // and several columns are separated by commas. The organization's id is bound as a parameter.
  void organization(const std::string& assignments) {
    sql("update public.organizations set " + assignments + " where id = $1::uuid", {org_});
  }

  // Opens the page at this width and waits for text on it.
  void open(const Width& w, const std::string& path, const std::string& shown) {
    WebDriver& b = browser();
    // Resized before the load, so that the page is first laid out at the width under test.
    b.resize(w.width, w.height);
    b.go(origin_ + path);
    see(shown);
  }
  // Waits for the element whose own text is `shown`; its reference.
  Json see(const std::string& shown) {
    // The text must match a whole text node once trimmed: "Pay" does not find "Pay $45.00".
    return browser().waitFor(kByText, "\"" + shown + "\"", Json::array({shown}));
  }
  // Looks once without waiting, so it belongs after an open or see that has already waited for the
  // same content.
  bool shows(const std::string& shown) {
    return !browser().run(kByText, Json::array({shown})).is_null();
  }
  void tapText(const std::string& shown) {
    browser().clickFound(kByText, "\"" + shown + "\"", Json::array({shown}));
  }
  // For text whose end the test can't know beforehand, such as the date after "Signed by Robin
  // Reed on ".
  Json seeStart(const std::string& shown) {
    return browser().waitFor(kByTextStart, "\"" + shown + "…\"", Json::array({shown}));
  }
  void tapStart(const std::string& shown) {
    browser().clickFound(kByTextStart, "\"" + shown + "…\"", Json::array({shown}));
  }
  void typeInto(const std::string& label, const std::string& text) {
    // The click puts the focus in the field, and the keys then go to whatever has the focus. The
    // label must match in full, including the " *" of a required field. Text already in the field
    // is not cleared.
    browser().clickFound(kField, "the field " + label, Json::array({label}));
    browser().typeKeys(text);
  }
  // Builds names such as "portal-checkout-phone.png", so the widths don't overwrite each other's
  // pictures.
  void shot(const std::string& name, const Width& w) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    if (!dir || !*dir) return;
    browser().screenshot(std::string(dir) + "/" + name + "-" + w.name + ".png");
  }
  // Waits on the backend for a condition a page's action should make true.
  void eventually(const std::function<bool()>& done, const std::string& what) {
    // The condition is called again on every round, so it must bear repeating. A timeout takes a
    // screenshot and records a failure, but FAIL returns from this helper alone: the calling test
    // goes on to its next line.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) {
        const std::string picture = ::testing::TempDir() + "/web-pages-failure.png";
        browser().screenshot(picture);
        FAIL() << "never: " << what << " (the page as it was: " << picture << ")";
      }
      // Waits by running the loop instead of sleeping, so pending work of this process goes on
      // between two looks.
      base::runUntil(base::delay(std::chrono::milliseconds(50)));
    }
  }

  std::string origin_;
  http::HttpClient http_;
};

TEST_F(PublicPagesBrowserTest, RefusedLinksShowTheirPagesAndOtherAddressesAreNotFound) {
  // A real token that ran out a minute ago, to be told apart from one that never existed. Part of
  // it also serves below as a varying end for the slug of a shop that does not exist.
  const std::string expired = value(
      "insert into public.client_portal_tokens (organization_id, client_id, expires_at) values "
      "($1::uuid, $2::bigint, now() - interval '1 minute') returning access_token",
      {org_, client()});
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/portal/" + std::string(38, 'f'), "This portal link is invalid or has expired."},
      {"/portal/" + expired, "This portal link is invalid or has expired."},
      {"/machine/nope", "This status link is invalid or has expired."},
      {"/book/no-such-shop-" + expired.substr(0, 8), "Booking page not found."},
  };
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    // The unknown and the expired portal token must show the same sentence, so the page doesn't
    // tell which of the two it was.
    for (const Case& c : cases) open(w, c.path, c.shown);
    shot("portal-refused", w);
  }
  // Several of these come close to a public address: "/machines/1" differs from "/machine/:" by
  // one letter, and "/quote-requests" begins like "/quote/:". They pass only if whole segments are
  // compared. Plain HTTP requests are used because the status is part of what is checked.
  for (const char* path : {"/jobs", "/admin", "/", "/LoginPage", "/quote-requests", "/machines/1",
                           "/s/northline", "/s/northline/p/showroom-press", "/s/northline/cart",
                           "/embed/show/northline", "/embed/show/northline/showroom-press"}) {
    http::Response r = base::runUntil(http_.get(origin_ + path));
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_NE(r.text().find("Page not found"), std::string::npos) << path;
  }
}

TEST_F(PublicPagesBrowserTest, TheMachineStatusPageShowsItsStatus) {
  const std::string machine = value(
      "insert into public.machines (organization_id, display_name, chassis_vin, machine_serial, "
      "customer_name, status) values ($1::uuid, 'Dump body 7', '1ftx9', 'SN-4', 'Ann Lee', "
      "'in_build') returning id",
      {org_});
  // Marked visible to the customer, which is what lets the test expect its title on the public
  // page.
  sql("insert into public.machine_process_updates (organization_id, machine_id, lifecycle_stage, "
      "process_type, title, notes, visible_to_customer, created_at) values ($1::uuid, $2, "
      "'build', 'welding', 'Frame welded', 'Main rails and crossmembers.', true, now())",
      {org_, machine});
  const std::string token = value(
      "insert into public.machine_portal_tokens (organization_id, machine_id, expires_at) "
      "values ($1::uuid, $2, now() + interval '1 day') returning access_token",
      {org_, machine});
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    open(w, "/machine/" + token, "Dump body 7");
    // The stored values are shown in another form: the VIN '1ftx9' in capitals and the status
    // 'in_build' as "In build".
    EXPECT_TRUE(shows("VIN 1FTX9 \u00b7 S/N SN-4 \u00b7 Ann Lee \u00b7 In build"));
    EXPECT_TRUE(shows("Frame welded"));
    shot("machine-status", w);
  }
}

TEST_F(PublicPagesBrowserTest, AQuoteAcceptedWithADrawnSignatureIsRecorded) {
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    // Each width signs a quote of its own, because the first pass leaves its quote accepted. The
    // number also tells the two apart in the portal's list.
    const std::string number = std::string("Q-") + w.name;
    const std::string estimate = value(
        "insert into public.estimates (organization_id, client_id, estimate_number, amount, "
        "status, valid_until) values ($1::uuid, $2::bigint, $3, 370, 'sent', current_date + 10) "
        "returning id::text",
        {org_, client(), number});
    // One item of 1 × 370, which agrees with the estimate's amount of 370.
    sql("insert into public.estimate_items (organization_id, estimate_id, description, quantity, "
        "unit_price, is_optional, is_selected, sort_order) values ($1::uuid, $2::bigint, "
        "'Service', 1, 370, false, true, 0)",
        {org_, estimate});
    open(w, "/portal/" + portalToken(), "Your Invoices");
    tapText("Quotes");
    tapText(number);
    tapText("Sign & Accept Quote");
    see("I agree to the terms of this quote");
    // The stroke swings up and down across 160 pixels in width and 35 in height, so the signature
    // has an extent both ways for the later check of its frame.
    browser().drag(browser().element("dialog [data-p]"),
                   {{-80, 10}, {-40, -20}, {0, 15}, {40, -15}, {80, 5}});
    typeInto("Full name", "Robin Reed");
    browser().click(browser().element("dialog input[type=checkbox]"));
    shot("portal-signature", w);
    // The button is enabled by an update from the server once the drawing, the name and the
    // checkbox have arrived there. A click before that would land on a disabled button.
    browser().waitFor("return !document.querySelector('dialog button.btn:last-of-type').disabled "
                      "&& [...document.querySelectorAll('dialog button')].find("
                      "b => b.textContent.trim() === 'Sign & Accept' && !b.disabled);",
                      "the submit button enabled");
    // Compares the whole label, since "Sign & Accept Quote", the button that opened the dialog,
    // begins with the same words.
    browser().click(browser().run("return [...document.querySelectorAll('dialog button')].find("
                                  "b => b.textContent.trim() === 'Sign & Accept');"));
    see("Quote accepted. Thank you! Your contractor has been notified.");
    // The message on the page is no proof of what was stored, so the row itself is read back.
    const Json row = sql("select status, signature_name, signature_data from public.estimates "
                         "where id = $1::bigint",
                         {estimate})[0];
    EXPECT_EQ(row["status"], "accepted");
    EXPECT_EQ(row["signature_name"], "Robin Reed");
    // On failure the first 80 characters are printed, as a whole picture in a data URL would flood
    // the log.
    EXPECT_TRUE(row["signature_data"].is_string() &&
                row["signature_data"].get<std::string>().starts_with("data:image/png"))
        << row["signature_data"].dump().substr(0, 80);

    // The signed quote shows the whole signature inside its frame.
    tapText(number);
    seeStart("Signed by Robin Reed on ");
    // Takes the last PNG on the page and waits until it has been decoded, because an image still
    // loading has no natural height and its box means nothing. The frame is the picture's
    // grandparent element. One pixel of slack on each side allows for rounding.
    const Json fit = browser().waitFor(
        "const imgs = [...document.querySelectorAll('img[src^=\"data:image/png\"]')];"
        "const img = imgs[imgs.length - 1];"
        "if (!img || !img.complete || !img.naturalHeight) return null;"
        "const a = img.getBoundingClientRect(), f = img.parentElement.parentElement.getBoundingClientRect();"
        "return {inside: a.top >= f.top - 1 && a.bottom <= f.bottom + 1 && a.left >= f.left - 1 &&"
        " a.right <= f.right + 1, image: [a.width, a.height], frame: [f.width, f.height]};",
        "the signature picture");
    shot("portal-signed-quote", w);
    EXPECT_TRUE(fit["inside"].get<bool>()) << fit.dump();
  }
}

// Keeps one invoice and one portal token for the whole test, so that successive calls of pay press
// the button of the same invoice. Each test has a fixture object of its own and therefore starts
// with a new invoice.
class CheckoutBrowserTest : public PublicPagesBrowserTest {
 protected:
  // Opens the portal, presses Pay on its invoice and waits for the payment function's call;
  // the checkout address the function answered with.
  std::string pay(const Width& w) {
    if (token_.empty()) {
      sql("insert into public.invoices (organization_id, client_id, invoice_number, amount, "
          "status) values ($1::uuid, $2::bigint, 'INV-8001', 45, 'sent')",
          {org_, client()});
      token_ = portalToken();
    }
    // Read before the tap. The function's call shows itself as a change in this list, so reading
    // it afterwards could miss the call and wait in vain.
    const std::string before = checkouts();
    open(w, "/portal/" + token_, "INV-8001");
    shot("portal-checkout", w);
    tapText("Pay $45.00");
    eventually([&] { return checkouts() != before; }, "the checkout function's call");
    const std::string urls = checkouts();
    // Takes the newest address, the one after the last comma: "a,b" gives "b". With a single
    // address there is no comma, rfind returns npos, and npos + 1 wraps round to 0, which gives
    // the whole string.
    return urls.substr(urls.rfind(',') + 1);
  }
  // The addresses in the order of the calls, joined by commas. Without a call the result is an
  // empty string instead of null, so pay can compare before and after in any case.
  std::string checkouts() {
    return value("select coalesce(string_agg(body ->> 'url', ',' order by id), '') from "
                 "public.function_outbox where function_name = 'stripe-portal-checkout' and "
                 "body ->> 'client_id' = $1",
                 {client()});
  }
  std::string token_;
};

TEST_F(CheckoutBrowserTest, ThePayButtonReachesThePaymentFunction) {
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    EXPECT_NE(pay(w).find("/functions/v1/checkout-page?session=cs_"), std::string::npos)
        << "the local backend's own checkout page";
    // The customer comes back to the page server the portal was opened from.
    const Json body = Json::parse(value("select body::text from public.function_outbox where "
                                        "function_name = 'stripe-portal-checkout' and body ->> "
                                        "'client_id' = $1 order by id desc limit 1",
                                        {client()}));
    // The return addresses must start with the page server's own origin, which main puts into
    // BALTRUNE_WEB_ORIGIN, and must carry the same token, or the customer would not come back to
    // this portal.
    EXPECT_EQ(body.value("success_url", ""), origin_ + "/portal/" + token_ + "?paid=1");
    EXPECT_EQ(body.value("cancel_url", ""), origin_ + "/portal/" + token_ + "?cancelled=1");
  }
}

// The portal's service opens the checkout after its own await: the page it began in must still
// be the one the address goes to. There the local backend's checkout takes the customer back to
// the portal: Cancel at the first width with nothing taken, Pay at the second.
TEST_F(CheckoutBrowserTest, TheCheckoutReturnsToThePortal) {
  // The amounts are totals after each step: 0 after Cancel, 45 after Pay. Cancel has to come
  // first, because paying settles the invoice and both steps press its Pay button.
  struct Step {
    const char* press;
    const char* query;
    const char* message;
    const char* paid;
  } steps[] = {
      {"Cancel", "?cancelled=1", "Checkout canceled. No payment was taken.", "0"},
      {"Pay", "?paid=1", "Payment submitted. This page will update when Stripe confirms it.", "45"},
  };
  // Steps and widths are paired by index, so another width needs another step.
  for (size_t i = 0; i < std::size(kWidths); ++i) {
    const Width& w = kWidths[i];
    const Step& step = steps[i];
    SCOPED_TRACE(w.name);
    const std::string url = pay(w);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The address is compared in full, session included, so a checkout opened by an earlier step
    // does not count.
    while (browser().currentUrl() != url && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stops the test here, since the taps that follow would otherwise act on the wrong page.
    ASSERT_EQ(browser().currentUrl(), url);
    see("$45.00");
    shot(std::string("checkout-page-") + step.press, w);
    // This "Pay" is the button of the checkout page; the portal's own button reads "Pay $45.00".
    tapText(step.press);
    see(step.message);
    // The query is checked as well as the message, as it is what tells the portal how the checkout
    // ended.
    EXPECT_EQ(browser().currentUrl(), origin_ + "/portal/" + token_ + step.query);
    shot(std::string("portal-after-") + step.press, w);
    EXPECT_EQ(value("select coalesce(sum(p.amount), 0)::text from public.payments p join "
                    "public.invoices i on i.id = p.invoice_id where i.client_id = $1::bigint",
                    {client()}),
              step.paid);
  }
  EXPECT_EQ(value("select status from public.invoices where client_id = $1::bigint", {client()}),
            "paid");
}

TEST_F(PublicPagesBrowserTest, IntakeIsSubmitted) {
  // The form is cut down to one required field. The label is stored as "First Name", but the page
  // adds " *" to a required field, which is why the field is looked up as "First Name *".
  organization(
      "portal_intake_enabled = true, portal_intake_headline = 'About you', portal_intake_fields = "
      "'[{\"key\":\"first_name\",\"label\":\"First Name\",\"type\":\"text\",\"enabled\":true,"
      "\"required\":true}]'");
  const std::string token = portalToken();
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    const std::string name = std::string("Robin ") + w.name;
    open(w, "/portal/" + token, "Your Invoices");
    tapText("Your Info");
    see("About you");
    // The field holds the name the client has; what is typed replaces it.
    browser().clickFound(kField, "the field First Name *", Json::array({"First Name *"}));
    // The finder is wrapped in a function because it returns by itself. The text is selected once
    // the field really has the focus; otherwise the keys would add to the old name instead of
    // replacing it.
    browser().waitFor(std::string("const f = (function () {") + kField + "}).apply(null, arguments);"
                      "if (!f || document.activeElement !== f) return null; f.select(); return true;",
                      "the field's text selected", Json::array({"First Name *"}));
    browser().typeKeys(name);
    shot("portal-intake", w);
    tapText("Save my information");
    see("Your information was saved.");
    // Read from the client's row, and waited for, so the test doesn't depend on the message and
    // the stored name appearing in a set order.
    eventually([&] {
      return value("select first_name from public.clients where id = $1::bigint", {client()}) ==
             name;
    }, "the first name saved");
  }
}

TEST_F(PublicPagesBrowserTest, TheRoadsideTabSendsADescribedRequestWithOnePhotoAtPhoneWidth) {
  organization("portal_roadside_enabled = true");
  const std::string token = portalToken();
  // The process id keeps two runs on one machine from sharing the file.
  const std::string photo = ::testing::TempDir() + "/web-pages-flat-tire-" +
                            std::to_string(getpid()) + ".jpg";
  {
    // Held in a block of its own, so the stream is closed and the picture is whole on disk before
    // the browser reads it.
    std::ofstream out(photo, std::ios::binary);
    out << images::testing::encodedPicture(320, 240, "jpeg");
  }
  const Width& phone = kWidths[0];
  // The position must be in place before "Share my location" asks the browser for it. The same
  // numbers are expected in the stored request below.
  browser().setPosition(origin_, 33.44838, -112.07404, 20);
  open(phone, "/portal/" + token, "Your Invoices");
  tapText("Roadside");
  see("Need help on the road?");
  tapText("Share my location");
  see("Location shared");
  typeInto("Anything that helps us spot you (exit, landmark, lane)", "Exit 12, by the blue sign");
  // A tap beside the waiting file input lets it go; the next one takes the photo.
  tapText("Take a photo");
  browser().element("input[type=file][data-ask]");
  shot("portal-roadside-file-input", phone);
  tapText("Need help on the road?");
  // Waits until the first input is gone. Otherwise the lookup after the second tap could find the
  // old one and give the photo to a request that was already cancelled.
  browser().waitFor("return document.querySelector('input[type=file]') === null;",
                    "the file input gone");
  tapText("Take a photo");
  // The server accepts the file for its content: the bytes are a real JPEG, and the thumbnail then
  // appears as a JPEG data URL.
  browser().chooseFile(browser().element("input[type=file][data-ask]"), photo);
  browser().waitFor("return document.querySelector('img[src^=\"data:image/jpeg\"]') !== null;",
                    "the photo's thumbnail");
  shot("portal-roadside", phone);
  tapText("Request roadside help");
  see("Help is requested. We have your location.");
  shot("portal-roadside-sent", phone);
  Json call;
  eventually([&] {
    const Json rows = sql("select location_note, latitude, longitude, customer_photo_urls, status "
                          "from public.roadside_calls where organization_id = $1::uuid and "
                          "client_id = $2::bigint",
                          {org_, client()});
    // The request can be stored before its photo is attached, so a row alone is not enough. The
    // result is kept once there is exactly one row and its photo list names the storage folder.
    if (rows.size() == 1 && rows[0]["customer_photo_urls"].dump().find("roadside-photos") !=
                                std::string::npos)
      call = rows[0];
    return !call.is_null();
  }, "the request with its photo");
  EXPECT_EQ(call["location_note"], "Exit 12, by the blue sign");
  EXPECT_EQ(call["status"], "new");
  // The coordinates may arrive as JSON numbers or as text, so both forms are read.
  auto degrees = [](const Json& v) {
    return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
  };
  // A millionth of a degree of latitude is about 11 centimetres, so the position must come through
  // without being rounded to a coarser one.
  EXPECT_NEAR(degrees(call["latitude"]), 33.44838, 1e-6);
  EXPECT_NEAR(degrees(call["longitude"]), -112.07404, 1e-6);
  const Json photos = call["customer_photo_urls"].is_string()
                          ? Json::parse(call["customer_photo_urls"].get<std::string>())
                          : call["customer_photo_urls"];
  // Exactly one photo: the file input that was let go must not have added an entry.
  ASSERT_EQ(photos.size(), 1u) << photos.dump();
  std::filesystem::remove(photo);
}

TEST_F(PublicPagesBrowserTest, TheQuoteFormCreatesARequestTheLeadBoardShows) {
  // Ten random characters, so that a repeated run on the same backend doesn't meet a shop that
  // already has this slug.
  const std::string slug = "shop-" + value("select substr(md5(random()::text), 1, 10)");
  organization("quote_portal_slug = '" + slug + "', quote_portal_enabled = true, "
               "quote_portal_mode = 'customer', quote_portal_headline = 'Custom machines'");
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    // Named after the width, so the second pass can't succeed on the request left by the first.
    const std::string requester = std::string("Ann ") + w.name;
    open(w, "/quote/" + slug, "Submit quote request");
    typeInto("Your name *", requester);
    typeInto("Email", "ann@example.com");
    typeInto("Project description *", "A stainless washdown frame");
    shot("quote-form", w);
    tapText("Submit quote request");
    see("Thank you!");
    // Read through the service the shop's own side uses, which shows that the request is listed
    // there and not merely stored.
    const auto requests = wait(app::QuotePortalService::instance().listQuoteRequests());
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& r) {
      return r.template getField<std::string>("requester_name").value_or("") == requester;
    })) << "the lead board lists " << requests.size() << " requests";
  }
}

TEST_F(PublicPagesBrowserTest, ABookingTakesASlotTheScheduleShows) {
  const std::string slug = "shop-" + value("select substr(md5(random()::text), 1, 10)");
  // No lead time and a horizon of 14 days, together with opening hours on all seven weekdays,
  // leave times to offer whatever day or hour the test runs. One-hour visits from 08:00 to 17:00
  // make nine a day.
  organization("slug = '" + slug + "', booking_timezone = 'UTC', portal_booking_enabled = true, "
               "booking_slot_minutes = 60, booking_default_duration_minutes = 60, "
               "booking_lead_hours = 0, booking_horizon_days = 14");
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) select $1::uuid, d, '08:00', '17:00' from generate_series(0, 6) d",
      {org_});
  // Counts requests that hold a time. One sent without a slot would leave the count as it was and
  // fail the wait below.
  auto booked = [&] {
    return std::stoi(value("select count(*)::text from public.portal_appointment_requests where "
                           "organization_id = $1::uuid and slot_start is not null",
                           {org_}));
  };
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    const int before = booked();
    open(w, "/book/" + slug, "Your contact information");
    // The times come after the page: the first one offered, once they are there.
    constexpr const char* kFirstTime = R"(
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode())
        if (/^\d{1,2}:\d{2}\s?[AP]M$/.test(n.data.trim())) return n.parentElement;
      return null;)";
    // This waits for the times alone; the one to book is picked after the fields are filled, with
    // the same finder.
    browser().waitFor(kFirstTime, "a time to book");
    // The days keep their width and scroll along their strip; the form is no wider than the page.
    EXPECT_TRUE(browser().run(R"(
      const strip = document.querySelector('[data-sx]');
      const form = strip.closest('[data-sy]');
      const lines = [...strip.querySelectorAll('.txt')].map(t => {
        const r = document.createRange();
        r.selectNodeContents(t);
        return r.getClientRects().length;
      });
      return lines.length > 0 && lines.every(n => n === 1) && strip.scrollWidth > strip.clientWidth &&
             form.scrollWidth <= form.clientWidth + 1;)").get<bool>());
    typeInto("What service do you need?", "A visit");
    typeInto("Full name *", std::string("Bo ") + w.name);
    typeInto("Phone number *", "555-0100");
    typeInto("Service address *", "1 Main St");
    // Looked up anew instead of reusing the element found earlier, as the typing in between may
    // have changed the page. At the second width the first time offered is a later one, the
    // earlier being taken.
    browser().clickFound(kFirstTime, "a time to book");
    constexpr const char* kBookButton = R"(
      return [...document.querySelectorAll('button')].find(
          b => b.textContent.trim().startsWith('Book ')) || null;)";
    // Matched by its beginning, because the label goes on after "Book ". The space keeps out a
    // button whose label merely starts with those letters.
    browser().waitFor(kBookButton, "the Book button");
    shot("booking", w);
    browser().clickFound(kBookButton, "the Book button");
    eventually([&] { return booked() == before + 1; }, "the booked time");
  }
  // The times taken are gone from what the schedule offers.
  const base::DateTime now = base::DateTime::nowUtc();
  // Starts at midnight today and spans the same 14 days as the booking horizon, so both booked
  // times fall inside the range that is searched.
  const auto slots = wait(app::BookingAvailabilityService::instance().previewSlots(
      base::DateTime::utc(now.year(), now.month(), now.day()),
      base::DateTime::utc(now.year(), now.month(), now.day() + 14)));
  // An empty list would let the none_of checks below pass without proving a thing.
  ASSERT_FALSE(slots.empty());
  // Written out in UTC with a closing "Z", so that parsing gives the same instant whatever the
  // session's time zone is.
  const auto taken = sql("select to_char(slot_start at time zone 'UTC', "
                         "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') as start from "
                         "public.portal_appointment_requests where organization_id = $1::uuid",
                         {org_});
  // One booking for each entry of kWidths; the number has to follow that list.
  ASSERT_EQ(taken.size(), 2u);
  for (const auto& t : taken) {
    const auto start = base::DateTime::parse(t["start"].get<std::string>());
    EXPECT_TRUE(std::none_of(slots.begin(), slots.end(), [&](const auto& s) {
      // Compares instants in microseconds, which leaves out how either side writes its time or
      // zone.
      return s.start.microsecondsSinceEpoch() == start.microsecondsSinceEpoch();
    })) << t["start"];
  }
}

TEST_F(PublicPagesBrowserTest, APortalLinkOpensTheClientsInvoicesWithTheirNameAsText) {
  // If this name were inserted as HTML, the picture would fail to load and its handler would set
  // window.hacked. As a bound parameter it is stored exactly as written.
  sql("update public.clients set last_name = $2 where id = $1::bigint",
      {client(), "<img src=x onerror=\"window.hacked=1\">"});
  sql("insert into public.invoices (organization_id, client_id, invoice_number, amount, status) "
      "values ($1::uuid, $2::bigint, 'INV-7001', 120, 'sent')",
      {org_, client()});
  const std::string token = portalToken();
  for (const Width& w : kWidths) {
    SCOPED_TRACE(w.name);
    open(w, "/portal/" + token, "INV-7001");
    // The search looks at text nodes, so finding the whole tag there shows that it was put on the
    // page as text.
    EXPECT_TRUE(shows("Welcome, Robin <img src=x onerror=\"window.hacked=1\">"));
    EXPECT_TRUE(browser().run("return window.hacked === undefined;").get<bool>());
    shot("portal-invoices", w);
    // The browser's dark setting reaches the page's theme.
    browser().setDark(true);
    // Adds up red, green and blue, at most 765: white fails and a near-black such as 18, 18, 18
    // passes with 54. It is waited for because the setting goes to the server and the new colours
    // come back from there.
    browser().waitFor(
        "const c = getComputedStyle(document.querySelector('.scaf')).backgroundColor"
        ".match(/\\d+/g).map(Number); return c[0] + c[1] + c[2] < 200;",
        "the dark theme");
    shot("portal-invoices-dark", w);
    // The browser is shared, so dark mode left on would carry over to the next width and to later
    // tests.
    browser().setDark(false);
  }
}

// Last: the loads it starts keep the backend busy for a while after.
TEST_F(PublicPagesBrowserTest, AFloodOfPageLoadsGetsTheBusyPageAndTheServerStaysUp) {
  // The requests are all started before the first is awaited, so that they overlap and press on
  // the server together.
  std::vector<base::Future<http::Response>> loads;
  const std::string token = portalToken();
  // Each answer waits for its page's data, and 500 pages' data share one backend and one loop
  // (slow in a sanitizer build on a busy machine): the limit is the server staying up, not speed.
  for (int i = 0; i < 500; ++i)
    loads.push_back(http_.get(origin_ + "/portal/" + token, {}, std::chrono::seconds(90)));
  int answered = 0;
  for (auto& f : loads) {
    // Awaited in the order they were sent; the others go on while the loop runs for this one.
    http::Response r = base::runUntil(f);
    // A full page carries the address of its live connection, while a 503 must carry the busy
    // page's text. A bare status would not show that the right body came with it.
    if (r.status == 200) EXPECT_NE(r.text().find("data-ws=\"/_/ws/"), std::string::npos);
    if (r.status == 503) EXPECT_NE(r.text().find("Please try again later"), std::string::npos);
    answered += r.status == 200 || r.status == 503;
  }
  // The busy page counts as an answer, so the split between 200 and 503 is left open. One reply
  // with another status gives 499 and fails.
  EXPECT_EQ(answered, 500);
  // Still up and answering: its own files and a new page.
  EXPECT_EQ(base::runUntil(http_.get(origin_ + "/_/client.js")).status, 200);
  // Either status will do, as sessions from the flood may still fill the server's limit at this
  // point.
  http::Response again = base::runUntil(http_.get(origin_ + "/portal/" + token));
  EXPECT_TRUE(again.status == 200 || again.status == 503) << again.status;
}

}  // namespace
}  // namespace web
