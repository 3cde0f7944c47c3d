#include "platform/http/testing/delay_proxy.h"

#include <gio/gio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdint>
#include <deque>
#include <future>
#include <set>
#include <stdexcept>

#include "platform/http/testing/test_authority.h"

namespace http::testing {
namespace {

constexpr gsize kReadSize = 64 * 1024;
// Bytes held in one direction before the proxy stops reading that side: what a line of that delay
// holds in flight, without holding a whole large transfer in memory.
constexpr std::size_t kMostHeld = 8u << 20;

struct Pipe;

// One direction of a connection: what is read from one side is written to the other once its time
// has come, in the order it was read.
struct Flow {
  Pipe* pipe = nullptr;
  GInputStream* from = nullptr;
  GOutputStream* to = nullptr;
  // The receiving side as a plain socket, half-closed once the sender's end has come through;
  // null when that side speaks TLS (its output is closed instead, which sends the TLS close).
  GSocket* toSocket = nullptr;
  struct Chunk {
    GBytes* bytes;  // null: the sender's end
    gint64 due;     // monotonic microseconds
  };
  std::deque<Chunk> queue;
  std::size_t held = 0;
  bool reading = false;
  bool writing = false;
  bool ended = false;      // the sender's end was read
  bool delivered = false;  // and passed on
  GSource* timer = nullptr;
};

// A client's connection and the one the proxy opened on its behalf.
struct Pipe {
  DelayProxy::Net* net = nullptr;
  gint64 delayUs = 0;
  GSocketConnection* rawA = nullptr;  // the accepted side
  GIOStream* a = nullptr;             // rawA, or TLS over it
  GSocketConnection* b = nullptr;     // the onward side
  GCancellable* cancel = g_cancellable_new();
  Flow up, down;  // a to b, b to a
  int ops = 0;    // asynchronous calls not yet back
  bool closing = false;
};

void setNoDelay(GSocketConnection* c) {
  // Small writes go out at once: with Nagle's wait a request could stall on the ack of the last.
  g_socket_set_option(g_socket_connection_get_socket(c), IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
}

}  // namespace

struct DelayProxy::Net {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GCancellable* stopping = g_cancellable_new();
  GSocketAddress* backend = nullptr;
  GSocketAddress* tlsStage = nullptr;  // where the outer stage sends a TLS client's bytes
  GTlsCertificate* certificate = nullptr;
  GSocketService* outer = nullptr;
  GSocketService* inner = nullptr;
  gint64 delayUs = 0;
  std::set<Pipe*> pipes;
  int connecting = 0;
  std::atomic<int>* connections = nullptr;

