/*
 * Warms up the engine before the application object exists; GApplication's status becomes the exit
 * code.
 */
#include "engine/embedding/ui_engine_project.h"
#include "runner/my_application.h"

int main(int argc, char** argv) {
  ui_engine_warm_up();
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
