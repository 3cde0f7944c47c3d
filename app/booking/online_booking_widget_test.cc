// The public booking page headless over stand-ins of the booking procedures: what it offers, a
// slot or a preferred day with the button and footnote that follow, what each submission sends,
// and refusals that keep the form filled.
#include "app/booking/online_booking_widget.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/admin/booking_screen_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using namespace ui;

// Drives the booking page in a headless tester, with its actions replaced by coroutines that note
// their arguments and answer from fixture fields. A test sets the reply fields, calls open(), then
// taps and types by widget key and checks the shown text or what was recorded. Replies are looked
// up when a call arrives, so a field changed halfway through a test takes effect from the next
// call. The lists of submissions and bookings are never cleared, so a test that opens the page
// several times sees them grow.
const DateTime kNine = DateTime::local(2027, 3, 10, 9, 0);
const DateTime kTen = DateTime::local(2027, 3, 10, 10, 0);
const DateTime kPicked = DateTime::local(2027, 4, 2);

// A slot of one hour with one seat: kNine runs from 09:00 to 10:00, where kTen begins.
BookingSlot slotAt(const DateTime& start) {
  return {.start = start, .end = start.add(std::chrono::hours(1)), .seats = 1};
}

class OnlineBookingTest : public ::testing::Test {
 protected:
  // Slots offered per service name, else those under ""; none there: no availability at all.
  std::map<std::string, std::vector<BookingSlot>> slots_ = {{"", {slotAt(kNine), slotAt(kTen)}}};
  // Services come in both shapes the page reads, a plain string and an object with a name, with a
  // blank one between them. A string put in page_ makes the load fail.
  Json page_ = {{"organization_name", "Acme Plumbing"},
                {"booking_services", Json::array({"Oil change", "  ", {{"name", "Tune-up"}}})}};
  // A function rather than a value, so that a test can make the submission throw as well as
  // answer.
  std::function<Json()> submitReply_ = [] { return Json{{"ok", true}, {"request_id", 7}}; };
  BookingResult bookReply_{.ok = true, .confirmed = true};
  std::vector<Json> submitted_;
  std::vector<std::string> booked_;
  // Includes the load made on opening, so a test compares totals or takes the count beforehand.
  int availabilityCalls_ = 0;
  std::vector<std::vector<DateTime>> offered_;  // initial, first and last day of each picker
  // The slug as the page passed it on, which shows whether it was trimmed.
  std::optional<std::string> lastSlug_;

  // The lambdas capture this, so the page built over them must not outlive the fixture.
  OnlineBookingActions actions() {
    return {
        .resolve = [this](std::string slug) -> base::Future<Json> {
          lastSlug_ = slug;
          if (page_.is_string()) throw std::runtime_error(page_.get<std::string>());
          co_return page_;
        },
        .submitRequest = [this](Json params) -> base::Future<Json> {
          // Noted before the reply is made, so a submission whose reply throws is recorded too.
          submitted_.push_back(params);
          co_return submitReply_();
        },
        .availability = [this](std::string, std::optional<std::string> service)
            -> base::Future<std::optional<BookingAvailability>> {
          ++availabilityCalls_;
          // A service without an entry of its own gets the slots under "", so with the default map
          // "Oil change" offers 09:00 and 10:00. With that entry gone as well the answer is
          // nullopt, which is not the same as an availability without slots.
          auto it = slots_.find(service.value_or(""));
          if (it == slots_.end()) it = slots_.find("");
          if (it == slots_.end()) co_return std::nullopt;
          co_return BookingAvailability{.slots = it->second};
        },
        .bookSlot = [this](std::string, DateTime start, std::string name, std::string service,
                           std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>,
                           std::optional<std::string> notes) -> base::Future<BookingResult> {
          // One line per booking, as name|service|HH:mm|notes, with "-" for absent notes. The
          // slug, phone, e-mail and address are not recorded here.
          booked_.push_back(name + "|" + service + "|" + intl::formatDate("HH:mm", start, "en") +
                            "|" + notes.value_or("-"));
          BookingResult r = bookReply_;
          // A successful reply echoes the requested start, so bookReply_ need not know which slot
          // a test taps. A refusal is handed on as it was set.
          if (r.ok) r.slotStart = start;
          co_return r;
        },
        .pickDate = [this](BuildContext&, DateTime initial, DateTime first,
                           DateTime last) -> base::Future<std::optional<DateTime>> {
          offered_.push_back({initial, first, last});
          co_return kPicked;
        },
    };
  }