  ~Net() {
    for (GObject* o : {G_OBJECT(backend), G_OBJECT(tlsStage), G_OBJECT(certificate),
                       G_OBJECT(outer), G_OBJECT(inner), G_OBJECT(stopping)}) {
      if (o) g_object_unref(o);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
};

namespace {

using Net = DelayProxy::Net;

void pump(Flow& f);
void readMore(Flow& f);

void freeIfIdle(Pipe* p) {
  if (!p->closing || p->ops > 0) return;
  for (Flow* f : {&p->up, &p->down}) {
    for (auto& c : f->queue) {
      if (c.bytes) g_bytes_unref(c.bytes);
    }
  }
  if (p->rawA) g_io_stream_close(G_IO_STREAM(p->rawA), nullptr, nullptr);
  if (p->b) g_io_stream_close(G_IO_STREAM(p->b), nullptr, nullptr);
  if (p->a != G_IO_STREAM(p->rawA)) g_object_unref(p->a);
  g_clear_object(&p->rawA);
  g_clear_object(&p->b);
  g_object_unref(p->cancel);
  p->net->pipes.erase(p);
  delete p;
}

void closePipe(Pipe* p) {
  if (p->closing) return;
  p->closing = true;
  g_cancellable_cancel(p->cancel);
  for (Flow* f : {&p->up, &p->down}) {
    if (f->timer) g_source_destroy(f->timer);
    f->timer = nullptr;
  }
  freeIfIdle(p);
}

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  Flow& f = *static_cast<Flow*>(data);
  Pipe* p = f.pipe;
  --p->ops;
  f.reading = false;
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // Stamped as it arrives: the time it waits here is the line's length, not the reader's pace.
  const gint64 due = g_get_monotonic_time() + p->delayUs;
  if (p->closing) {
    if (bytes) g_bytes_unref(bytes);
    g_clear_error(&error);
    return freeIfIdle(p);
  }
  // A reset or a TLS failure ends the direction as a close would.
  g_clear_error(&error);
  if (!bytes || g_bytes_get_size(bytes) == 0) {
    if (bytes) g_bytes_unref(bytes);
    f.ended = true;
    f.queue.push_back({nullptr, due});
  } else {
    f.held += g_bytes_get_size(bytes);
    f.queue.push_back({bytes, due});
    readMore(f);
  }
  pump(f);
}

void readMore(Flow& f) {
  Pipe* p = f.pipe;
  if (f.reading || f.ended || p->closing || f.held >= kMostHeld) return;
  f.reading = true;
  ++p->ops;
  g_input_stream_read_bytes_async(f.from, kReadSize, G_PRIORITY_DEFAULT, p->cancel, onRead, &f);
}

void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
  Flow& f = *static_cast<Flow*>(data);
  Pipe* p = f.pipe;
  --p->ops;
  f.writing = false;
  const bool ok =
      g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
  if (p->closing) return freeIfIdle(p);
  if (!ok) return closePipe(p);
  const Flow::Chunk chunk = f.queue.front();
  f.queue.pop_front();
  f.held -= g_bytes_get_size(chunk.bytes);
  g_bytes_unref(chunk.bytes);
  readMore(f);
  pump(f);
}

void onOutputClosed(GObject* source, GAsyncResult* result, gpointer data) {
  Pipe* p = static_cast<Flow*>(data)->pipe;
  --p->ops;
  g_output_stream_close_finish(G_OUTPUT_STREAM(source), result, nullptr);
  if (p->closing) return freeIfIdle(p);
  if (p->up.delivered && p->down.delivered) closePipe(p);
}

gboolean onDue(gpointer data) {
  Flow& f = *static_cast<Flow*>(data);
  f.timer = nullptr;
  pump(f);
  return G_SOURCE_REMOVE;
}

void pump(Flow& f) {
  Pipe* p = f.pipe;
  if (p->closing || f.writing || f.timer || f.queue.empty()) return;
  const Flow::Chunk& head = f.queue.front();
  const gint64 now = g_get_monotonic_time();
  if (head.due > now) {
    const auto ms = static_cast<guint>((head.due - now + 999) / 1000);
    f.timer = g_timeout_source_new(ms);
    g_source_set_callback(f.timer, onDue, &f, nullptr);
    g_source_attach(f.timer, p->net->context);
    g_source_unref(f.timer);  // the context holds it until it fires or is destroyed
    return;
  }
  if (head.bytes) {
    f.writing = true;
    ++p->ops;
    gsize size = 0;
    const void* data = g_bytes_get_data(head.bytes, &size);
    g_output_stream_write_all_async(f.to, data, size, G_PRIORITY_DEFAULT, p->cancel, onWritten, &f);
    return;
  }
  f.queue.pop_front();
  f.delivered = true;
  if (f.toSocket) {
    g_socket_shutdown(f.toSocket, FALSE, TRUE, nullptr);
    if (p->up.delivered && p->down.delivered) closePipe(p);
    return;
  }
  ++p->ops;
  g_output_stream_close_async(f.to, G_PRIORITY_DEFAULT, p->cancel, onOutputClosed, &f);
}

// Starts passing bytes both ways between an accepted connection (a, over rawA) and the onward one.
void startPipe(Net* net, GSocketConnection* rawA, GIOStream* a, GSocketConnection* b,
               gint64 delayUs) {
  auto* p = new Pipe;
  p->net = net;
  p->delayUs = delayUs;
  p->rawA = rawA;
  p->a = a;
  p->b = b;
  p->up.pipe = p->down.pipe = p;
  p->up.from = g_io_stream_get_input_stream(a);
  p->up.to = g_io_stream_get_output_stream(G_IO_STREAM(b));
  p->up.toSocket = g_socket_connection_get_socket(b);
  p->down.from = g_io_stream_get_input_stream(G_IO_STREAM(b));
  p->down.to = g_io_stream_get_output_stream(a);
  p->down.toSocket = a == G_IO_STREAM(rawA) ? g_socket_connection_get_socket(rawA) : nullptr;
  net->pipes.insert(p);
  readMore(p->up);
  readMore(p->down);
}

struct Connecting {
  Net* net;
  GSocketConnection* rawA;
  GIOStream* a;
  gint64 delayUs;
};

void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connecting*>(data);
  Net* net = c->net;
  --net->connecting;
  GSocketConnection* b = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, nullptr);
  if (!b || g_cancellable_is_cancelled(net->stopping)) {
    if (b) g_object_unref(b);
    g_io_stream_close(G_IO_STREAM(c->rawA), nullptr, nullptr);
    if (c->a != G_IO_STREAM(c->rawA)) g_object_unref(c->a);
    g_object_unref(c->rawA);
  } else {
    setNoDelay(b);
    startPipe(net, c->rawA, c->a, b, c->delayUs);
  }
  delete c;
}

void connectOnward(Net* net, GSocketConnection* rawA, GIOStream* a, GSocketAddress* to,
                   gint64 delayUs) {
  ++net->connecting;
  GSocketClient* client = g_socket_client_new();
  g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(to), net->stopping, onConnected,
                                new Connecting{net, rawA, a, delayUs});
  g_object_unref(client);
}

