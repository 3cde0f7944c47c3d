// The portal's booking tab and roadside list through "portal-data" on the local backend: the token
// alone decides, signed out or signed in to another organization.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>

#include "app/services/booking/portal_booking_service.h"
#include "app/services/portal/portal_call.h"
#include "app/services/roadside/portal_roadside_service.h"
#include "app/services/roadside/roadside_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/base64.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Each test gets an organization with a client named Ann, a second organization, and a valid
// portal token for Ann. The tests switch features on in the database and then act through the
// token, so the session in use should make no difference.
class PortalBookingTabTest : public testing::OwnerBackendTest {
 protected:
  PortalBookingTabTest()
      : OwnerBackendTest({.tag = "portal-booking", .organization = "Tab Co", .client = "Ann",
                          .otherOrganization = true}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // Without a backend environment there is no database to prepare, so the steps below must not
    // run.
    if (!env_) return;
    token_ = tokenFor(false);
    // The visit requests are expected to carry this name and phone, although the portal call does
    // not send them.
    sql("update public.clients set last_name = 'Lee', phone = '555-0101', email = 'ann@x.test' "
        "where id = $1::bigint",
        {std::to_string(client_)});
  }
  // Inserts a token for the same client that either ran out a minute ago or lasts 30 days. The
  // token text comes from the inserted row, and the flag travels as text because the SQL
  // parameters are strings.
  std::string tokenFor(bool expired) {
    return value(
        "insert into public.client_portal_tokens (organization_id, client_id, expires_at) "
        "values ($1::uuid, $2::bigint, now() + case when $3 then interval '-1 minute' "
        "else interval '30 days' end) returning access_token",
        {org_, std::to_string(client_), expired ? "true" : "false"});
  }
  // Writes all four columns on each call, so text from an earlier call does not carry over.
  // Passing "-" stores null.
  void settings(bool booking, bool roadside, const std::string& headline = "",
                const std::string& welcome = "") {
    sql("update public.organizations set portal_booking_enabled = $2::boolean, "
        "portal_roadside_enabled = $3::boolean, portal_booking_headline = nullif($4, '-'), "
        "portal_booking_welcome = nullif($5, '-') where id = $1::uuid",
        {org_, booking ? "true" : "false", roadside ? "true" : "false", headline, welcome});
  }
  // Runs the check twice, first signed out and then as an owner of the other organization, so a
  // check that writes leaves two rows. The owner is signed in again at the end because later steps
  // in a test may need that session.
  void asEveryCaller(const std::function<void(const char*)>& check) {
    wait(SupaLoom::client()->auth().signOut());
    check("signed out");
    signUp("portal-booking-stranger");
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1::uuid, $2::uuid, 'owner')",
        {otherOrg_, SupaLoom::client()->auth().currentUser()->id});
    check("signed in elsewhere");
    signInOwner();
  }
  // Ordered by id, so the rows can be indexed in the order they were sent.
  Json requests() {
    return sql(
        "select client_id, status, preferred_date, preferred_time_notes, notes, customer_name, "
        "customer_phone, source from public.portal_appointment_requests "
        "where organization_id = $1::uuid order by id",
        {org_});
  }

  std::string token_;
  PortalBookingService& booking = PortalBookingService::instance();
};

TEST_F(PortalBookingTabTest, TheTabIsThereOnlyWhenBookingIsOn) {
  const std::string expired = tokenFor(true);
  settings(false, false, "Book us", "Hi");
  // The headline and welcome text are set here, which shows that the switch decides and not the
  // presence of text.
  asEveryCaller([&](const char*) { EXPECT_FALSE(wait(booking.loadForPortalToken(token_))); });

  // The padded headline must come back trimmed, and the blank welcome as none rather than as a
  // space.
  settings(true, false, "  Book a visit ", " ");
  asEveryCaller([&](const char* caller) {
    SCOPED_TRACE(caller);
    const auto config = wait(booking.loadForPortalToken(token_));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->headline, "Book a visit");
    EXPECT_EQ(config->welcome, std::nullopt);
    // An expired token, an unknown one and an overlong one all look the same to the caller: no
    // configuration and no exception.
    for (const std::string& bad : {expired, std::string("nope"), std::string(500, 'f')})
      EXPECT_FALSE(wait(booking.loadForPortalToken(bad)));
  });
}

