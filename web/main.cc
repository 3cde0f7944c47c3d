// oskendel_web: serves the app's public pages (client portal, machine status, public quote form,
// booking page) to customers' browsers, against the backend with its public key only.
//   oskendel_web [--host ADDRESS] [--port N] [--origin URL] [--backend-url URL] [--anon-key KEY]
//                [--max-sessions N] [--idle-seconds N] [--session-megabytes N]
// The backend's address and key default to $BALTRUNE_BACKEND_URL and $BALTRUNE_ANON_KEY. Prints
// "WEB_ORIGIN=<origin>" once it listens.
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/utils/network_image_loader.h"
#include "engine/render_html/html_session.h"
#include "engine/layout/icon_fonts.h"
#include "engine/widgets/text.h"
#include "web/html_pages.h"
#include "web/page_links.h"
#include "web/web_server.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int usage() {
  std::fprintf(stderr,
               "usage: oskendel_web [--host ADDRESS] [--port N] [--origin URL] [--backend-url URL]\n"
               "                    [--anon-key KEY] [--max-sessions N] [--idle-seconds N]\n"
               "                    [--session-megabytes N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  web::ServerOptions options;
  std::string backendUrl = env("BALTRUNE_BACKEND_URL");
  std::string anonKey = env("BALTRUNE_ANON_KEY");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--host") options.host = value;
    else if (arg == "--port") options.port = std::atoi(value.c_str());
    else if (arg == "--origin") options.origin = value;
    else if (arg == "--backend-url") backendUrl = value;
    else if (arg == "--anon-key") anonKey = value;
    else if (arg == "--max-sessions") options.maxSessions = std::strtoul(value.c_str(), nullptr, 10);
    else if (arg == "--idle-seconds") options.idleTimeout = std::chrono::seconds(std::atoi(value.c_str()));
    else if (arg == "--session-megabytes") options.maxSessionBytes = std::strtoul(value.c_str(), nullptr, 10) << 20;
    else return usage();
  }
  if (backendUrl.empty() || anonKey.empty()) {
    std::fprintf(stderr, "oskendel_web: the backend's address and public key are needed "
                         "(--backend-url, --anon-key or BALTRUNE_BACKEND_URL, BALTRUNE_ANON_KEY)\n");
    return 2;
  }
  // Nobody signs in here: the client holds the public key only, and the backend checks each
  // page's token.
  app::SupaLoom::reinitialize(anonKey, backendUrl);
  ui::ImageLoader::install(app::makeAppImageLoader());
  const auto channels = web::installPageChannels();

  try {
    web::WebServer server(options, web::publicPageSessions());
    const std::string script(ui::html::clientScript());
    server.serveFile("/_/client.js", "text/javascript; charset=utf-8", script);
    server.serveFonts(ui::fontFolders());
    // The pages' links and a checkout's return addresses name this server.
    setenv("BALTRUNE_WEB_ORIGIN", server.origin().c_str(), 1);
    std::printf("WEB_ORIGIN=%s\n", server.origin().c_str());
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_web: %s\n", e.what());
    return 1;
  }
  app::SupaLoom::dispose();
  return 0;
}