  // The default slug has spaces around it so that an ordinary opening also exercises the trimming.
  void open(std::string slug = " acme ") {
    t_.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                       .home = make<OnlineBookingWidget>(std::move(slug), actions())}));
    t_.pumpAndSettle();
  }
  void tap(const std::string& key) { ui_.tap(key); }
  void type(const std::string& key, const std::string& text) { ui_.type(key, text); }
  bool shows(const std::string& text) { return ui_.shows(text); }
  // Fills the three fields that say "Required" when left blank. The e-mail stays empty, which the
  // page accepts.
  void fillContact() {
    type("online-booking-name", "Ann Lee");
    type("online-booking-phone", "555-0100");
    type("online-booking-address", "1 Main St");
  }
  // The text depends on whether an open time is chosen, so tests read it as the sign that a slot
  // is still held.
  std::string footnote() {
    return t_.props<RawTextProps>(find::byKey(ValueKey("online-booking-footnote"))).text;
  }
  // kNine gives "booking-slot-2027-03-10T09:00". The T is quoted because a bare letter could be
  // read as part of the date pattern, and the locale is fixed so that the key does not vary with
  // the default one.
  std::string slotKey(const DateTime& t) {
    return "booking-slot-" + intl::formatDate("yyyy-MM-dd'T'HH:mm", t, "en");
  }
  // Lets the message run out. Without this the next snack() would find the old text still up and
  // return it at once.
  void clearSnack() {
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }
  std::string snack() {
    t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "a message");
    return t_.snackBarText();
  }

  // Declared after the fields the actions use, so the tester and its page are destroyed before
  // them. ui_ works on t_ and therefore has to follow it.
  WidgetTester t_{{.size = {900, 2400}}};
  testing::BookingScreenDriver ui_{t_};
};

// Expected while no open time is chosen; the one after it is expected once a slot is.
const char* const kPlainFootnote =
    "We'll confirm your appointment by phone or email within one business day.";
const char* const kHeldFootnote =
    "Your time is held as soon as you book. We'll send a confirmation to the contact details "
    "above.";

TEST_F(OnlineBookingTest, TheOrganizationsServicesAndTimes) {
  open();
  EXPECT_EQ(lastSlug_, "acme");
  EXPECT_TRUE(shows("Book with Acme Plumbing"));
  // A name of spaces only is not offered; "Other / Not listed" always is.
  EXPECT_TRUE(shows("Oil change"));
  EXPECT_TRUE(shows("Tune-up"));
  // Numbers count only the offered names: "Oil change" is 0, the blank entry takes none and
  // "Tune-up" is 1, so there is no 2.
  EXPECT_TRUE(ui_.showsKey("online-booking-service-1"));
  EXPECT_FALSE(ui_.showsKey("online-booking-service-2"));
  EXPECT_TRUE(shows("Other / Not listed"));
  // While there are services to pick from, the free-text field waits for the "Other / Not listed"
  // chip.
  EXPECT_FALSE(ui_.showsKey("online-booking-description"));
  EXPECT_TRUE(ui_.showsKey(slotKey(kNine)));
  EXPECT_TRUE(shows("Prefer a different day? Choose one below and we will call to arrange it."));
  EXPECT_FALSE(shows("Preferred date"));
  EXPECT_TRUE(shows("Request Appointment"));
  EXPECT_EQ(footnote(), kPlainFootnote);

  tap("online-booking-service-other");
  EXPECT_TRUE(shows("Describe what you need"));
}