TEST_F(PortalBookingTabTest, AVisitRequestIsRecordedForTheLinksClient) {
  settings(false, false);
  // The call returns the refusal text, and nullopt stands for success.
  EXPECT_EQ(wait(booking.submitFromPortal(token_, "x", std::nullopt, std::nullopt)),
            "Visit requests are not available.");
  settings(true, false);
  asEveryCaller([&](const char* caller) {
    SCOPED_TRACE(caller);
    // The quote, the SQL fragment and the emoji must be stored character for character. The
    // preferred day is given as 23:30 local time, which in a zone seven hours behind UTC is
    // already 06:30 on 5 May.
    EXPECT_EQ(wait(booking.submitFromPortal(token_, "Gate code 12 🚪 '); drop table x; --",
                                            base::DateTime::local(2026, 5, 4, 23, 30),
                                            "after 3pm")),
              std::nullopt);
  });
  // Notes, day and time are all optional; this bare request becomes the third row, whose fields
  // are checked for null below.
  EXPECT_EQ(wait(booking.submitFromPortal(token_, std::nullopt, std::nullopt, std::nullopt)),
            std::nullopt);
  const Json rows = requests();
  // Two rows from the two callers and one bare request. Asserted because the rows are indexed
  // next.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["client_id"], std::to_string(client_));
  EXPECT_EQ(rows[0]["status"], "pending");
  EXPECT_EQ(rows[0]["preferred_date"], "2026-05-04") << "the local day, not the UTC one";
  EXPECT_EQ(rows[0]["preferred_time_notes"], "after 3pm");
  EXPECT_EQ(rows[0]["notes"], "Gate code 12 🚪 '); drop table x; --");
  EXPECT_EQ(rows[0]["customer_name"], "Ann Lee");
  EXPECT_EQ(rows[0]["customer_phone"], "555-0101");
  EXPECT_EQ(rows[2]["preferred_date"], nullptr);
  EXPECT_EQ(rows[2]["notes"], nullptr);

  // These bodies go straight to the function, since the typed service call cannot send a number as
  // notes or a day such as 30 February.
  struct Refusal {
    const char* name;
    Json body;
    const char* error;
  } refusals[] = {
      {"not a day", {{"preferred_date", "2026-02-30"}}, "Please choose a valid date."},
      {"a number", {{"notes", 5}}, "The request could not be read."},
      {"long notes", {{"notes", std::string(2001, 'n')}}, "Notes can be at most 2000 characters."},
      {"expired link", {{"access_token", tokenFor(true)}},
       "This portal link is invalid or has expired."},
  };
  for (const auto& r : refusals) {
    Json body{{"access_token", token_}, {"action", "submit_appointment"}};
    // Merging replaces keys that already exist, which is how the last case swaps the valid token
    // for an expired one.
    body.update(r.body);
    const Json answer = wait(invokePortalFunction("portal-data", body));
    // The default is true, so an answer without an ok field fails the check instead of passing as
    // a refusal.
    EXPECT_EQ(answer.value("ok", true), false) << r.name;
    EXPECT_EQ(answer.value("error", ""), r.error) << r.name;
  }
  // The refused requests left no row and do not use up the hourly allowance. Three requests were
  // accepted so far, so seven more pass (i from 0 to 6), which makes ten, and the rest are turned
  // away.
  EXPECT_EQ(requests().size(), 3u);

  // A burst from one link is cut off.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(wait(booking.submitFromPortal(token_, "again", std::nullopt, std::nullopt)),
              i < 7 ? std::nullopt
                    : std::optional<std::string>(
                          "Too many requests were sent in the last hour. Please try again later."))
        << i;
}

TEST_F(PortalBookingTabTest, RoadsideIsOnlyAsEnabledAsTheCompanySays) {
  auto& roadside = PortalRoadsideService::instance();
  settings(false, false);
  asEveryCaller([&](const char*) {
    const auto off = wait(roadside.load(token_));
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(off.calls.empty());
  });
  settings(false, true);
  asEveryCaller([&](const char*) { EXPECT_TRUE(wait(roadside.load(token_)).enabled); });
  // An expired token reads as switched off, even though the company has the feature on.
  EXPECT_FALSE(wait(roadside.load(tokenFor(true))).enabled);
}

