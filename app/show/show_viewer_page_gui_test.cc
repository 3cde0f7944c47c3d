// The bundled viewer page in WebKit under Xvfb: it loads its own library and a served model, draws
// it, orbits on a drag, moves to a view on request, and fetches nothing but the model.
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/show/show_viewer_page.h"
#include "base/json.h"

namespace app {
namespace {

using base::Json;

// A red box, 2 wide, 2 high, 2 deep, standing on the floor, unlit so its colour is exact.
std::string boxGlb() {
  // The corners span -1 to 1 in x and z and 0 to 2 in y; the accessor's min and max below repeat
  // these bounds and must change with them.
  const float p[8][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 2, -1}, {-1, 2, -1},
                         {-1, 0, 1},  {1, 0, 1},  {1, 2, 1},  {-1, 2, 1}};
  // Twelve triangles, two for each face, index the eight corners: 12 * 3 = 36.
  const uint16_t idx[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                            3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  // The buffer holds 8 * 3 * 4 = 96 bytes of positions followed by 36 * 2 = 72 bytes of indices.
  // The second buffer view therefore starts at sizeof p, and 168 is already a multiple of four, so
  // the padding loop adds nothing for this shape.
  std::string bin(reinterpret_cast<const char*>(p), sizeof p);
  bin.append(reinterpret_cast<const char*>(idx), sizeof idx);
  while (bin.size() % 4) bin.push_back('\0');
  Json gltf = {
      {"asset", {{"version", "2.0"}}},
      {"extensionsUsed", {"KHR_materials_unlit"}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"mesh", 0}}}},
      {"meshes",
       {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"material", 0}}}}}}},
      {"materials",
       {{{"pbrMetallicRoughness", {{"baseColorFactor", {1.0, 0.0, 0.0, 1.0}}}},
         {"extensions", {{"KHR_materials_unlit", Json::object()}}}}}},
      {"buffers", {{{"byteLength", bin.size()}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", sizeof p}, {"target", 34962}},
        {{"buffer", 0}, {"byteOffset", sizeof p}, {"byteLength", sizeof idx}, {"target", 34963}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", 5126},
         {"count", 8},
         {"type", "VEC3"},
         {"min", {-1, 0, -1}},
         {"max", {1, 2, 1}}},
        {{"bufferView", 1}, {"componentType", 5123}, {"count", 36}, {"type", "SCALAR"}}}},
  };
  // GLB chunks must end on a four-byte boundary. Spaces pad the JSON because a parser ignores them
  // after the closing brace.
  std::string json = gltf.dump();
  while (json.size() % 4) json.push_back(' ');
  // Copies the integer in the machine's byte order, which matches the format only on a
  // little-endian host.
  auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  std::string out;
  u32(out, 0x46546C67);
  u32(out, 2);
  // The total counts the 12-byte file header, an 8-byte header for each of the two chunks, and
  // both padded chunks.
  u32(out, 12 + 8 + json.size() + 8 + bin.size());
  u32(out, json.size());
  u32(out, 0x4E4F534A);
  out += json;
  u32(out, bin.size());
  u32(out, 0x004E4942);
  out += bin;
  return out;
}

// Serves the box at /box.glb and remembers every path asked for.
class ModelServer {
 public:
  // Requests are handled on up to two worker threads, so the list of paths needs the mutex, while
  // the model bytes are fixed before the service starts and are only read.
  ModelServer() : glb_(boxGlb()) {
    service_ = g_threaded_socket_service_new(2);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the port actually
    // taken is read back from the bound address.
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), any, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    // The handler receives this object as a bare pointer, so the server must stay where it is for
    // as long as it serves.
    g_signal_connect(service_, "run", G_CALLBACK(&ModelServer::onRun), this);
    g_socket_service_start(service_);
  }
  ~ModelServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy made under the lock, since a worker may append while the caller is still
  // comparing.
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  // Runs on a worker thread and answers one request per connection, then closes it.
  static gboolean onRun(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                        ModelServer* self) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    std::string request;
    char buf[1024];
    // Reads up to the blank line that ends the request head. A closed connection, a read error or
    // 16384 bytes also ends the loop; a body is not waited for.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
      if (n <= 0) break;
      request.append(buf, n);
    }
    // "GET /box.glb HTTP/1.1" splits into the method GET and the path /box.glb; an empty request
    // leaves both empty.
    std::istringstream line(request);
    std::string method, path;
    line >> method >> path;
    // A preflight is recorded as "OPTIONS /box.glb", so it would show up as an extra entry in a
    // test's path list, and it is answered with 404.
    if (method == "OPTIONS") path = "OPTIONS " + path;
    {
      // The path is recorded before the reply goes out, so a page that already has its model has
      // also left its entry here.
      std::lock_guard lock(self->mutex_);
      self->paths_.push_back(path);
    }
    bool found = path == "/box.glb";
    std::string body = found ? self->glb_ : std::string("no such file");
    // The page has a file base address, so the model is a cross-origin fetch and needs the
    // allow-origin header to be readable.
    std::string head =
        std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
        "\r\nContent-Type: " + (found ? "model/gltf-binary" : "text/plain") +
        "\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n";
    std::string reply = head + body;
    g_output_stream_write_all(out, reply.data(), reply.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }

  std::string glb_;
  GSocketService* service_ = nullptr;
  guint16 port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// WebKit delivers its results through the default main context, so waiting has to keep iterating