TEST_F(OnlineBookingTest, WithoutServicesOrTimes) {
  // A booking_services that is not an array counts as no services, and a missing organization name
  // becomes "Us". With slots_ emptied the availability is nullopt, so the page asks for a
  // preferred date and does not show the notice for an empty list of times.
  page_ = {{"booking_services", "not a list"}};
  slots_.clear();
  open();
  EXPECT_TRUE(shows("Book with Us"));
  EXPECT_TRUE(shows("What service do you need?"));
  EXPECT_TRUE(shows("Preferred date"));
  EXPECT_FALSE(ui_.showsKey("booking-slots-empty"));
  // The free-text service must be filled.
  fillContact();
  // With the contact fields and a day filled in, the blank description is the one thing left to
  // stop the submission.
  tap("online-booking-date");
  tap("online-booking-submit");
  EXPECT_TRUE(shows("Please describe the service."));
  EXPECT_TRUE(submitted_.empty());
}

TEST_F(OnlineBookingTest, AnUnknownPageOrAFailedLoad) {
  // Null, an empty list, a list whose first entry is no object and a load that throws all end in
  // the same message, with the request button still shown.
  for (Json reply : {Json(nullptr), Json::array(), Json::array({1}), Json("connection refused")}) {
    page_ = reply;
    open("nowhere");
    EXPECT_TRUE(shows("Booking page not found.")) << reply.dump();
    EXPECT_TRUE(shows("Request Appointment")) << reply.dump();
    // Putting an empty box in its place unmounts the page, so the next reply meets a new one.
    t_.pumpWidget(SizedBox({}));
  }
  // A reply wrapped in a list is read from its first object.
  page_ = Json::array({{{"organization_name", "Listed Co"}}});
  open();
  EXPECT_TRUE(shows("Book with Listed Co"));
}

TEST_F(OnlineBookingTest, ASlotOrADateAndTheButtonAndFootnoteFollow) {
  open();
  tap(slotKey(kNine));
  const std::string bookLabel =
      "Book " + intl::formatDate("MMMd", kNine) + " " + intl::formatDate("jm", kNine);
  EXPECT_TRUE(shows(bookLabel));
  EXPECT_EQ(footnote(), kHeldFootnote);

  // A preferred day takes the slot's place, and a slot the day's.
  tap("online-booking-date");
  EXPECT_TRUE(shows(intl::formatDate("yMMMMd", kPicked)));
  EXPECT_TRUE(shows("Request Appointment"));
  EXPECT_EQ(footnote(), kPlainFootnote);
  // From today to 120 days on, starting at tomorrow, or at the day already chosen.
  tap("online-booking-date");
  const DateTime now = DateTime::now();
  // Adds steps of 24 hours and then drops the time of day: day(0) is today's local midnight, and
  // day(1) the initial day of the first picker.
  const auto day = [&](int ahead) {
    const DateTime t = now.add(std::chrono::hours(24 * ahead));
    return DateTime::local(t.year(), t.month(), t.day());
  };
  ASSERT_EQ(offered_.size(), 2u);
  EXPECT_EQ(offered_[0], (std::vector<DateTime>{day(1), day(0), day(120)}));
  EXPECT_EQ(offered_[1][0], kPicked);
  tap(slotKey(kTen));
  // The placeholder is back, so choosing a slot has cleared the preferred day.
  EXPECT_TRUE(shows("Tap to choose a date"));
  EXPECT_EQ(footnote(), kHeldFootnote);
  // Tapping the chosen time again lets it go.
  tap(slotKey(kTen));
  EXPECT_TRUE(shows("Request Appointment"));
}