TEST_F(PortalBookingTabTest, RoadsideListsTheClientsCallsWithTheJobsFinishedWorkPhotos) {
  settings(false, true);
  // The call refers to this job, and its finished-work photos are found through that job.
  const std::string job =
      value("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
            "gen_random_uuid()::text, 'Tow') returning id::text",
            {org_});
  // Each entry holds two SQL literals, the stage and the address, spliced into the statement. Only
  // the "after" photo may reach the customer.
  for (const char* photo : {"'before', 'https://b/before.jpg'", "'after', 'https://b/after.jpg'"})
    sql("insert into public.job_attachments (organization_id, job_id, photo_stage, file_url) "
        "values ($1::uuid, $2::bigint, " +
            std::string(photo) + ")",
        {org_, job});
  // Extra columns and values are appended to the SQL as text, so both must begin with a comma and
  // list their items in the same order. Empty strings leave the remaining columns to the database
  // defaults.
  const auto call = [&](const std::string& client, const std::string& columns,
                        const std::string& values) {
    sql("insert into public.roadside_calls (organization_id, client_id" + columns +
            ") values ($1::uuid, $2::bigint" + values + ")",
        {org_, client});
  };
  // Dated an hour back so that the later call sorts ahead of it: the list is expected newest
  // first.
  call(std::to_string(client_), ", service_type, status, job_id, customer_photo_urls, created_at",
       ", 'tow', 'completed', " + job + ", '[\"https://b/mine.jpg\"]', now() - interval '1 hour'");
  call(std::to_string(client_), ", service_type, location_note", ", 'lockout', 'Exit 4'");
  // A call of another client in the same organization, which must not appear under Ann's token.
  call(std::to_string(newClient(org_, "Bob")), "", "");

  asEveryCaller([&](const char* caller) {
    const auto loaded = wait(PortalRoadsideService::instance().load(token_));
    ASSERT_EQ(loaded.calls.size(), 2u) << caller;
    EXPECT_EQ(loaded.calls[0].serviceType, RoadsideServiceType::lockout);
    // No status was given when this call was inserted, so the database default has to read as a
    // new call.
    EXPECT_EQ(loaded.calls[0].status, RoadsideStatus::newCall);
    EXPECT_EQ(loaded.calls[0].locationNote, "Exit 4");
    // This call has no job, so there are no finished-work photos to show.
    EXPECT_TRUE(loaded.calls[0].afterPhotoUrls.empty());
    EXPECT_EQ(loaded.calls[1].status, RoadsideStatus::completed);
    EXPECT_EQ(loaded.calls[1].customerPhotoUrls, std::vector<std::string>{"https://b/mine.jpg"});
    EXPECT_EQ(loaded.calls[1].afterPhotoUrls, std::vector<std::string>{"https://b/after.jpg"});
  });
}

