/*
 * Implements the registrar a plugin is given and the registry interface that hands it out. A
 * request goes through the registry's interface table to the implementing object, and the
 * registrar made for it carries a copied name, a weak link to the view and a borrowed endpoint.
 * The registrar may outlive its view: GObject then clears the link, and the view getter returns
 * null.
 */
#include "engine/embedding/ui_plugin_registrar.h"

#include "engine/embedding/ui_plugin_registry.h"

struct _UiPluginRegistrar {
  GObject parent_instance;
  gchar* name;
  GtkWidget* view;  // weak
  // Borrowed: neither dispose nor finalize releases it.
  ui::MessageEndpoint* endpoint;
};

G_DEFINE_TYPE(UiPluginRegistrar, ui_plugin_registrar, G_TYPE_OBJECT)
G_DEFINE_INTERFACE(UiPluginRegistry, ui_plugin_registry, G_TYPE_OBJECT)

static void ui_plugin_registry_default_init(UiPluginRegistryInterface*) {}

UiPluginRegistrar* ui_plugin_registry_get_registrar_for_plugin(UiPluginRegistry* registry,
                                                               const gchar* name) {
  g_return_val_if_fail(UI_IS_PLUGIN_REGISTRY(registry), nullptr);
  g_return_val_if_fail(name != nullptr, nullptr);
  return UI_PLUGIN_REGISTRY_GET_IFACE(registry)->get_registrar_for_plugin(registry, name);
}

static void ui_plugin_registrar_dispose(GObject* object) {
  UiPluginRegistrar* self = UI_PLUGIN_REGISTRAR(object);
  // Dispose can run more than once, and the view may have gone first; in both cases the pointer is
  // null and there is nothing to unhook. Without the removal, GObject would later write null into
  // freed registrar memory.
  if (self->view) {
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  G_OBJECT_CLASS(ui_plugin_registrar_parent_class)->dispose(object);
}

static void ui_plugin_registrar_finalize(GObject* object) {
  // Freed here and not in dispose, so the name stays readable until the last reference is gone.
  g_free(UI_PLUGIN_REGISTRAR(object)->name);
  G_OBJECT_CLASS(ui_plugin_registrar_parent_class)->finalize(object);
}

static void ui_plugin_registrar_class_init(UiPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = ui_plugin_registrar_dispose;
  G_OBJECT_CLASS(klass)->finalize = ui_plugin_registrar_finalize;
}

static void ui_plugin_registrar_init(UiPluginRegistrar*) {}

UiPluginRegistrar* ui_plugin_registrar_new(const gchar* name, GtkWidget* view,
                                           ui::MessageEndpoint* endpoint) {
  auto* self = UI_PLUGIN_REGISTRAR(g_object_new(UI_TYPE_PLUGIN_REGISTRAR, nullptr));
  self->name = g_strdup(name);
  self->view = view;
  // Registers the address of the field itself, so view must be a live GObject, and self must
  // unhook it before it is freed.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));
  self->endpoint = endpoint;
  return self;
}

const gchar* ui_plugin_registrar_get_name(UiPluginRegistrar* registrar) {
  g_return_val_if_fail(UI_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->name;
}

GtkWidget* ui_plugin_registrar_get_view(UiPluginRegistrar* registrar) {
  g_return_val_if_fail(UI_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->view;
}

ui::MessageEndpoint* ui_plugin_registrar_get_endpoint(UiPluginRegistrar* registrar) {
  g_return_val_if_fail(UI_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->endpoint;
}