TEST_F(OnlineBookingTest, AnotherServiceKeepsTheSlotOnlyWhileItIsOffered) {
  // 09:00 is chosen before any service. "Oil change" offers it too, so it stays; "Tune-up" has
  // only 10:00, so the choice is dropped and the footnote goes back.
  slots_["Oil change"] = {slotAt(kNine)};
  slots_["Tune-up"] = {slotAt(kTen)};
  open();
  tap(slotKey(kNine));
  tap("online-booking-service-0");
  EXPECT_EQ(footnote(), kHeldFootnote);
  tap("online-booking-service-1");
  EXPECT_EQ(footnote(), kPlainFootnote);
  // One load on opening and one for each of the two services tapped. The "Other" chip below makes
  // the fourth.
  EXPECT_EQ(availabilityCalls_, 3);
  // Typing a description reloads nothing.
  tap("online-booking-service-other");
  type("online-booking-description", "Gutter clean");
  EXPECT_EQ(availabilityCalls_, 4);
}

TEST_F(OnlineBookingTest, WhatIsCheckedBeforeSending) {
  open();
  tap("online-booking-submit");
  // Name, phone and address.
  EXPECT_EQ(t_.count(find::text("Required")), 3u);

  // The checks come in turn: blank fields are marked in place, then a missing service and after it
  // a missing time are told in a message.
  fillContact();
  tap("online-booking-submit");
  EXPECT_EQ(snack(), "Please describe the service you need.");
  clearSnack();

  tap("online-booking-service-0");
  tap("online-booking-submit");
  EXPECT_EQ(snack(), "Pick an open time, or choose a preferred date.");
  EXPECT_TRUE(submitted_.empty());
  EXPECT_TRUE(booked_.empty());
}

// "call me" for a phone and an e-mail without its domain ending used to be sent as typed.
TEST_F(OnlineBookingTest, APhoneOrEmailNoOneCouldAnswerIsRefusedUnderItsField) {
  struct Case {
    const char* field;
    const char* typed;
    const char* message;
  };
  for (const Case& c : {Case{"online-booking-phone", "call me", "Enter a valid phone number."},
                        Case{"online-booking-email", "ann@example", "Please enter a valid email address."}}) {
    SCOPED_TRACE(c.field);
    open();
    fillContact();
    tap("online-booking-service-0");
    tap("online-booking-date");
    type(c.field, c.typed);
    tap("online-booking-submit");
    // Looked for beneath the field's own key, so the message showing under another field would not
    // pass.
    EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey(c.field)), find::text(c.message))));
    EXPECT_EQ(ui_.fieldText(c.field), c.typed);
    EXPECT_TRUE(submitted_.empty());
    EXPECT_TRUE(booked_.empty());
  }
}

TEST_F(OnlineBookingTest, APreferredDayRequestSendsWhatWasTyped) {
  open();
  tap("online-booking-service-0");
  fillContact();
  type("online-booking-name", "  Ann Lee ");
  tap("online-booking-date");
  tap("online-booking-submit");
  ASSERT_EQ(submitted_.size(), 1u);
  // The whole object is compared, so an extra or missing parameter fails too. An e-mail left blank
  // goes out as an empty string, while the time window and notes go out as null.
  EXPECT_EQ(submitted_[0], (Json{{"p_slug", "acme"},
                                 {"p_customer_name", "Ann Lee"},
                                 {"p_service_requested", "Oil change"},
                                 {"p_customer_phone", "555-0100"},
                                 {"p_customer_email", ""},
                                 {"p_customer_address", "1 Main St"},
                                 {"p_preferred_date", "2027-04-02"},
                                 {"p_preferred_time_notes", nullptr},
                                 {"p_notes", nullptr}}));
  EXPECT_TRUE(shows("Request Sent!"));
  EXPECT_TRUE(
      shows("Thanks for reaching out. Acme Plumbing will confirm your appointment by "
            "phone or email within one business day."));
}