TEST_F(PortalBookingTabTest, ARoadsideRequestIsANewCallOfTheLinksClientAtMostFiveAnHour) {
  // Sets the token and action last, so a test body cannot override them. token_ is read at each
  // call, which lets the test change links further down.
  const auto request = [&](Json body) {
    body["access_token"] = token_;
    body["action"] = "request_roadside";
    return wait(invokePortalFunction("portal-data", std::move(body)));
  };
  settings(false, false);
  EXPECT_EQ(request({{"service_type", "tow"}, {"location_note", "Exit 4"}})["error"],
            "Roadside requests are not available.");
  settings(false, true);

  // Besides the proper fields, the body carries a status, an organization and a photo list that a
  // customer may not choose. The request is still accepted, but the checks below show that those
  // three are ignored.
  const auto sent = request({{"service_type", "tire_change"},
                             {"latitude", 33.1},
                             {"longitude", -111.9},
                             {"location_accuracy_m", 12.5},
                             {"location_note", "  Exit 4  "},
                             {"vehicle_year", 2015},
                             {"vehicle_make", " "},
                             {"on_highway", true},
                             {"spare_available", false},
                             {"tire_position", "rear_driver"},
                             {"contact_phone", "555-0101"},
                             {"status", "completed"},
                             {"organization_id", otherOrg_},
                             {"customer_photo_urls", Json::array({"https://evil/x.jpg"})}});
  ASSERT_EQ(sent["ok"], true) << sent.dump();
  // Converting the row to JSON keeps its types, so numbers, booleans and nulls can be compared
  // directly instead of as text.
  const Json stored = Json::parse(value(
      "select to_jsonb(r)::text from public.roadside_calls r where id = $1::bigint",
      {std::to_string(sent["id"].get<std::int64_t>())}));
  EXPECT_EQ(stored["organization_id"], org_);
  EXPECT_EQ(stored["client_id"], client_);
  EXPECT_EQ(stored["status"], "new");
  EXPECT_EQ(stored["service_type"], "tire_change");
  EXPECT_EQ(stored["location_note"], "Exit 4");
  // Not sent by the customer: the source is set by the backend for a request that came with
  // coordinates.
  EXPECT_EQ(stored["location_source"], "customer_gps");
  EXPECT_EQ(stored["vehicle_year"], 2015);
  // A blank make is stored as null, not as a space.
  EXPECT_TRUE(stored["vehicle_make"].is_null());
  EXPECT_EQ(stored["on_highway"], true);
  EXPECT_EQ(stored["spare_available"], false);
  // A question left unanswered stays null, so it can be told apart from the false stored for
  // spare_available.
  EXPECT_TRUE(stored["is_safe_location"].is_null());
  EXPECT_EQ(stored["tire_position"], "rear_driver");
  EXPECT_EQ(stored["customer_photo_urls"], Json::array());
  EXPECT_TRUE(stored["created_by"].is_null());

  // Each body breaks one rule: an unknown service, a coordinate as text, coordinates off the
  // globe, a latitude without its longitude, a year beyond 32 bits, a text for a boolean, 2001
  // characters of notes, and an unknown tire position. All get the same general message.
  for (const auto& bad : {Json{{"service_type", "flat_tire"}},
                          Json{{"service_type", "tow"}, {"latitude", "33"}, {"longitude", 1}},
                          Json{{"service_type", "tow"}, {"latitude", 999}, {"longitude", 999}},
                          Json{{"service_type", "tow"}, {"latitude", 33}},
                          Json{{"service_type", "tow"}, {"vehicle_year", 99999999999}},
                          Json{{"service_type", "tow"}, {"on_highway", "yes"}},
                          Json{{"service_type", "tow"}, {"customer_notes", std::string(2001, 'n')}},
                          Json{{"service_type", "tow"}, {"tire_position", "spare"}}})
    EXPECT_EQ(request(bad)["error"], "The request could not be read.") << bad.dump();

  // One request was accepted above and the refused ones do not count, so these four bring the link
  // to its limit of five.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(request({{"service_type", "lockout"}})["ok"], true) << i;
  EXPECT_EQ(request({{"service_type", "lockout"}})["error"],
            "Too many requests were sent in the last hour. Please call us instead.");
  // A new link for the same client may send again, so the limit is counted per link and not per
  // client.
  token_ = tokenFor(false);
  EXPECT_EQ(request({{"service_type", "lockout"}})["ok"], true);
  // One detailed request, four from the loop and one from the new link make six. The first is
  // among them because its "completed" status was ignored.
  EXPECT_EQ(value("select count(*)::text from public.roadside_calls where organization_id = $1 "
                  "and status = 'new'",
                  {org_}),
            "6");
}

