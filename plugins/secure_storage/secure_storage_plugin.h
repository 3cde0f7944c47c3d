// Secure storage on the desktop keyring (Secret Service). Channel "baltrune/secure_storage":
//   read {key} -> text or null, write {key, value} -> null, delete {key} -> null.
// Errors: "no_keyring" (no Secret Service), "locked", "failed".
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void secure_storage_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
