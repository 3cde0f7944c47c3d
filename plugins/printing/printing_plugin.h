// Printing PDF documents the app composed. Channel "baltrune/printing":
//   printPdf {path, jobName?} -> {printed: bool}   the print dialog; false when cancelled
//   savePdf {path, suggestedName?} -> path or null  a save dialog, then a copy of the file
#pragma once

#include "engine/embedding/ui_plugin_registrar.h"

G_BEGIN_DECLS
void printing_plugin_register_with_registrar(UiPluginRegistrar* registrar);
G_END_DECLS
