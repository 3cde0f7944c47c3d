#include "plugins/secure_storage/secure_storage_plugin.h"

#include <libsecret/secret.h>

#include "plugins/support/plugin_support.h"

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.mervald.oskendel.SecureStorage",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &kSchema;
}

// Which kind of failure the caller sees; the message keeps libsecret's own words.
ui::PlatformException toException(const GError* error) {
  std::string code = "failed";
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    code = "locked";
  } else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
             (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)) {
    code = "no_keyring";
  }
  return ui::PlatformException(code, std::string("secure storage: ") + error->message);
}

struct Call {
  plugins::Pending pending = plugins::makePending();
  void fail(GError* error) {
    pending->completeError(std::make_exception_ptr(toException(error)));
    g_error_free(error);
  }
};

void onLookup(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  gchar* value = secret_password_lookup_finish(result, &error);
  if (error) return call->fail(error);
  call->pending->complete(value ? base::Json(value) : base::Json());
  secret_password_free(value);
}

void onDone(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  // Store and clear share the finish signature; a missing entry to clear is no error.
  secret_password_clear_finish(result, &error);
  if (error) return call->fail(error);
  call->pending->complete(base::Json());
}

void onStored(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  secret_password_store_finish(result, &error);
  if (error) return call->fail(error);
  call->pending->complete(base::Json());
}

base::Future<base::Json> handle(const ui::MethodCall& call) {
  ui::requireObjectArguments(call);
  if (call.method == "read") {
    auto key = ui::requireArgument<std::string>(call, "key");
    auto* c = new Call();
    auto f = c->pending->future();
    secret_password_lookup(schema(), nullptr, onLookup, c, "key", key.c_str(), nullptr);
    return f;
  }
  if (call.method == "write") {
    auto key = ui::requireArgument<std::string>(call, "key");
    auto value = ui::requireArgument<std::string>(call, "value");
    auto* c = new Call();
    auto f = c->pending->future();
    std::string label = "Baltrune: " + key;
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                          nullptr, onStored, c, "key", key.c_str(), nullptr);
    return f;
  }
  if (call.method == "delete") {
    auto key = ui::requireArgument<std::string>(call, "key");
    auto* c = new Call();
    auto f = c->pending->future();
    secret_password_clear(schema(), nullptr, onDone, c, "key", key.c_str(), nullptr);
    return f;
  }
  plugins::unknownMethod(call);
}

}  // namespace

void secure_storage_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  plugins::serveChannel(registrar, handle);
}
