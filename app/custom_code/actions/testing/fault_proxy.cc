/*
 * Runs a local HTTP server that sends each request on to the backend through a libsoup session,
 * unless a hook decides otherwise. handle() records the request, asks policy and then intercept,
 * and answers, holds or forwards it; forward() starts the backend call and forwarded() completes
 * it, letting rewrite change the answer first. A message waiting for its answer is paused and
 * referenced. All of it runs in main loop callbacks on shared, unlocked state, so the loop must
 * turn for anything to move.
 */
#include "app/custom_code/actions/testing/fault_proxy.h"

#include <stdexcept>

namespace app::testing {

// Carries one request from forward() to forwarded(), which deletes it. It holds a reference to
// msg, owns out, and copies the request because the caller's may be gone by then.
struct FaultProxy::Pending {
  FaultProxy* proxy;
  SoupServerMessage* msg;
  SoupMessage* out;
  ProxyRequest request;
  Step step;
};

namespace {

std::string lower(const char* s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

void answer(SoupServerMessage* msg, const ProxyAnswer& a, const char* contentType) {
  // The body is copied by SOUP_MEMORY_COPY below, so a may be a temporary.
  soup_server_message_set_status(msg, a.status, nullptr);
  soup_server_message_set_response(msg, contentType, SOUP_MEMORY_COPY, a.body.data(),
                                   a.body.size());
}

}  // namespace

FaultProxy::FaultProxy(std::string backendUrl, const std::string& fromAddress)
    : backend_(std::move(backendUrl)) {
  GSocketAddress* local = nullptr;
  if (!fromAddress.empty()) {
    // Port 0 leaves the source port to the system; only the address is fixed.
    local = g_inet_socket_address_new_from_string(fromAddress.c_str(), 0);
    if (local == nullptr) throw std::runtime_error("fault proxy: not an address: " + fromAddress);
  }
  while (!backend_.empty() && backend_.back() == '/') backend_.pop_back();
  server_ = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server_, nullptr, &FaultProxy::dispatch, this, nullptr);
  GError* error = nullptr;
  // Port 0 asks for a free port, read back below for url(), so several proxies can run side by
  // side.
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error->message;
    g_error_free(error);
    g_object_unref(server_);
    if (local != nullptr) g_object_unref(local);
    throw std::runtime_error("fault proxy: " + text);
  }
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (local == nullptr) {
    session_ = soup_session_new();
    return;
  }
  session_ = soup_session_new_with_options("local-address", local, nullptr);
  g_object_unref(local);
}

FaultProxy::~FaultProxy() {
  // Held requests are sent on first, then the loop turns until none is in flight: forwarded()
  // still uses this object and its session.
  releaseHeld();
  while (inFlight_ > 0) g_main_context_iteration(nullptr, TRUE);
  soup_server_disconnect(server_);
  g_object_unref(server_);
  g_object_unref(session_);
}

std::string FaultProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FaultProxy::dispatch(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                          gpointer self) {
  static_cast<FaultProxy*>(self)->handle(msg);
}

void FaultProxy::handle(SoupServerMessage* msg) {
  ProxyRequest r;
  r.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  r.target = g_uri_get_path(uri);
  if (const char* q = g_uri_get_query(uri)) r.target += std::string("?") + q;
  SoupMessageBody* b = soup_server_message_get_request_body(msg);
  if (b->data) r.body.assign(b->data, b->length);
  // Recorded before any decision, so seen() also lists requests that are refused, held or answered
  // here.
  seen_.push_back(r);

  // The policy is asked once per request and comes first: a refusal wins over intercept, while
  // intercept wins over a hold or a dropped answer.
  const Step step = policy ? policy(r) : Step::kForward;
  if (step == Step::kRefuse) {
    answer(msg, {503, R"({"message":"refused by the fault proxy"})"}, "application/json");
    return;
  }
  if (intercept) {
    if (auto a = intercept(r)) {
      answer(msg, *a, "application/json");
      return;
    }
  }
  if (step == Step::kHold) {
    // Without the reference and the pause, the server would finish the message when this handler
    // returns.
    g_object_ref(msg);
    soup_server_message_pause(msg);
    held_.emplace_back(msg, std::move(r));
    return;
  }
  forward(msg, r, step);
}