TEST_F(OnlineBookingTest, ARefusedRequestSaysWhyAndKeepsTheForm) {
  struct Case {
    std::function<Json()> reply;
    const char* message;
  };
  const Case cases[] = {
      {[] {
         return Json{{"ok", false}, {"error", "Too many bookings were made in the last hour."}};
       },
       "Too many bookings were made in the last hour."},
      {[] {
         return Json{{"ok", false}};
       },
       "Could not submit your request. Please try again."},
      {[] { return Json(nullptr); }, "Could not submit your request. Please try again."},
      {[] {
         // Text in place of the boolean true does not count as success, and an error of spaces
         // only gives way to the general message.
         return Json{{"ok", "yes"}, {"error", "  "}};
       },
       "Could not submit your request. Please try again."},
      {[]() -> Json { throw std::runtime_error("offline"); },
       "Could not submit your request. Please try again."},
  };
  for (const Case& c : cases) {
    submitReply_ = c.reply;
    open();
    tap("online-booking-service-1");
    fillContact();
    tap("online-booking-window-evening");
    type("online-booking-notes", " Side gate ");
    tap("online-booking-date");
    tap("online-booking-submit");
    EXPECT_EQ(snack(), c.message);
    EXPECT_FALSE(shows("Request Sent!"));
    EXPECT_EQ(ui_.fieldText("online-booking-name"), "Ann Lee");
    EXPECT_TRUE(shows("Request Appointment"));
    // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(submitted_.empty());
    EXPECT_EQ(submitted_.back()["p_preferred_time_notes"], "evening");
    EXPECT_EQ(submitted_.back()["p_notes"], "Side gate");
    clearSnack();
    t_.pumpWidget(SizedBox({}));
  }
}

TEST_F(OnlineBookingTest, ABookedSlot) {
  open();
  tap("online-booking-service-other");
  type("online-booking-description", "  Gutter clean ");
  tap(slotKey(kNine));
  fillContact();
  tap("online-booking-submit");
  // The typed description arrives as the service, without its outer spaces.
  EXPECT_EQ(booked_, (std::vector<std::string>{"Ann Lee|Gutter clean|09:00|-"}));
  EXPECT_TRUE(submitted_.empty());
  EXPECT_TRUE(shows("You're booked!"));
  const std::string day = intl::formatDate("yMMMMEEEEd", kNine);
  const std::string time = intl::formatDate("jm", kNine);
  EXPECT_TRUE(shows("Acme Plumbing will see you " + day + " at " + time + "."));

  // Booked but not yet confirmed: the page says the time is held instead of promising the visit.
  bookReply_ = {.ok = true, .confirmed = false};
  open();
  tap("online-booking-service-0");
  tap(slotKey(kNine));
  fillContact();
  tap("online-booking-submit");
  EXPECT_TRUE(shows("Your time on " + day + " at " + time +
                    " is held. Acme Plumbing will confirm shortly."));
}

TEST_F(OnlineBookingTest, ATakenSlotSaysSoAndReloadsTheTimes) {
  bookReply_ = BookingResult::failure("That time is no longer available. Please pick another.");
  open();
  tap("online-booking-service-0");
  tap(slotKey(kNine));
  fillContact();
  // Taken after the service tap, which loads times itself, so the difference is the refusal's
  // reload alone.
  const int before = availabilityCalls_;
  tap("online-booking-submit");
  EXPECT_EQ(snack(), "That time is no longer available. Please pick another.");
  EXPECT_EQ(availabilityCalls_, before + 1);
  EXPECT_EQ(ui_.fieldText("online-booking-phone"), "555-0100");
  clearSnack();

  // The time is still offered, so it stays chosen for another try.
  EXPECT_EQ(footnote(), kHeldFootnote);
  // A refusal that brings no reason of its own gets the page's general text.
  bookReply_ = {.ok = false};
  tap("online-booking-submit");
  EXPECT_EQ(snack(), "Could not book that time.");
}

}  // namespace
}  // namespace app