// it. The iteration does not block, which lets the time limit be checked about every 2 ms, and a
// condition that already holds returns at once.
bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// A file that cannot be opened yields an empty string; as a template that makes
// buildShowViewerHtml throw for the missing marker.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wraps a window with one web view and makes WebKit's asynchronous calls look synchronous by
// spinning the main loop until each callback has run. Use it from the thread that initialized GTK.
class Page {
 public:
  Page() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 480, 360);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_webgl(settings, TRUE);
    // Sends the page's console output to the test log, where script errors can be read when a wait
    // times out.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    // The view holds its own reference to the settings, so ours is released here.
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }
  // Destroying the window also destroys the web view inside it.
  ~Page() { gtk_widget_destroy(window_); }

  void load(const std::string& html) {
    // The template's own address serves as the base, so relative links in the HTML resolve inside
    // the assets folder.
    std::string base = std::string("file://") + BALTRUNE_SHOW_ASSETS + "/viewer.html";
    webkit_web_view_load_html(view_, html.c_str(), base.c_str());
  }

  // The statement's value as text ("" for a value that is not text); nullopt when it threw.
  std::optional<std::string> run(const std::string& statement) {
    struct Result {
      bool done = false;
      std::optional<std::string> value;
    };
    // The result is shared between this call and the callback. If the wait gives up after 30
    // seconds, a late callback still writes to live memory; the caller then gets nullopt, just as
    // for a statement that threw.
    auto result = std::make_shared<Result>();
    auto* hold = new std::shared_ptr<Result>(result);
    webkit_web_view_evaluate_javascript(
        view_, statement.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          // Takes over the heap-allocated holder, so it is freed whether the statement succeeded
          // or failed.
          std::unique_ptr<std::shared_ptr<Result>> r(static_cast<std::shared_ptr<Result>*>(data));
          GError* error = nullptr;
          JSCValue* v =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
          if (v) {
            if (jsc_value_is_string(v)) {
              g_autofree char* s = jsc_value_to_string(v);
              (*r)->value = s;
            } else {
              (*r)->value = "";
            }
            g_object_unref(v);
          } else {
            g_clear_error(&error);
          }
          (*r)->done = true;
        },
        hold);
    spinUntil([&] { return result->done; }, std::chrono::seconds(30));
    return result->value;
  }

  // The page's camera report, once the page has set its model to `state`.
  Json waitForModel(const std::string& state) {
    Json camera;
    bool ok = spinUntil(
        [&] {
          // Until the page's script has defined the function, the typeof guard yields '' and the
          // poll goes on without a script error.
          auto text = run("typeof baltruneShowCamera === 'function' ? baltruneShowCamera() : ''");
          if (!text || text->empty()) return false;
          // The last report is kept outside the lambda, so a timeout can print the state in which
          // the page got stuck.
          camera = Json::parse(*text);
          return camera["model"] == state;
        },
        std::chrono::seconds(90));
    EXPECT_TRUE(ok) << "model never reached " << state << ": " << camera.dump();
    return camera;
  }

  // Share of the visible pixels that are clearly red.
  double redShare() {
    cairo_surface_t* shot = nullptr;
    bool done = false;
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* out = static_cast<std::pair<cairo_surface_t**, bool*>*>(data);
          *out->first = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
          *out->second = true;
          delete out;
        },
        new std::pair<cairo_surface_t**, bool*>(&shot, &done));
    spinUntil([&] { return done; }, std::chrono::seconds(30));
    // Without a picture the share is 0, which a polling caller simply takes as not drawn yet.
    if (!shot) return 0;
    cairo_surface_t* image = cairo_surface_map_to_image(shot, nullptr);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    // Rows are stride bytes apart, which may be more than w * 4, so the row offset must use the
    // stride.
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    long red = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t px;
        std::memcpy(&px, data + y * stride + x * 4, 4);
        // The pixel is one native 32-bit value with red in bits 16 to 23: 0xffff0000 gives r =
        // 255, g = 0, b = 0 and counts as red. The limits leave some room for blended edges.
        int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        if (r > 180 && g < 60 && b < 60) ++red;
      }
    }
    // The mapped image has to be unmapped before the surface it came from is destroyed.
    cairo_surface_unmap_image(shot, image);
    cairo_surface_destroy(shot);
    return w * h ? double(red) / (w * h) : 0;
  }

  GtkWidget* window() { return window_; }

 private:
  GtkWidget* window_;
  WebKitWebView* view_;
};