void FaultProxy::releaseHeld() {
  // Emptied before the loop, so heldCount() is already 0 when intercept runs.
  auto held = std::move(held_);
  held_.clear();
  for (auto& [msg, r] : held) {
    // An answer given meanwhile stands in for the backend's, as it would have on arrival.
    if (auto a = intercept ? intercept(r) : std::nullopt) {
      soup_server_message_unpause(msg);
      answer(msg, *a, "application/json");
    } else {
      // The message is still paused from handle(), hence the flag. forward() takes a reference of
      // its own, so the one from handle() can be dropped below.
      forward(msg, r, Step::kForward, /*paused=*/true);
    }
    g_object_unref(msg);
  }
}

void FaultProxy::forward(SoupServerMessage* msg, const ProxyRequest& r, Step step, bool paused) {
  SoupMessage* out = soup_message_new(r.method.c_str(), (backend_ + r.target).c_str());
  // Null means that the joined address could not be parsed.
  if (!out) {
    answer(msg, {400, "bad target"}, "text/plain");
    if (paused) soup_server_message_unpause(msg);
    return;
  }
  SoupMessageHeadersIter it;
  const char *name, *value;
  soup_message_headers_iter_init(&it, soup_server_message_get_request_headers(msg));
  SoupMessageHeaders* outHeaders = soup_message_get_request_headers(out);
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    const std::string n = lower(name);
    // These belong to one connection or are set anew by the session. It also decodes compressed
    // answers itself, which matters because no Content-Encoding is copied back.
    if (n == "host" || n == "content-length" || n == "connection" || n == "accept-encoding")
      continue;
    soup_message_headers_append(outHeaders, name, value);
  }
  if (!r.body.empty()) {
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    const char* type =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Content-Type");
    soup_message_set_request_body_from_bytes(out, type ? type : "application/json", bytes);
    g_bytes_unref(bytes);
  }
  g_object_ref(msg);
  // Paused until forwarded() has the answer; a held message already is.
  if (!paused) soup_server_message_pause(msg);
  ++inFlight_;
  auto* p = new Pending{this, msg, out, r, step};
  soup_session_send_and_read_async(session_, out, G_PRIORITY_DEFAULT, nullptr,
                                   &FaultProxy::forwarded, p);
}

void FaultProxy::forwarded(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  ProxyAnswer a;
  std::string contentType = "application/json";
  // No bytes means that the exchange itself failed. An HTTP error such as 404 arrives as a normal
  // answer with its status and body.
  if (!bytes) {
    a = {502, std::string(R"({"message":"backend unreachable: )") + error->message + "\"}"};
    g_error_free(error);
  } else {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    a.status = static_cast<int>(soup_message_get_status(p->out));
    a.body.assign(data ? data : "", size);
    g_bytes_unref(bytes);
    SoupMessageHeaders* in = soup_message_get_response_headers(p->out);
    if (const char* t = soup_message_headers_get_one(in, "Content-Type")) contentType = t;
    SoupMessageHeadersIter it;
    const char *name, *value;
    soup_message_headers_iter_init(&it, in);
    SoupMessageHeaders* back = soup_server_message_get_response_headers(p->msg);
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      const std::string n = lower(name);
      // Just these headers go back to the device, besides the content type, which answer() sets.
      if (n == "content-range" || n == "preference-applied" || n == "location")
        soup_message_headers_append(back, name, value);
    }
    // Runs before the drop below, so the hook sees the backend's real answer even when the device
    // does not, and is skipped if the backend gave none.
    if (p->proxy->rewrite) p->proxy->rewrite(p->request, a);
  }
  // The backend has handled the request by now: a 201 there reaches the device as a 502.
  if (p->step == Step::kDropAnswer) a = {502, R"({"message":"answer dropped by the fault proxy"})"};
  answer(p->msg, a, contentType.c_str());
  soup_server_message_unpause(p->msg);
  g_object_unref(p->msg);
  g_object_unref(p->out);
  // Comes after the last use of the session's message, as the destructor goes on once this count
  // is 0.
  --p->proxy->inFlight_;
  delete p;
}

}  // namespace app::testing