// A client's connection: its bytes take the delay on their way to the backend, or to the TLS stage
// first, so that the TLS handshake's bytes take it too.
gboolean onOuter(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* net = static_cast<Net*>(data);
  net->connections->fetch_add(1);
  setNoDelay(connection);
  g_object_ref(connection);
  connectOnward(net, connection, G_IO_STREAM(connection),
                net->tlsStage ? net->tlsStage : net->backend, net->delayUs);
  return TRUE;
}

// The TLS stage, behind the delay: TLS with the client, plain bytes with the backend.
gboolean onInner(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* net = static_cast<Net*>(data);
  setNoDelay(connection);
  GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), net->certificate, nullptr);
  if (!tls) return TRUE;
  // A client that ends its side without the TLS close is an end, not an attack on the answer.
  g_tls_connection_set_require_close_notify(G_TLS_CONNECTION(tls), FALSE);
  g_object_ref(connection);
  connectOnward(net, connection, tls, net->backend, 0);
  return TRUE;
}

// A service listening on 127.0.0.1 at a port of its own; gives the port.
int listen(GSocketService* service, GCallback onIncoming, Net* net) {
  GSocketAddress* any = g_inet_socket_address_new_from_string("127.0.0.1", 0);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  const gboolean ok =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), any, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  g_object_unref(any);
  if (!ok) {
    const std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("delay proxy: " + text);
  }
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_signal_connect(service, "incoming", onIncoming, net);
  g_socket_service_start(service);
  return port;
}

}  // namespace

DelayProxy::DelayProxy(const std::string& backendUrl) : DelayProxy(backendUrl, Options{}) {}

DelayProxy::DelayProxy(const std::string& backendUrl, Options options)
    : options_(options), net_(std::make_unique<Net>()) {
  GUri* uri = g_uri_parse(backendUrl.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri || !g_uri_get_host(uri)) {
    if (uri) g_uri_unref(uri);
    throw std::runtime_error("delay proxy: not an address: " + backendUrl);
  }
  int backendPort = g_uri_get_port(uri);
  if (backendPort < 0) backendPort = g_str_equal(g_uri_get_scheme(uri), "https") ? 443 : 80;
  net_->backend = g_inet_socket_address_new_from_string(g_uri_get_host(uri), backendPort);
  g_uri_unref(uri);
  if (!net_->backend) throw std::runtime_error("delay proxy: not an IP address: " + backendUrl);
  net_->delayUs = std::chrono::duration_cast<std::chrono::microseconds>(options_.delay).count();
  net_->connections = &connections_;
  if (options_.tls) {
    net_->certificate =
        g_tls_certificate_new_from_pem(TestAuthority::instance().serverPem().c_str(), -1, nullptr);
    if (!net_->certificate) throw std::runtime_error("delay proxy: no certificate");
    trust_ = std::make_unique<AuthorityTrust>();
  }
  std::promise<int> listening;
  auto port = listening.get_future();
  thread_ = std::thread([net = net_.get(), &listening] {
    g_main_context_push_thread_default(net->context);
    try {
      net->outer = g_socket_service_new();
      if (net->certificate) {
        net->inner = g_socket_service_new();
        const int innerPort = listen(net->inner, G_CALLBACK(onInner), net);
        net->tlsStage = g_inet_socket_address_new_from_string("127.0.0.1", innerPort);
      }
      listening.set_value(listen(net->outer, G_CALLBACK(onOuter), net));
    } catch (...) {
      listening.set_exception(std::current_exception());
      g_main_context_pop_thread_default(net->context);
      return;
    }
    g_main_loop_run(net->loop);
    for (GSocketService* s : {net->outer, net->inner}) {
      if (!s) continue;
      g_socket_service_stop(s);
      g_socket_listener_close(G_SOCKET_LISTENER(s));
    }
    g_cancellable_cancel(net->stopping);
    for (Pipe* p : std::set<Pipe*>(net->pipes)) closePipe(p);
    while (!net->pipes.empty() || net->connecting > 0) g_main_context_iteration(net->context, TRUE);
    g_main_context_pop_thread_default(net->context);
  });
  try {
    port_ = port.get();
  } catch (...) {
    thread_.join();
    throw;
  }
}

DelayProxy::~DelayProxy() {
  g_main_context_invoke(
      net_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      net_->loop);
  thread_.join();
}

std::string DelayProxy::url(const std::string& path) const {
  return (options_.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

}  // namespace http::testing