// The orbit controls re-derive the camera from angles, so positions come back within rounding.
::testing::AssertionResult near(const Json& got, std::array<double, 3> want) {
  // Checks the shape before indexing, so a missing position fails with its text and not with a
  // JSON exception.
  if (!got.is_array() || got.size() != 3) return ::testing::AssertionFailure() << got.dump();
  for (int i = 0; i < 3; ++i) {
    if (!got[i].is_number() || std::abs(got[i].get<double>() - want[i]) > 1e-6)
      return ::testing::AssertionFailure() << got.dump();
  }
  return ::testing::AssertionSuccess();
}

std::string viewerTemplate() {
  return readFile(std::string(BALTRUNE_SHOW_ASSETS) + "/viewer.html");
}

class ShowViewerPageGui : public ::testing::Test {
 protected:
  // Without a display the tests are skipped, but a missing library fails them, so an incomplete
  // setup does not go unnoticed.
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(g_file_test(BALTRUNE_SHOW_ASSETS "/lib/three-bundle.js", G_FILE_TEST_EXISTS))
        << "the viewer's library is not installed (scripts/setup installs it)";
  }
};

TEST_F(ShowViewerPageGui, DrawsTheServedModelOrbitsAndMovesToAView) {
  // Declared before the page and so destroyed after it: the server is there for as long as the
  // page can ask for something.
  ModelServer server;
  Page page;
  page.load(buildShowViewerHtml("equipment", server.url("/box.glb"), viewerTemplate(), "front",
                                ShowCameraView::defaults()));
  Json start = page.waitForModel("model");
  EXPECT_TRUE(near(start["position"], {7.2, 2.2, 0.2}));
  EXPECT_TRUE(near(start["target"], {0.4, 1.0, 0.0}));
  // The model can be set before its first frame is visible, so the picture is polled. In a view of
  // 480 by 360, 2 percent is 3456 red pixels.
  ASSERT_TRUE(spinUntil([&] { return page.redShare() > 0.02; }, std::chrono::seconds(30)))
      << "the box is not on screen";

  // A drag across the page with the real pointer; other tests' windows may share the display.
  gtk_window_set_keep_above(GTK_WINDOW(page.window()), TRUE);
  gtk_window_present(GTK_WINDOW(page.window()));
  // xdotool addresses the window by its X11 id, so this step needs an X display.
  Window xid = GDK_WINDOW_XID(gtk_widget_get_window(page.window()));
  // Presses at the middle of the 480 by 360 window and drags in two steps to (340, 190), still
  // inside it. The pauses separate the moves so that the page sees a drag and not a single jump.
  std::string drag = "xdotool mousemove --window " + std::to_string(xid) +
                     " 240 180 mousedown 1 mousemove_relative --sync 40 0 sleep 0.1 "
                     "mousemove_relative --sync 60 10 sleep 0.1 mouseup 1";
  ASSERT_EQ(std::system(drag.c_str()), 0);
  // xdotool can finish before the page has handled the events, so the camera is polled for a
  // change.
  bool moved = spinUntil(
      [&] {
        return Json::parse(page.run("baltruneShowCamera()").value_or("{}"))["position"] !=
               start["position"];
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(moved) << "the drag left the camera where it was";

  EXPECT_TRUE(page.run(showApplyViewStatement("top")).has_value());
  // Read once without polling, so the statement has to move the camera at once. Both position and
  // target must match although the drag has just changed the orbit.
  Json top = Json::parse(page.run("baltruneShowCamera()").value_or("{}"));
  EXPECT_TRUE(near(top["position"], {0.2, 9.5, 0.4}));
  EXPECT_TRUE(near(top["target"], {0.0, 0.4, 0.0}));

  // Exactly one entry: no preflight, no second fetch and no other file from this server.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/box.glb"}));
}

TEST_F(ShowViewerPageGui, WithoutAModelTheStandInBoxIsDrawn) {
  Page page;
  // The link is not an accepted model address, so the page gets an empty glbUrl; with no views and
  // no id it starts at the first default view, whose position is checked below.
  page.load(
      buildShowViewerHtml("equipment", "javascript:alert(1)", viewerTemplate(), std::nullopt, {}));
  Json camera = page.waitForModel("placeholder");
  EXPECT_TRUE(near(camera["position"], {6.4, 3.2, 6.8}));
}

TEST_F(ShowViewerPageGui, APlantedScriptIsRefused) {
  ModelServer server;
  std::string planted = viewerTemplate();
  auto head = planted.find("</head>");
  ASSERT_NE(head, std::string::npos);
  // Plants two scripts, one loaded from the server and one inline, because each could be let
  // through on its own. The last two checks cover them separately: the variable for the inline
  // one, the path list for the other.
  planted.insert(head, "<script src=\"" + server.url("/evil.js") +
                           "\"></script><script>window.plantedRan = 1;</script>");
  Page page;
  page.load(buildShowViewerHtml("equipment", std::nullopt, planted, std::nullopt, {}));
  // Reaching this state shows that the page's own script has run, so the planted ones, which stand
  // earlier in the document, have had their turn.
  page.waitForModel("placeholder");
  EXPECT_EQ(page.run("String(typeof window.plantedRan)"), "undefined");
  EXPECT_EQ(server.paths(), std::vector<std::string>{});
}

}  // namespace
}  // namespace app
