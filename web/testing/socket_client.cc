/*
 * Drives a websocket from a test on one thread, by running the default GLib main context until an
 * awaited condition holds. Connecting blocks until the handshake ends, then hooks up signal
 * handlers that queue incoming messages and record the close. Those handlers run only while the
 * context is iterated, so the waiting calls are what move the queue and the closed flag forward.
 */
#include "web/testing/socket_client.h"

#include <functional>
#include <stdexcept>

namespace web::testing {

namespace {
// The condition is tested before each iteration, so one that already holds returns at once. The
// caller gets no word of a time-out and has to look at its own state afterwards.
void iterateUntil(const std::function<bool()>& done) {
  // Bounded, so a server that never answers fails the test instead of hanging it.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}
}  // namespace

std::unique_ptr<SocketClient> SocketClient::connect(const std::string& url,
                                                    const std::string& origin) {
  std::unique_ptr<SocketClient> client(new SocketClient());
  client->session_ = soup_session_new();
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  if (!msg) throw std::runtime_error("not a websocket address: " + url);
  struct Result {
    bool done = false;
    SoupWebsocketConnection* connection = nullptr;
    std::string error;
  } result;
  soup_session_websocket_connect_async(
      client->session_, msg, origin.empty() ? nullptr : origin.c_str(), nullptr,
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        r->connection =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), res, &error);
        if (error) {
          r->error = error->message;
          g_error_free(error);
        }
        r->done = true;
      },
      &result);
  iterateUntil([&] { return result.done; });
  // The status is read before the reference is dropped, because the error text below needs it
  // after the message may be gone.
  const unsigned status = soup_message_get_status(msg);
  g_object_unref(msg);
  if (!result.connection)
    throw std::runtime_error("websocket refused (" + std::to_string(status) + "): " + result.error);
  client->connection_ = result.connection;
  g_signal_connect(client->connection_, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                     gsize size = 0;
                     const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     // GLib gives a null pointer for empty bytes, so an empty message is queued as
                     // an empty string.
                     static_cast<SocketClient*>(self)->received_.emplace_back(data ? data : "",
                                                                              size);
                   }),
                   client.get());
  g_signal_connect(client->connection_, "closed",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gpointer self) {
                     static_cast<SocketClient*>(self)->closed_ = true;
                   }),
                   client.get());
  return client;
}

SocketClient::~SocketClient() {
  if (connection_) {
    // The handlers hold a bare pointer to this object, and the connection may outlive the
    // reference released here, so they are detached first.
    g_signal_handlers_disconnect_by_data(connection_, this);
    if (soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    g_object_unref(connection_);
  }
  if (session_) g_object_unref(session_);
}

void SocketClient::send(const std::string& text) {
  soup_websocket_connection_send_text(connection_, text.c_str());
}

// Queued messages come out before the close is reported: after "a", "b" and a close, three calls
// give "a", "b" and nullopt. A time-out also gives nullopt.
std::optional<std::string> SocketClient::next() {
  iterateUntil([&] { return !received_.empty() || closed_; });
  if (received_.empty()) return std::nullopt;
  std::string out = std::move(received_.front());
  received_.pop_front();
  return out;
}

unsigned short SocketClient::waitClosed() {
  iterateUntil([&] { return closed_; });
  return closeCode();
}

bool SocketClient::open() const {
  return soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN;
}

unsigned short SocketClient::closeCode() const {
  return soup_websocket_connection_get_close_code(connection_);
}

}  // namespace web::testing
