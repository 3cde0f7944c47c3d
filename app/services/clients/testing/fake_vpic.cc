/*
 * Serves canned decoder answers from a local HTTP server and points the shared decode service at
 * it for the object's lifetime, putting the earlier base URL back at the end. A request is logged
 * with its query, then gets the delayed answer if one was asked for, otherwise the first
 * registered answer for its VIN.
 */
#include "app/services/clients/testing/fake_vpic.h"

#include "app/services/clients/vin_decode_service.h"

namespace app::testing {
namespace {

std::string queryOf(SoupServerMessage* msg) {
  const char* q = g_uri_get_query(soup_server_message_get_uri(msg));
  return q ? q : "";
}

}  // namespace

FakeVpic::FakeVpic()
    : previous_(VinDecodeService::instance().baseUrl()),
      server_([this](SoupServerMessage* msg, const std::string& path) { answer(msg, path); }) {
  VinDecodeService::instance().setBaseUrl(server_.url());
}

FakeVpic::~FakeVpic() {
  // The timer callback holds a raw pointer to this object, so a pending timer has to go first.
  // late_ is 0 again once the timer has fired.
  if (late_) g_source_remove(late_);
  if (late_msg_) g_object_unref(late_msg_);
  VinDecodeService::instance().setBaseUrl(previous_);
}

void FakeVpic::on(const std::string& vin, int status, std::string body) {
  answers_.push_back({vin, status, std::move(body)});
}

std::string FakeVpic::results(const std::string& first) {
  return R"({"Count":1,"Message":"Results returned successfully","Results":[)" + first + "]}";
}

void FakeVpic::answer(SoupServerMessage* msg, const std::string& path) {
  paths_.push_back(path + "?" + queryOf(msg));
  if (late_answer_) {
    soup_server_message_pause(msg);
    // The extra reference keeps the paused message alive until the timer answers it. Its 13
    // seconds are one more than the decode service's limit of 12, so the caller's time limit
    // passes first.
    late_msg_ = static_cast<SoupServerMessage*>(g_object_ref(msg));
    late_ = g_timeout_add_seconds(
        13,
        [](gpointer self) -> gboolean {
          auto* fake = static_cast<FakeVpic*>(self);
          http::testing::LocalServer::respond(
              fake->late_msg_, 200, "application/json",
              R"({"Results":[{"ModelYear":"2003","Make":"HONDA"}]})");
          soup_server_message_unpause(fake->late_msg_);
          fake->late_ = 0;
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  for (const auto& a : answers_)
    if (path == "/api/vehicles/DecodeVinValues/" + a.vin)
      return http::testing::LocalServer::respond(msg, a.status, "application/json", a.body);
  http::testing::LocalServer::respond(msg, 404, "text/plain", "no such VIN");
}

}  // namespace app::testing
