// An HTTP forwarder between a simulated device and the backend. Per request a policy decides: pass
// it on, refuse it (the backend never sees it), or pass it on and drop the answer (the write
// landed, the device never heard). A request may also be answered here, or its answer rewritten, to
// play a backend that behaves differently.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app::testing {

struct ProxyRequest {
  std::string method;
  std::string target;  // path and query
  std::string body;
};

struct ProxyAnswer {
  int status = 200;
  std::string body;
};

class FaultProxy {
 public:
  // kHold: kept unanswered and unsent until releaseHeld(), to let later requests overtake it.
  enum class Step { kForward, kRefuse, kDropAnswer, kHold };
  using Policy = std::function<Step(const ProxyRequest&)>;
  // An answer given without asking the backend, or none to go on.
  using Intercept = std::function<std::optional<ProxyAnswer>(const ProxyRequest&)>;
  // The backend's answer as the device receives it.
  using Rewrite = std::function<void(const ProxyRequest&, ProxyAnswer&)>;

  // With fromAddress (a loopback address such as "127.0.0.2"), the backend sees the requests come
  // from there: another sender than the tests' usual 127.0.0.1.
  explicit FaultProxy(std::string backendUrl, const std::string& fromAddress = "");
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::string url() const;
  Policy policy;
  Intercept intercept;
  Rewrite rewrite;
  const std::vector<ProxyRequest>& seen() const { return seen_; }
  std::size_t heldCount() const { return held_.size(); }
  // Sends the held requests on to the backend, in the order they came; one the intercept answers
  // by then gets that answer instead.
  void releaseHeld();

 private:
  struct Pending;
  static void dispatch(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self);
  static void forwarded(GObject* source, GAsyncResult* result, gpointer pending);
  void handle(SoupServerMessage* msg);
  void forward(SoupServerMessage* msg, const ProxyRequest& r, Step step, bool paused = false);

  std::string backend_;
  SoupServer* server_ = nullptr;
  SoupSession* session_ = nullptr;
  int port_ = 0;
  int inFlight_ = 0;
  std::vector<ProxyRequest> seen_;
  std::vector<std::pair<SoupServerMessage*, ProxyRequest>> held_;
};

}  // namespace app::testing
