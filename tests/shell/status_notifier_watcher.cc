// A stand-in for the desktop's tray host, for the window tests: it owns the
// status-notifier watcher's name on the session bus, takes the items that
// register, and prints each item's properties as a JSON line when it
// registers and whenever it says that they changed; likewise the labels of
// the menu the item exports (com.canonical.dbusmenu), as the desktop would
// draw them, when it registers and whenever the menu says it changed.
// Prints {"watching":true} once it owns the name.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Introspection data for the one object this program exports; main registers its first interface
// at /StatusNotifierWatcher, and on_method and on_property answer the calls and reads it declares.
constexpr const char* INTERFACE_XML = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// One registered item; its address is passed as user data to the signal subscriptions, so it must
// stay at that address for as long as they can fire.
struct Item {
  std::string bus_name;
  std::string path;
  std::string menu_path;  // empty until the item names its menu
};

// The session connection, set once in main before the loop runs and used by every call and
// subscription.
GDBusConnection* bus = nullptr;
// Each registered item as its bus name followed by its object path, in registration order;
// on_property returns this list.
std::vector<std::string> registered;

// Flushes after every line so that a test reading the pipe sees each line at once rather than when
// the buffer fills.
void print(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Returns an empty string when the key is missing or holds another type, so absent properties
// print as "".
std::string text_of(GVariant* dict, const char* key) {
  GVariant* value = g_variant_lookup_value(dict, key, G_VARIANT_TYPE_STRING);
  if (!value) return {};
  std::string out = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return out;
}

// The labels of the children of a dbusmenu layout node "(ia{sv}av)", with
// the labels of their own children under "items".
json menu_labels(GVariant* node) {
  json out = json::array();
  // Child 2 of a node is its av of children; each child is a boxed variant holding another
  // (ia{sv}av) node, whose child 1 is its property dictionary.
  GVariant* children = g_variant_get_child_value(node, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* properties = g_variant_get_child_value(child, 1);
    json entry = {{"label", text_of(properties, "label")}};
    // Recurses into the child's own children; an entry that has none gets no "items" key.
    json below = menu_labels(child);
    if (!below.empty()) entry["items"] = below;
    out.push_back(entry);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  return out;
}

void print_menu(const Item& item) {
  // Asks only for the label property; parent 0 with depth -1 requests the whole tree from the
  // root.
  const char* const wanted[] = {"label", nullptr};
  GVariant* reply =
      g_dbus_connection_call_sync(bus, item.bus_name.c_str(), item.menu_path.c_str(), "com.canonical.dbusmenu",
                                  "GetLayout", g_variant_new("(ii^as)", 0, -1, wanted), G_VARIANT_TYPE("(u(ia{sv}av))"),
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // A failed or mistyped reply prints the menu path as an error line, and the watcher keeps
  // running.
  if (!reply) {
    print({{"menu_error", item.menu_path}});
    return;
  }
  // The reply is (u(ia{sv}av)): child 0 is the layout revision and child 1 the root node, whose
  // children are the top-level entries.
  GVariant* root = g_variant_get_child_value(reply, 1);
  print({{"menu", menu_labels(root)}});
  g_variant_unref(root);
  g_variant_unref(reply);
}

// Any signal on the dbusmenu interface at the menu path re-reads the whole layout; the signal's
// own contents are not used.
void on_menu_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
  print_menu(*static_cast<Item*>(data));
}

// Takes the item by non-const reference because the first reply that names a menu records its path
// here.
void print_properties(Item& item) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, item.bus_name.c_str(), item.path.c_str(), "org.freedesktop.DBus.Properties",
                                  "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"),
                                  G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) {
    print({{"item_error", item.path}});
    return;
  }
  GVariant* dict = g_variant_get_child_value(reply, 0);
  // Only the first reply that carries Menu subscribes, so later property reads add no second menu
  // subscription.
  if (item.menu_path.empty()) {
    if (GVariant* menu = g_variant_lookup_value(dict, "Menu", G_VARIANT_TYPE_OBJECT_PATH)) {
      item.menu_path = g_variant_get_string(menu, nullptr);
      g_variant_unref(menu);
      // Subscribed before the first read, so that no change goes unseen.
      g_dbus_connection_signal_subscribe(bus, item.bus_name.c_str(), "com.canonical.dbusmenu", nullptr,
                                         item.menu_path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_menu_signal,
                                         &item, nullptr);
      print_menu(item);
    }
  }
  json line = {{"id", text_of(dict, "Id")},
               {"title", text_of(dict, "Title")},
               {"status", text_of(dict, "Status")},
               {"icon_name", text_of(dict, "IconName")},
               {"icon_theme_path", text_of(dict, "IconThemePath")},
               {"tooltip", text_of(dict, "IconAccessibleDesc")},
               {"label", text_of(dict, "XAyatanaLabel")}};
  // The icon file is <IconThemePath>/<IconName>.png, e.g. "/tmp/icons" and "app" give
  // "/tmp/icons/app.png"; icon_size is [width, height] when gdk-pixbuf can read that file's
  // header, otherwise null.
  std::string file = line["icon_theme_path"].get<std::string>() + "/" + line["icon_name"].get<std::string>() + ".png";
  int width = 0, height = 0;
  line["icon_size"] = gdk_pixbuf_get_file_info(file.c_str(), &width, &height) ? json({width, height}) : json(nullptr);
  g_variant_unref(dict);
  g_variant_unref(reply);
  print({{"item", line}});
}

// Any signal from the item's StatusNotifierItem interface at its path triggers a full GetAll;
// which signal it was is not looked at.
void on_item_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
                    gpointer data) {
  // Reads again after the change has settled on the item's side.
  (void)signal;
  print_properties(*static_cast<Item*>(data));
}

void on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer) {
  // Both declared methods take one string; the &s form borrows it from parameters, so service is
  // valid only during this call.
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    auto* item =
        new Item{service[0] == '/' ? sender : service, service[0] == '/' ? service : "/StatusNotifierItem", {}};
    registered.push_back(item->bus_name + item->path);
    // The registration is answered before the synchronous property read, so the item is not left
    // waiting on its own call while it is asked for properties.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", registered.back().c_str()),
                                  nullptr);
    // Subscribed before the first read, so a change made during that read still triggers another.
    g_dbus_connection_signal_subscribe(bus, item->bus_name.c_str(), "org.kde.StatusNotifierItem", nullptr,
                                       item->path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_item_signal, item,
                                       nullptr);
    print_properties(*item);
    return;
  }
  // RegisterStatusNotifierHost and any other method get an empty success reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Any property other than the two fixed ones gets the registered list, which is what
// RegisteredStatusNotifierItems declares.
GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, gpointer) {
  std::string property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : registered) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

}  // namespace

int main() {
  GError* error = nullptr;
  // The connection must exist before the object is registered and the name is owned.
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
  // No set_property handler, as every declared property is read-only.
  static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  // The acquired callback prints the watching line, so a test can wait for it before starting
  // items; failing to get or losing the name prints nothing.
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, gpointer) {
        print({{"watching", true}});
      },
      nullptr, nullptr, nullptr);
  // The loop never quits, so the program ends only when it is killed.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
