// A local stand-in of the vPIC VIN decoder, answering by the VIN asked for. While it lives the
// decode service asks it instead of the public decoder.
#pragma once

#include <string>
#include <vector>

#include <glib.h>

#include "platform/http/testing/local_server.h"

namespace app::testing {

class FakeVpic {
 public:
  FakeVpic();
  ~FakeVpic();
  FakeVpic(const FakeVpic&) = delete;
  FakeVpic& operator=(const FakeVpic&) = delete;

  // The answer to the decode of that VIN; other VINs get 404.
  void on(const std::string& vin, int status, std::string body);
  // Answers the next request with a good result, but only after 13 seconds.
  void answerLate() { late_answer_ = true; }
  // Path and query of every request, in order.
  const std::vector<std::string>& paths() const { return paths_; }

  // A decoder answer holding that one result object.
  static std::string results(const std::string& first);

 private:
  void answer(SoupServerMessage* msg, const std::string& path);
  struct Answer {
    std::string vin;
    int status;
    std::string body;
  };
  std::string previous_;
  http::testing::LocalServer server_;
  std::vector<Answer> answers_;
  std::vector<std::string> paths_;
  bool late_answer_ = false;
  SoupServerMessage* late_msg_ = nullptr;
  guint late_ = 0;
};

}  // namespace app::testing
