/*
 * Turns each channel call into a modal GTK file chooser and its response into the call's result.
 * showDialog checks the arguments, builds the chooser and returns a future at once; onResponse
 * later reads the choice, destroys the dialog and completes that future. Between the two a
 * heap-allocated Dialog carries the pending result, and the response handler owns it.
 * fileFiltersFrom needs no dialog and works on bare JSON.
 */
#include "plugins/file_selector/file_selector_plugin.h"

#include "plugins/support/plugin_support.h"

namespace plugins {
namespace {

[[noreturn]] void badTypes(const std::string& why) {
  throw ui::PlatformException(ui::kBadArguments, "acceptedTypes: " + why);
}

// A missing or null key gives an empty list, while a value of another type, or an empty text in
// the list, is refused.
std::vector<std::string> textList(const base::Json& group, const char* key) {
  std::vector<std::string> out;
  auto it = group.find(key);
  if (it == group.end() || it->is_null()) return out;
  if (!it->is_array()) badTypes(std::string(key) + " must be a list");
  for (const auto& v : *it) {
    if (!v.is_string() || v.get<std::string>().empty())
      badTypes(std::string(key) + " must hold non-empty texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<GtkFileFilter*> fileFiltersFrom(const base::Json& acceptedTypes) {
  // With no filter at all the chooser shows every file.
  if (acceptedTypes.is_null()) return {};
  if (!acceptedTypes.is_array()) badTypes("must be a list");
  std::vector<GtkFileFilter*> filters;
  try {
    for (const auto& group : acceptedTypes) {
      if (!group.is_object()) badTypes("each entry must be an object");
      auto label = base::json::field<std::string>(group, "label");
      if (label.wrongType()) badTypes("label must be a text");
      auto extensions = textList(group, "extensions");
      auto mimeTypes = textList(group, "mimeTypes");
      // A GTK filter without rules accepts no file, so such an entry would only offer an empty
      // view.
      if (extensions.empty() && mimeTypes.empty()) badTypes("an entry names no type");
      // A new filter has a floating reference; sinking it makes it a real one, which the caller of
      // this function must release.
      GtkFileFilter* filter = GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new()));
      // Listed before anything further can throw, so the catch below releases it too.
      filters.push_back(filter);
      gtk_file_filter_set_name(filter, label.valueOr("Files").c_str());
      for (const auto& ext : extensions) {
        // Extensions match whatever their case on disk.
        std::string pattern = "*.";
        // Each letter becomes a pair: "png" gives "*.[pP][nN][gG]" and "mp4" gives "*.[mM][pP]4".
        for (char c : ext) {
          if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
          } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '/') {
            // Left in, the star of "p*g" would give "*.[pP]*[gG]", which also matches "a.prog".
            badTypes("extension \"" + ext + "\" holds a pattern character");
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
      for (const auto& mime : mimeTypes) gtk_file_filter_add_mime_type(filter, mime.c_str());
    }
  } catch (...) {
    for (auto* f : filters) g_object_unref(f);
    throw;
  }
  return filters;
}

namespace {

struct Dialog {
  Pending pending = makePending();
  bool single = false;  // one path or null, not a list
};

// Runs once per dialog and takes ownership of data, which d frees on return.
void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Dialog> d(static_cast<Dialog*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Stands for every response but accept, closing the window included: null for a single path, []
  // for a list.
  base::Json result = d->single ? base::Json() : base::Json::array();
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) {
      if (d->single) {
        result = static_cast<const char*>(l->data);
        break;
      }
      result.push_back(static_cast<const char*>(l->data));
    }
    g_slist_free_full(files, g_free);
  }
  // The file names had to be copied out before this, since the chooser is gone afterwards.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  d->pending->complete(std::move(result));
}

base::Future<base::Json> showDialog(const ui::MethodCall& call, const ViewRef& view) {
  ui::requireObjectArguments(call);
  const bool save = call.method == "saveFile";
  // A folder is chosen by its path; nothing in it is read.
  const bool folder = call.method == "openDirectory";
  if (!save && !folder && call.method != "openFile") unknownMethod(call);
  auto title = optionalArgument<std::string>(call, "title",
                                             save     ? "Save File"
                                             : folder ? "Select Folder"
                                                      : "Open File");
  auto initialDirectory = optionalArgument<std::string>(call, "initialDirectory", "");
  auto suggestedName = optionalArgument<std::string>(call, "suggestedName", "");
  bool multiple = !save && !folder && optionalArgument<bool>(call, "multiple", false);
  // Made last of the arguments, because the filters are bare references that a later refusal would
  // leave behind.
  auto filters = folder ? std::vector<GtkFileFilter*>()
                        : fileFiltersFrom(call.arguments.is_object() &&
                                                  call.arguments.contains("acceptedTypes")
                                              ? call.arguments["acceptedTypes"]
                                              : base::Json());

  const GtkFileChooserAction action = save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), view.window(), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL,
                                                  save     ? "_Save"
                                                  : folder ? "_Select"
                                                           : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // GTK asks about an existing file itself, before it sends the accept response.
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!initialDirectory.empty())
    gtk_file_chooser_set_current_folder(chooser, initialDirectory.c_str());
  if (save && !suggestedName.empty())
    gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  for (auto* f : filters) {
    gtk_file_chooser_add_filter(chooser, f);
    // The chooser took its own reference, so ours can go.
    g_object_unref(f);
  }
  auto* d = new Dialog{makePending(), save || folder};
  // Taken before the dialog is shown, as the response deletes d.
  auto future = d->pending->future();
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), d);
  // Showing the dialog instead of running it keeps this call from blocking; the main loop delivers
  // the response.
  gtk_widget_show(dialog);
  return future;
}

}  // namespace
}  // namespace plugins

void file_selector_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  auto view = std::make_shared<plugins::ViewRef>(ui_plugin_registrar_get_view(registrar));
  plugins::serveChannel(
      registrar, [view](const ui::MethodCall& call) { return plugins::showDialog(call, *view); });
}
