// Desktop notifications over org.freedesktop.Notifications on the session bus. Channel
// "baltrune/notifications":
//   show {id, title, body, payload} -> null   shows or replaces the notification of id
//   withdraw {id} -> null                      removes it (nothing when none is shown)
// and calls to the app on the same channel:
//   onActivated {id, payload}                  the user clicked a notification of this process
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void notifications_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
