// Local stand-ins of the Photon ("/api/") and Nominatim ("/search") geocoders, answering by the
// address asked for and recording every request with its headers and the moment it arrived on the
// clock in force.
#pragma once

#include <glib.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/future.h"
#include "base/run_loop.h"

#include "platform/http/testing/local_server.h"

namespace app::testing {

// Runs the loop until f completes. When nothing is left to do for a moment (no request in flight
// answers within 20 ms), the fake clock jumps to its next timer, so waits between requests pass at
// once while every request still reaches its server at the fake time it was sent.
template <typename T>
decltype(auto) pump(base::FakeClock& clock, const base::Future<T>& f) {
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!f.isReady()) {
    if (g_get_monotonic_time() > deadline) throw std::runtime_error("pump: timed out");
    if (g_main_context_iteration(nullptr, FALSE) || base::settleBackgroundWork()) continue;
    bool idle = false;
    const guint wake = g_timeout_add(
        20, [](gpointer p) -> gboolean { return *static_cast<bool*>(p) = true, G_SOURCE_REMOVE; },
        &idle);
    g_main_context_iteration(nullptr, TRUE);
    if (!idle) {
      g_source_remove(wake);
      continue;
    }
    clock.advanceToNext();
  }
  return f.get();
}

class FakeGeocoders {
 public:
  struct Request {
    std::string service;  // "photon" or "nominatim"
    std::string path;
    std::string query;  // the raw query
    std::map<std::string, std::string> params;
    std::string accept, userAgent;
    std::int64_t atMicros = 0;  // base::Clock monotonic
  };
  struct Answer {
    int status = 200;
    std::string body;
  };

  FakeGeocoders();
  FakeGeocoders(const FakeGeocoders&) = delete;
  FakeGeocoders& operator=(const FakeGeocoders&) = delete;

  std::string photonUrl() const { return photon_.url(); }
  std::string nominatimUrl() const { return nominatim_.url(); }

  // The answer to the address `q`; other addresses find nothing (an empty list of features, an
  // empty list of places).
  void photon(const std::string& q, Answer answer) { photonAnswers_[q] = std::move(answer); }
  void nominatim(const std::string& q, Answer answer) { nominatimAnswers_[q] = std::move(answer); }
  // Both give a place for q: Photon with [lng, lat].
  void place(const std::string& q, double lat, double lng);

  static std::string photonFeature(double lng, double lat);

  std::vector<Request> requests;

 private:
  void record(const char* service, SoupServerMessage* msg, const std::string& path);
  std::map<std::string, Answer> photonAnswers_, nominatimAnswers_;
  http::testing::LocalServer photon_, nominatim_;
};

}  // namespace app::testing