TEST_F(PortalBookingTabTest, PhotosJoinOnlyTheLinksOwnCallsAsPrivateImagesOfAtMost5MbTenACall) {
  settings(false, true);
  auto& portal = PortalRoadsideService::instance();
  // The photos need an existing call to join, and this one is made through the same token that
  // will upload them.
  const auto sent = wait(portal.request(token_, {.serviceType = RoadsideServiceType::tow,
                                                 .locationNote = "Exit 4"}));
  ASSERT_TRUE(sent.id) << sent.error.value_or("");
  // Builds a buffer of the wanted size filled with spaces, with the format's signature at the
  // front. It is no real picture, so the uploads pass on their leading bytes alone.
  const auto image = [](std::string_view magic, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0x20);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
  };
  const auto jpeg = image("\xff\xd8\xff\xe0", 64);
  // Reads the column afresh each time, so the result reflects the uploads made so far.
  const auto urls = [&] {
    return Json::parse(value("select customer_photo_urls::text from public.roadside_calls "
                             "where id = $1::bigint",
                             {std::to_string(*sent.id)}));
  };

  // The WebP signature contains zero bytes, so its length of 16 is given explicitly; without it
  // the text would end after five characters. The limit is inclusive: exactly 5 * 1024 * 1024
  // bytes, or 5242880, is accepted.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;
  } cases[] = {
      {"jpeg", jpeg, std::nullopt},
      {"png", image("\x89PNG\r\n\x1a\n", 64), std::nullopt},
      {"webp", image(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16), 64), std::nullopt},
      {"text named .jpg", image("hello, this is text", 64), "Send a JPEG, PNG or WebP photo."},
      {"6 MB", image("\xff\xd8\xff\xe0", 6 * 1024 * 1024), "That photo is larger than 5 MB."},
      {"exactly 5 MB", image("\xff\xd8\xff\xe0", 5 * 1024 * 1024), std::nullopt},
  };
  // Each upload is declared as image/jpeg, whatever it holds. PNG and WebP pass and plain text
  // does not, so the bytes decide and not the declared type.
  for (const auto& c : cases)
    EXPECT_EQ(wait(portal.uploadPhoto(token_, c.bytes, *sent.id, "image/jpeg")), c.error)
        << c.what;
  // Switched off, the link adds no photo either.
  settings(false, false);
  EXPECT_EQ(wait(portal.uploadPhoto(token_, jpeg, *sent.id, "image/jpeg")),
            "Roadside requests are not available.");
  settings(false, true);

  // Another host name of this machine, as a forged Host header may give: the row holds no host.
  {
    // A plain HTTP client is used here so that the test can set the Host header itself.
    http::HttpClient http;
    const Json body = {{"access_token", token_},
                       {"action", "upload_roadside_photo"},
                       {"call_id", *sent.id},
                       {"content_type", "image/jpeg"},
                       {"image_base64", base::base64Encode(std::string(jpeg.begin(), jpeg.end()))}};
    const auto answer = wait(http.post(SupaLoom::client()->url() + "/functions/v1/portal-data",
                                       body.dump(), "application/json",
                                       {{"apikey", SupaLoom::client()->anonKey()},
                                        {"Host", "localhost:1"}}));
    EXPECT_EQ(Json::parse(answer.body, nullptr, false)["ok"], true) << answer.body;
  }

  const Json stored = urls();
  // Four of the six cases were accepted, and the upload with the other host name makes five.
  ASSERT_EQ(stored.size(), 5u);
  // Stored paths consist of bucket, organization and call id, followed by a generated file name of
  // 36 characters. They hold no scheme or host.
  const std::string folder = "roadside-photos/" + org_ + "/" + std::to_string(*sent.id) + "/";
  static const std::regex kStoredName("[0-9a-f-]{36}\\.(jpg|png|webp)");
  for (const auto& url : stored) {
    ASSERT_TRUE(url.get<std::string>().starts_with(folder)) << url;
    EXPECT_TRUE(std::regex_match(url.get<std::string>().substr(folder.size()), kStoredName))
        << url;
  }
  // The second photo was sent as image/jpeg, so its extension has to come from the content.
  EXPECT_TRUE(stored[1].get<std::string>().ends_with(".png"));
  // Staff of the organization read the bytes; a signed-out caller does not.
  const std::string path = stored[0];
  // The storage client is already bound to the bucket, so the bucket's name is cut from the path.
  const std::string name = path.substr(std::string("roadside-photos/").size());
  EXPECT_EQ(wait(SupaLoom::client()->storage().from("roadside-photos").download(name)),
            std::string(jpeg.begin(), jpeg.end()));
  // From here on nobody is signed in, so the later uploads and listings work through the token
  // alone.
  wait(SupaLoom::client()->auth().signOut());
  EXPECT_ANY_THROW(wait(SupaLoom::client()->storage().from("roadside-photos").download(name)));

  // Sends bodies that uploadPhoto cannot form, such as broken base64 or an image given as a
  // description.
  const auto raw = [&](Json body) {
    body["access_token"] = token_;
    body["action"] = "upload_roadside_photo";
    return wait(invokePortalFunction("portal-data", std::move(body)));
  };
  EXPECT_EQ(raw({{"call_id", *sent.id}, {"image_base64", "not base64!"}})["error"],
            "The photo could not be read.");
  // An image described by the sender instead of sent is not stored.
  EXPECT_EQ(raw({{"call_id", *sent.id},
                 {"image", {{"size", 10}, {"content_type", "image/png"},
                            {"address_base", "https://evil.test"}}}})["error"],
            "The photo could not be read.");
  // One call is in the right organization but belongs to no client, the other is in another
  // organization. Both must give the same answer, so the reply does not reveal that such a call
  // exists.
  const auto othersCall = value(
      "insert into public.roadside_calls (organization_id) values ($1::uuid) returning id::text",
      {org_});
  const auto theirCall = value(
      "insert into public.roadside_calls (organization_id) values ($1::uuid) returning id::text",
      {otherOrg_});
  for (const auto& id : {othersCall, theirCall})
    EXPECT_EQ(wait(portal.uploadPhoto(token_, jpeg, std::stoll(id), "image/jpeg")),
              "That request was not found.")
        << id;
  // Grouping by the list folds the two rows into one when both are equal, so a single "[]" stands
  // for both calls.
  EXPECT_EQ(value("select customer_photo_urls::text from public.roadside_calls where id in "
                  "($1::bigint, $2::bigint) group by customer_photo_urls",
                  {othersCall, theirCall}),
            "[]");

  // Counting starts at the five photos already stored; five more fill the call, and the next one
  // is refused.
  for (int i = 5; i < 10; ++i)
    EXPECT_EQ(wait(portal.uploadPhoto(token_, jpeg, *sent.id, "image/jpeg")), std::nullopt) << i;
  EXPECT_EQ(wait(portal.uploadPhoto(token_, jpeg, *sent.id, "image/jpeg")),
            "A request holds at most 10 photos.");
  EXPECT_EQ(urls().size(), 10u);
  // Counts the files in storage as well as the list entries: a refused upload must not leave a
  // file behind.
  EXPECT_EQ(value("select count(*)::text from storage.objects where bucket_id = 'roadside-photos' "
                  "and name like $1",
                  {org_ + "/" + std::to_string(*sent.id) + "/%"}),
            "10");

  // The customer's status card lists what they sent, as links they can open without a session.
  const auto loaded = wait(portal.load(token_));
  ASSERT_EQ(loaded.calls.size(), 1u);
  ASSERT_EQ(loaded.calls[0].customerPhotoUrls.size(), 10u);
  const std::string link = loaded.calls[0].customerPhotoUrls[0];
  const std::string signedPrefix = SupaLoom::client()->url() + "/storage/v1/object/sign/" + path;
  // The token differs from one signing to the next, so only the part of the link up to it is
  // compared.
  EXPECT_EQ(link.rfind(signedPrefix + "?token=", 0), 0u) << link;
  http::HttpClient http;
  // Fetched with no session or key, as a browser would open it: the token in the link has to be
  // enough.
  const auto fetched = wait(http.get(link));
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, std::string(jpeg.begin(), jpeg.end()));
  // The same address with a made-up token must fail, which shows that the token is really checked.
  const auto forged = wait(http.get(signedPrefix + "?token=x"));
  EXPECT_NE(forged.status, 200);
  // The page's first answer carries the calls signed alike.
  const base::Json first = wait(invokePortalFunction(
      "portal-data", {{"access_token", token_}, {"action", "first_answer"}}));
  const base::Json& firstCalls = first["list_roadside_calls"]["calls"];
  ASSERT_EQ(firstCalls.size(), 1u) << first;
  const std::string firstLink = firstCalls[0]["customer_photo_urls"].at(0).get<std::string>();
  EXPECT_EQ(firstLink.rfind(signedPrefix + "?token=", 0), 0u) << firstLink;

  // An older row holds the address of the host its upload reached: still a link to this one.
  sql("update public.roadside_calls set customer_photo_urls = jsonb_set(customer_photo_urls, "
      "'{0}', to_jsonb($2::text)) where id = $1::bigint",
      {std::to_string(*sent.id), "http://localhost:1/storage/v1/object/authenticated/" + path});
  // The stored host cannot be reached, so the link works only if the path is taken from the old
  // address and signed for the current host.
  const std::string older = wait(portal.load(token_)).calls.at(0).customerPhotoUrls.at(0);
  EXPECT_EQ(older.rfind(signedPrefix + "?token=", 0), 0u) << older;
  EXPECT_EQ(wait(http.get(older)).body, std::string(jpeg.begin(), jpeg.end()));

  // Only photo list entries of the link's own folders are signed: an address typed in a note, or
  // one of another call, bucket or organization, comes back as it was.
  const std::string authenticated =
      SupaLoom::client()->url() + "/storage/v1/object/authenticated/";
  const std::string job =
      value("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
            "gen_random_uuid()::text, 'Tow') returning id::text",
            {org_});
  const std::string other = authenticated + "roadside-photos/" + otherOrg_ + "/1/x.jpg";
  const std::string receipt = authenticated + "expense-receipts/" + org_ + "/r.jpg";
  // This address begins with the organization's own folder, so a plain prefix test would accept
  // it. The two ".." steps drop the call and the organization and lead into the other
  // organization's folder.
  const std::string climbing =
      authenticated + "roadside-photos/" + org_ + "/1/../../" + otherOrg_ + "/1/x.jpg";
  // Inserted in this order because the answer is checked by position: the first is to be signed
  // and the other three left alone.
  for (const auto& after : {authenticated + path, other, receipt, climbing})
    sql("insert into public.job_attachments (organization_id, job_id, photo_stage, file_url) "
        "values ($1::uuid, $2::bigint, 'after', $3)",
        {org_, job, after});
  // The same address stands in the note and in the photo list of a second call by the same client.
  // It names a real photo, but one that belongs to the first call.
  const std::string typedCall = value(
      "insert into public.roadside_calls (organization_id, client_id, job_id, location_note, "
      "customer_photo_urls) values ($1::uuid, $2::bigint, $3::bigint, $4, $5::jsonb) "
      "returning id::text",
      {org_, std::to_string(client_), job, authenticated + path,
       Json::array({authenticated + path, other}).dump()});
  Json body = {{"access_token", token_}, {"action", "list_roadside_calls"}};
  const Json listed = wait(invokePortalFunction("portal-data", body));
  // The answer gives the id as a number while typedCall is text, so the number is dumped to digits
  // before comparing.
  const auto found = std::find_if(listed["calls"].begin(), listed["calls"].end(),
                                  [&](const Json& c) { return c["id"].dump() == typedCall; });
  ASSERT_NE(found, listed["calls"].end()) << listed.dump();
  EXPECT_EQ((*found)["location_note"], authenticated + path);
  // The first call's photo is not this call's.
  EXPECT_EQ((*found)["customer_photo_urls"], Json::array({authenticated + path, other}));
  const Json afterPhotos = (*found)["after_photo_urls"];
  // All four photos are still listed: an address that is not signed is passed through, not
  // removed.
  ASSERT_EQ(afterPhotos.size(), 4u);
  EXPECT_EQ(afterPhotos[0].get<std::string>().rfind(signedPrefix + "?token=", 0), 0u)
      << afterPhotos[0];
  // Opening the link shows that the signed address leads to the file and does not merely look
  // right.
  EXPECT_EQ(wait(http.get(afterPhotos[0].get<std::string>())).status, 200);
  EXPECT_EQ(afterPhotos[1], other);
  EXPECT_EQ(afterPhotos[2], receipt);
  EXPECT_EQ(afterPhotos[3], climbing);
}

}  // namespace
}  // namespace app
