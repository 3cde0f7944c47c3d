// Opens http(s), mailto, tel and sms links with the desktop's default handler.
// Channel "baltrune/url_launcher": launch {url} -> true; failure code "launch_failed" whose
// message is the failure itself.
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void url_launcher_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
