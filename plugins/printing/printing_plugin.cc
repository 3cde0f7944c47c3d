/*
 * Serves two channel calls that each open a GTK dialog and answer later. Before the dialog opens,
 * the path is checked and the call's state goes into a heap object, whose pointer travels through
 * the GTK callbacks as user data. The callback that receives it takes ownership and has to answer
 * the call or pass it on. Printing has two such steps, the dialog's response and the end of the
 * job; saving has one.
 */
#include "plugins/printing/printing_plugin.h"

#include <gtk/gtkunixprint.h>

#include "plugins/support/plugin_support.h"

namespace {

// A missing file or a folder ends in not_found; a path that is not text fails earlier, in
// requireArgument. The content of the file is not looked at.
std::string requirePdf(const ui::MethodCall& call) {
  auto path = ui::requireArgument<std::string>(call, "path");
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
    throw ui::PlatformException("not_found", "no PDF file at " + path);
  return path;
}

// Takes over the error and frees it once its text is in the exception, so it must be set and not
// used again by the caller.
ui::PlatformException fromError(const char* what, GError* error) {
  ui::PlatformException e("failed", std::string(what) + ": " + error->message);
  g_error_free(error);
  return e;
}

struct PrintCall {
  plugins::Pending pending = plugins::makePending();
  std::string path;
  std::string jobName;
};

void onJobDone(GtkPrintJob*, gpointer data, const GError* error) {
  std::unique_ptr<PrintCall> call(static_cast<PrintCall*>(data));
  if (error) {
    call->pending->completeError(std::make_exception_ptr(
        ui::PlatformException("failed", std::string("printing failed: ") + error->message)));
    return;
  }
  call->pending->complete(base::Json{{"printed", true}});
}

void onPrintResponse(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PrintCall> call(static_cast<PrintCall*>(data));
  auto* unixDialog = GTK_PRINT_UNIX_DIALOG(dialog);
  // Any response but OK counts as cancelled, also closing the window, and is a normal result
  // rather than an error.
  if (response != GTK_RESPONSE_OK) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    call->pending->complete(base::Json{{"printed", false}});
    return;
  }
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unixDialog);
  // The job is the PDF file itself, unconverted.
  if (!printer || !gtk_printer_accepts_pdf(printer)) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    call->pending->completeError(std::make_exception_ptr(
        ui::PlatformException("unsupported", "the chosen printer does not take PDF documents")));
    return;
  }
  // The settings come with a reference of their own, dropped below; the page setup and the printer
  // are borrowed from the dialog. The job must therefore be made before the dialog is destroyed.
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unixDialog);
  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(unixDialog);
  GtkPrintJob* job = gtk_print_job_new(call->jobName.c_str(), printer, settings, setup);
  g_object_unref(settings);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  GError* error = nullptr;
  if (!gtk_print_job_set_source_file(job, call->path.c_str(), &error)) {
    call->pending->completeError(std::make_exception_ptr(fromError("printing failed", error)));
    g_object_unref(job);
    return;
  }
  // From here onJobDone owns the call. Left in the unique_ptr, it would be freed on return, before
  // the job has finished.
  auto* pending = call.release();
  gtk_print_job_send(job, onJobDone, pending, nullptr);
  g_object_unref(job);
}

base::Future<base::Json> printPdf(const ui::MethodCall& call, const plugins::ViewRef& view) {
  // Braces evaluate from left to right, so the path is checked before jobName, and a throw here
  // frees the half-built object before a dialog exists.
  auto* c = new PrintCall{plugins::makePending(), requirePdf(call),
                          ui::optionalArgument<std::string>(call, "jobName", "Baltrune")};
  auto future = c->pending->future();
  GtkWidget* dialog = gtk_print_unix_dialog_new("Print", view.window());
  gtk_print_unix_dialog_set_manual_capabilities(GTK_PRINT_UNIX_DIALOG(dialog),
                                                GTK_PRINT_CAPABILITY_COPIES);
  g_signal_connect(dialog, "response", G_CALLBACK(onPrintResponse), c);
  gtk_widget_show(dialog);
  return future;
}

struct SaveCall {
  plugins::Pending pending = plugins::makePending();
  std::string path;
};

void onSaveResponse(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveCall> call(static_cast<SaveCall*>(data));
  // The name has to be read while the dialog still exists. It is null after a cancel, which
  // becomes the null answer below.
  g_autofree gchar* target = response == GTK_RESPONSE_ACCEPT
                                 ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                 : nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!target) {
    call->pending->complete(base::Json());
    return;
  }
  g_autoptr(GFile) from = g_file_new_for_path(call->path.c_str());
  g_autoptr(GFile) to = g_file_new_for_path(target);
  GError* error = nullptr;
  // The chooser has already asked about replacing a file, and without the overwrite flag the copy
  // would fail on an existing one.
  if (!g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error)) {
    call->pending->completeError(std::make_exception_ptr(fromError("saving failed", error)));
    return;
  }
  call->pending->complete(base::Json(target));
}

base::Future<base::Json> savePdf(const ui::MethodCall& call, const plugins::ViewRef& view) {
  auto* c = new SaveCall{plugins::makePending(), requirePdf(call)};
  auto name = ui::optionalArgument<std::string>(call, "suggestedName", "document.pdf");
  auto future = c->pending->future();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "Save PDF", view.window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
      "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(onSaveResponse), c);
  gtk_widget_show(dialog);
  return future;
}

}  // namespace

void printing_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto view = std::make_shared<plugins::ViewRef>(ui_plugin_registrar_get_view(registrar));
  plugins::serveChannel(registrar, [view](const ui::MethodCall& call) {
    ui::requireObjectArguments(call);
    if (call.method == "printPdf") return printPdf(call, *view);
    if (call.method == "savePdf") return savePdf(call, *view);
    // Has to leave by an exception, as no value is returned after it.
    plugins::unknownMethod(call);
  });
}
