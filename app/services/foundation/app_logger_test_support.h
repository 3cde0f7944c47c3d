// A stand-in for the signed-in world of the logger: users, organization, rows and issue posts.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/foundation/app_logger.h"
#include "base/stream.h"

namespace app::testing {

class FakeLogBackend : public LogBackend {
 public:
  std::optional<User> auth;
  std::optional<User> client;
  std::optional<Organization> org;
  std::optional<std::string> membershipOrg;
  std::optional<std::string> device = "device-7";
  int refreshCalls = 0;

  std::vector<base::Json> rows;
  // Text of the failure for a row, or none to accept it.
  std::function<std::optional<std::string>(const base::Json&)> rejectRow;
  bool holdInserts = false;
  std::deque<std::pair<base::Json, std::shared_ptr<base::Completer<void>>>> heldInserts;

  std::string endpoint = "http://127.0.0.1:54321/";
  std::string key = " anon-key ";
  std::optional<std::string> token = "user-access-token";
  struct Post {
    std::string url;
    http::Headers headers;
    base::Json body;
  };
  std::vector<Post> posts;
  std::function<HttpReply(const Post&)> answer = [](const Post&) {
    return HttpReply{200, R"({"action":"created","url":"https://github.com/acme/app/issues/1"})"};
  };
  bool holdPosts = false;
  std::vector<std::shared_ptr<base::Completer<HttpReply>>> heldPosts;

  base::StreamController<int> signIns;

  void signIn(std::string id = "user-1", std::string email = "ann@example.com") {
    auth = User{std::move(id), std::move(email), base::Json{{"full_name", "  Ann Lee "}}};
    signIns.add(1);
  }

  std::optional<User> authUser() override { return auth; }
  std::optional<User> clientUser() override { return client; }
  std::optional<Organization> organization() override { return org; }
  base::Future<void> refreshOrganization() override {
    ++refreshCalls;
    return base::readyFuture();
  }
  base::Future<std::optional<std::string>> membershipOrganizationId(const std::string&) override {
    return base::Future<std::optional<std::string>>::ready(membershipOrg);
  }
  base::Future<std::optional<std::string>> deviceId() override {
    return base::Future<std::optional<std::string>>::ready(device);
  }
  base::Future<void> insertAppLog(const base::Json& row) override {
    if (holdInserts) {
      auto c = std::make_shared<base::Completer<void>>();
      heldInserts.emplace_back(row, c);
      return c->future();
    }
    return accept(row);
  }
  // Completes the oldest held insert as the backend would.
  void releaseInsert() {
    auto [row, c] = heldInserts.front();
    heldInserts.pop_front();
    auto f = accept(row);
    if (auto e = f.error()) {
      c->completeError(e);
    } else {
      c->complete();
    }
  }
  std::string endpointUrl() override { return endpoint; }
  std::string anonKey() override { return key; }
  std::optional<std::string> accessToken() override { return token; }
  base::Future<HttpReply> post(const std::string& url, const http::Headers& headers,
                               const std::string& body) override {
    posts.push_back(Post{url, headers, base::Json::parse(body)});
    if (holdPosts) {
      heldPosts.push_back(std::make_shared<base::Completer<HttpReply>>());
      return heldPosts.back()->future();
    }
    try {
      return base::Future<HttpReply>::ready(answer(posts.back()));
    } catch (...) {
      return base::Future<HttpReply>::failed(std::current_exception());
    }
  }
  base::Subscription onSignedIn(std::function<void()> fn) override {
    return signIns.stream().listen([fn](const int&) { fn(); });
  }

 private:
  base::Future<void> accept(const base::Json& row) {
    if (rejectRow) {
      if (auto err = rejectRow(row))
        return base::Future<void>::failed(std::make_exception_ptr(std::runtime_error(*err)));
    }
    rows.push_back(row);
    return base::readyFuture();
  }
};

}  // namespace app::testing
