/*
 * Answers read, write and delete by starting libsecret's asynchronous calls. handle checks the
 * arguments, creates a Call and returns its future at once; the finish callback, run later by the
 * main loop, takes the Call back, completes it with a value or an error and frees it. The
 * library's functions are reached through secret(), so the callbacks and the error mapping rely on
 * the same table of loaded pointers.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <optional>
#include <type_traits>

#include "plugins/secure_storage/secure_storage_schema.h"
#include "plugins/support/plugin_support.h"

namespace {

using secure_storage::schema;

// libsecret is loaded with the first call: linking it would load it (and run its set-up) at every
// start of the program, before the window shows. Only the declarations are used here.
struct Secret {
  // decltype takes the type from the header without using the function, so the pointers match the
  // declared signatures and nothing has to be linked.
  decltype(&secret_password_lookup) lookup;
  decltype(&secret_password_lookup_finish) lookupFinish;
  decltype(&secret_password_store) store;
  decltype(&secret_password_store_finish) storeFinish;
  decltype(&secret_password_clear) clear;
  decltype(&secret_password_clear_finish) clearFinish;
  decltype(&secret_password_free) free;
  // The SECRET_ERROR macro calls this function, so the error domain has to be fetched through the
  // table as well.
  decltype(&secret_error_get_quark) errorQuark;
};

// Loads the table once. The static also keeps a failure, so a libsecret installed later is found
// only after a restart, and every call until then throws no_keyring.
const Secret& secret() {
  static const std::optional<Secret> api = []() -> std::optional<Secret> {
    void* lib = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return std::nullopt;
    auto load = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    Secret s;
    // One missing symbol rejects the whole table, so callers need not check single pointers.
    if (!load(s.lookup, "secret_password_lookup") ||
        !load(s.lookupFinish, "secret_password_lookup_finish") ||
        !load(s.store, "secret_password_store") ||
        !load(s.storeFinish, "secret_password_store_finish") ||
        !load(s.clear, "secret_password_clear") ||
        !load(s.clearFinish, "secret_password_clear_finish") ||
        !load(s.free, "secret_password_free") || !load(s.errorQuark, "secret_error_get_quark"))
      return std::nullopt;
    return s;
  }();
  if (!api) throw ui::PlatformException("no_keyring", "secure storage: libsecret cannot be loaded");
  return *api;
}

// Which kind of failure the caller sees; the message keeps libsecret's own words.
ui::PlatformException toException(const GError* error) {
  std::string code = "failed";
  const GQuark secretError = secret().errorQuark();
  // Codes are compared only together with their domain, as the same number means something else in
  // another. A locked keyring gives locked, any D-Bus or GIO error gives no_keyring, and the rest
  // stays failed.
  if (error->domain == secretError && error->code == SECRET_ERROR_IS_LOCKED) {
    code = "locked";
  } else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
             (error->domain == secretError && error->code == SECRET_ERROR_NO_SUCH_OBJECT)) {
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
  gchar* value = secret().lookupFinish(result, &error);
  if (error) return call->fail(error);
  // No value and no error means that the key has no entry, which the caller sees as null.
  call->pending->complete(value ? base::Json(value) : base::Json());
  // libsecret's own free wipes the secret before giving the memory back.
  secret().free(value);
}

void onDone(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  // Store and clear share the finish signature; a missing entry to clear is no error.
  secret().clearFinish(result, &error);
  if (error) return call->fail(error);
  call->pending->complete(base::Json());
}

void onStored(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  secret().storeFinish(result, &error);
  if (error) return call->fail(error);
  call->pending->complete(base::Json());
}

base::Future<base::Json> handle(const ui::MethodCall& call) {
  ui::requireObjectArguments(call);
  if (call.method == "read") {
    auto key = ui::requireArgument<std::string>(call, "key");
    auto* c = new Call();
    auto f = c->pending->future();
    // The trailing nullptr ends the list of attribute names and values; c now belongs to onLookup.
    secret().lookup(schema(), nullptr, onLookup, c, "key", key.c_str(), nullptr);
    return f;
  }
  if (call.method == "write") {
    auto key = ui::requireArgument<std::string>(call, "key");
    auto value = ui::requireArgument<std::string>(call, "value");
    auto* c = new Call();
    auto f = c->pending->future();
    const std::string label = secure_storage::labelOf(key);
    // The key is the only attribute given, so writing it again replaces the entry rather than
    // adding a second.
    secret().store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                   onStored, c, "key", key.c_str(), nullptr);
    return f;
  }
  if (call.method == "delete") {
    auto key = ui::requireArgument<std::string>(call, "key");
    auto* c = new Call();
    auto f = c->pending->future();
    secret().clear(schema(), nullptr, onDone, c, "key", key.c_str(), nullptr);
    return f;
  }
  plugins::unknownMethod(call);
}

}  // namespace

void secure_storage_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  plugins::serveChannel(registrar, handle);
}
