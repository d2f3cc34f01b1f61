/*
 * Puts an icon with a menu in the desktop's tray. A thread with its own GLib context serves two
 * D-Bus objects, the item and its menu, and registers the item whenever a watcher is present;
 * without a watcher or a bus, a GtkStatusIcon on the UI thread stands in. Callers change the
 * shared state under `lock`, then queue a signal that makes the panel ask again. Clicks on either
 * icon run the entries' actions on the tray's thread. run starts that thread and waits until
 * start() has finished; stop quits its loop, after which end() takes everything down.
 */
#include "platform/gtk/sni_tray_icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_ui_thread.h"

namespace mirvane::gtk {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against these signatures before on_item_call sees them, so the
// format strings in menu_call have to match. start() takes the interfaces by position: the item
// first, the menu second.
constexpr char kIntrospection[] = R"(<node>
 <interface name='org.kde.StatusNotifierItem'>
  <property name='Category' type='s' access='read'/>
  <property name='Id' type='s' access='read'/>
  <property name='Title' type='s' access='read'/>
  <property name='Status' type='s' access='read'/>
  <property name='WindowId' type='i' access='read'/>
  <property name='IconName' type='s' access='read'/>
  <property name='IconPixmap' type='a(iiay)' access='read'/>
  <property name='ToolTip' type='(sa(iiay)ss)' access='read'/>
  <property name='ItemIsMenu' type='b' access='read'/>
  <property name='Menu' type='o' access='read'/>
  <method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>
  <method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>
  <method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>
  <method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>
  <signal name='NewTitle'/>
  <signal name='NewIcon'/>
  <signal name='NewToolTip'/>
  <signal name='NewStatus'><arg type='s'/></signal>
 </interface>
 <interface name='com.canonical.dbusmenu'>
  <property name='Version' type='u' access='read'/>
  <property name='TextDirection' type='s' access='read'/>
  <property name='Status' type='s' access='read'/>
  <property name='IconThemePath' type='as' access='read'/>
  <method name='GetLayout'>
   <arg type='i' direction='in'/><arg type='i' direction='in'/><arg type='as' direction='in'/>
   <arg type='u' direction='out'/><arg type='(ia{sv}av)' direction='out'/>
  </method>
  <method name='GetGroupProperties'>
   <arg type='ai' direction='in'/><arg type='as' direction='in'/><arg type='a(ia{sv})' direction='out'/>
  </method>
  <method name='GetProperty'>
   <arg type='i' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/>
  </method>
  <method name='Event'>
   <arg type='i' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='in'/><arg type='u' direction='in'/>
  </method>
  <method name='EventGroup'><arg type='a(isvu)' direction='in'/><arg type='ai' direction='out'/></method>
  <method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/></method>
  <method name='AboutToShowGroup'>
   <arg type='ai' direction='in'/><arg type='ai' direction='out'/><arg type='ai' direction='out'/>
  </method>
  <signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>
  <signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>
  <signal name='ItemActivationRequested'><arg type='i'/><arg type='u'/></signal>
 </interface>
</node>)";

// The sizes offered to the panel, which picks the nearest to what it draws.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64};

// The image as the item's pixmaps: ARGB32, each pixel's bytes in network order.
GVariant* icon_pixmaps(GdkPixbuf* image) {
  // Without an image the array stays empty but keeps its type, as the property's reply needs.
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (image) {
    for (const int size : kIconSizes) {
      // Each copy is square whatever the image's shape: a 100 by 50 image is stretched to 16 by
      // 16, 22 by 22 and so on.
      GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR));
      if (!scaled) continue;
      // Brings an image without transparency to four bytes a pixel, which the copying below counts
      // on.
      GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
      if (!rgba) continue;
      const int stride = gdk_pixbuf_get_rowstride(rgba.get());
      const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
      // Packed without padding between rows: 22 by 22 pixels make 22 * 22 * 4 = 1936 bytes. The
      // pixbuf's own rows may be padded, so reading goes by its stride.
      std::vector<guchar> argb(static_cast<std::size_t>(size) * size * 4);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const guchar* in = pixels + y * stride + x * 4;
          guchar* out = &argb[(static_cast<std::size_t>(y) * size + x) * 4];
          // RGBA to ARGB: the bytes 10, 20, 30, 255 come out as 255, 10, 20, 30.
          out[0] = in[3];
          out[1] = in[0];
          out[2] = in[1];
          out[3] = in[2];
        }
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&pixmaps, "(ii@ay)", size, size, bytes);
    }
  }
  return g_variant_builder_end(&pixmaps);
}

// dbusmenu reads an underscore as the mnemonic's mark.
std::string menu_label(const std::string& label) {
  // "Save_as" becomes "Save__as". The GTK menus take the label as it is, since their _with_label
  // constructors read no mnemonics.
  std::string out;
  for (const char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

// Sets apart the bus names of several icons in one process: process 4321 gets
// org.kde.StatusNotifierItem-4321-1, then org.kde.StatusNotifierItem-4321-2.
std::atomic<int> item_count{0};

}  // namespace

// State shared by the callers' threads, the tray's thread and the UI thread. It is held by the
// SniTrayIcon, by the running thread and by each action queued for the UI thread, and goes with
// the last of them, so its destructor may run on any of these threads.
struct SniTrayIcon::Impl {
  mutable std::mutex lock;  // guards the fields up to `thread`
  std::string id;
  std::filesystem::path image;
  std::string title;
  Menu menu;
  std::string bus_name;
  std::thread thread;
  bool started = false;

  std::mutex ready_lock;  // guards `ready`
  std::condition_variable ready_changed;
  bool ready = false;

  // The tray's thread only.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint item_object = 0, menu_object = 0, name_owner = 0, watcher_watch = 0;
  // Registration needs the first two, which may come true in either order; the third keeps the
  // message about the absent watcher to one.
  bool name_acquired = false, watcher_present = false, told_no_watcher = false;
  GObjectPtr<GdkPixbuf> pixbuf;
  std::filesystem::path pixbuf_file;
  guint32 revision = 1;
  std::vector<bool> published_ticks;  // the ticks as the last layout sent them

  // The XEmbed icon, for desktops with no watcher: GTK's widgets belong to the UI thread.
  GtkStatusIcon* xembed = nullptr;  // UI thread only
  std::atomic<bool> xembed_wanted{false};
  // Weak, as a shared pointer to itself would keep the state alive for good. The SniTrayIcon
  // constructor sets it.
  std::weak_ptr<Impl> self;

  ~Impl() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // A copy lets the actions and shows_tick run without the lock; an action that called set_title,
  // which takes it, would otherwise wait for itself.
  Menu menu_copy() const {
    std::lock_guard guard(lock);
    return menu;
  }

  // Runs `action` on the tray's thread: at once when called there, else queued.
  void invoke(std::function<void()> action) {
    // On the heap because the action may run after this call has returned. The last argument of
    // g_main_context_invoke_full frees it whether it ran at once, ran later or was dropped with
    // the context.
    auto* held = new std::function<void()>(std::move(action));
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          run_guarded(*static_cast<std::function<void()>*>(data));
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters = nullptr) {
    if (!connection) {
      // A new GVariant is floating: taking it and letting go frees it, as the emit call that would
      // have consumed it is not reached. There is no connection without a bus or after end().
      if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
      return;
    }
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, parameters, &error)) {
      log_warning(std::string("Cannot send the tray icon's ") + signal + ": " + error->message);
      g_error_free(error);
    }
  }

  GdkPixbuf* current_pixbuf() {
    std::filesystem::path file;
    {
      std::lock_guard guard(lock);
      file = image;
    }
    // Loads again when the path differs or nothing was ever loaded. After a failure the new path
    // is already remembered, so with an older image in place the file is tried once, and with none
    // at every request.
    if (file != pixbuf_file || !pixbuf) {
      pixbuf_file = file;
      GError* error = nullptr;
      GdkPixbuf* next = gdk_pixbuf_new_from_file(file.c_str(), &error);
      if (next) {
        pixbuf.reset(next);
      } else {
        // The previous image stays.
        log_warning("Cannot read the tray icon image " + file.string() + ": " + error->message);
        g_error_free(error);
      }
    }
    return pixbuf.get();
  }

  // --- The item -----------------------------------------------------------------------------

  GVariant* item_property(const char* name) {
    const std::string p = name;
    // Held for the whole lookup, while the strings are copied into the GVariant. IconPixmap is
    // left to on_get_property because current_pixbuf takes this same lock.
    std::lock_guard guard(lock);
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(id.c_str());
    if (p == "Title") return g_variant_new_string(title.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName") return g_variant_new_string("");
    // False has the panel send Activate on a click, which item_call turns into the default entry.
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    if (p == "ToolTip") {
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
      return g_variant_new("(sa(iiay)ss)", "", &none, title.c_str(), "");
    }
    // on_get_property turns null into a D-Bus error.
    return nullptr;
  }

  // Runs the first entry marked as default and stops there; without one a click does nothing. No
  // layout is sent afterwards, so a tick changed this way reaches the panel when it next asks.
  void run_default() {
    for (const MenuEntry& e : menu_copy())
      if (e.is_default) return run_guarded(e.action);
  }

  void item_call(const std::string& method, GDBusMethodInvocation* invocation) {
    // Answers all of the item's methods alike, before any action runs, so the panel is not kept
    // waiting; ContextMenu, SecondaryActivate and Scroll do nothing more.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A click on the icon; the panel itself opens the exported menu on a right click.
    if (method == "Activate") run_default();
  }

  // --- The menu -----------------------------------------------------------------------------

  GVariant* entry_properties(const MenuEntry& e) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (e.kind == MenuEntry::Kind::separator) {
      g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    } else {
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(menu_label(e.label).c_str()));
      if (e.kind == MenuEntry::Kind::check) {
        g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(shows_tick(e, "tray menu") ? 1 : 0));
      }
    }
    // Floating: callers hand it on through "@a{sv}", which consumes it, or sink it themselves as
    // GetProperty does.
    return g_variant_builder_end(&props);
  }

  std::vector<bool> current_ticks(const Menu& entries) {
    std::vector<bool> ticks;
    for (const MenuEntry& e : entries) ticks.push_back(shows_tick(e, "tray menu"));
    return ticks;
  }

  // Entry i has the id i + 1; the root is 0.
  GVariant* layout(int parent, int depth) {
    // The caller must have passed `parent` through valid_id, since it is used as an index below.
    const Menu entries = menu_copy();
    // Remembered at every request, as it is what AboutToShow compares with to see whether the
    // panel is out of date.
    published_ticks = current_ticks(entries);
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0) {
      // Entries have no children of their own, so any depth but 0 gives the full tree: three
      // entries come out with the ids 1, 2 and 3.
      if (depth != 0)
        for (std::size_t i = 0; i < entries.size(); ++i) {
          GVariantBuilder none;
          g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
          g_variant_builder_add(&children, "v",
                                g_variant_new("(i@a{sv}av)", static_cast<int>(i + 1), entry_properties(entries[i]), &none));
        }
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
      return g_variant_new("(ia{sv}av)", 0, &props, &children);
    }
    // Asked for one entry: parent 2 gives entries[1] with an empty list of children.
    const std::size_t index = static_cast<std::size_t>(parent - 1);
    return g_variant_new("(i@a{sv}av)", parent, entry_properties(entries[index]), &children);
  }

  bool valid_id(int id) {
    std::lock_guard guard(lock);
    // With three entries, 0 to 3 are valid and 4 and -1 are not; 0 is the root even when the menu
    // is empty.
    return id >= 0 && static_cast<std::size_t>(id) <= menu.size();
  }

  void publish_layout() {
    // Raised before the signal, so the GetLayout that follows carries the number the signal
    // announced or a later one. Tray's thread only, which is why update_menu gets here through
    // invoke.
    ++revision;
    emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
  }

  void clicked(int id) {
    const Menu entries = menu_copy();
    // The root, 0, has no action, and an id from the panel may be out of range; id 1 is
    // entries[0].
    if (id < 1 || static_cast<std::size_t>(id) > entries.size()) return;
    run_guarded(entries[static_cast<std::size_t>(id - 1)].action);
    // The action may have changed what the ticks show.
    publish_layout();
  }

  void menu_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "GetLayout") {
      gint32 parent = 0, depth = 0;
      GVariant* names = nullptr;
      // "@as" hands over a reference, released at once: the list of wanted properties is not used,
      // and each entry goes out with all it has.
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
      g_variant_unref(names);
      // Has to precede layout(), which indexes the menu with parent - 1.
      if (!valid_id(parent))
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                     "No menu entry %d", parent);
      GVariant* tree = layout(parent, depth);
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision, tree));
    }
    if (method == "GetGroupProperties") {
      GVariantIter* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(ai@as)", &ids, &names);
      g_variant_unref(names);
      const Menu entries = menu_copy();
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      gint32 id = 0;
      // The root and unknown ids are passed over in silence: asked for 0, 2 and 9 with three
      // entries, the reply holds 2 alone.
      while (g_variant_iter_next(ids, "i", &id))
        if (id >= 1 && static_cast<std::size_t>(id) <= entries.size())
          g_variant_builder_add(&out, "(i@a{sv})", id, entry_properties(entries[static_cast<std::size_t>(id - 1)]));
      g_variant_iter_free(ids);
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    }
    if (method == "GetProperty") {
      gint32 id = 0;
      const char* name = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &name);
      const Menu entries = menu_copy();
      if (id >= 1 && static_cast<std::size_t>(id) <= entries.size()) {
        GVariant* props = entry_properties(entries[static_cast<std::size_t>(id - 1)]);
        // Made ours before the lookup, so that the unref below frees it; g_variant_lookup_value
        // returns a reference of its own, which outlives the dictionary.
        g_variant_ref_sink(props);
        GVariant* value = g_variant_lookup_value(props, name, nullptr);
        g_variant_unref(props);
        if (value) return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      }
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "No property %s on entry %d", name, id);
    }
    if (method == "Event") {
      gint32 id = 0;
      const char* event = nullptr;
      GVariant* data = nullptr;
      guint32 time = 0;
      g_variant_get(parameters, "(i&svu)", &id, &event, &data, &time);
      // Decided before the reply: that gives up the invocation, and `event` points into its
      // parameters.
      const bool click = std::string(event) == "clicked";
      g_variant_unref(data);
      // Answered first: the action may open a window and take its time.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (click) clicked(id);
      return;
    }
    if (method == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(parameters, "(a(isvu))", &events);
      std::vector<int> clicks;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      const char* event = nullptr;
      GVariant* data = nullptr;
      guint32 time = 0;
      while (g_variant_iter_next(events, "(i&svu)", &id, &event, &data, &time)) {
        // With three entries, clicks on 2 and 9 send back 9 as unknown and leave 2 to run.
        if (!valid_id(id))
          g_variant_builder_add(&errors, "i", id);
        else if (std::string(event) == "clicked")
          clicks.push_back(id);
        g_variant_unref(data);
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      // Run in the order received, once the reply is out, and each sends its own LayoutUpdated.
      for (const int c : clicks) clicked(c);
      return;
    }
    if (method == "AboutToShow") {
      // The panel is about to open the menu: tell it to ask again if a tick changed since.
      const bool changed = current_ticks(menu_copy()) != published_ticks;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
      if (changed) publish_layout();
      return;
    }
    if (method == "AboutToShowGroup") {
      GVariantBuilder none1, none2;
      g_variant_builder_init(&none1, G_VARIANT_TYPE("ai"));
      g_variant_builder_init(&none2, G_VARIANT_TYPE("ai"));
      const bool changed = current_ticks(menu_copy()) != published_ticks;
      // 0 is the root, the one submenu there is, so any changed tick is reported under it.
      if (changed) g_variant_builder_add(&none1, "i", 0);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &none1, &none2));
      if (changed) publish_layout();
      return;
    }
    // Reached only by a method declared in kIntrospection that has no branch above.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "%s", method.c_str());
  }

  GVariant* menu_property(const char* name) {
    const std::string p = name;
    if (p == "Version") return g_variant_new_uint32(3);
    if (p == "TextDirection") return g_variant_new_string("ltr");
    if (p == "Status") return g_variant_new_string("normal");
    if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  // --- The XEmbed icon ---------------------------------------------------------------------

  // Runs `action` on the UI thread (the one running the default main context), always queued.
  // The state lives until then: the icon's removal reaches GTK even after the object is gone.
  void on_ui_thread(std::function<void(Impl&)> action) {
    struct Queued {
      std::shared_ptr<Impl> impl;
      std::function<void(Impl&)> action;
    };
    const std::shared_ptr<Impl> impl = self.lock();
    if (!impl) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* queued = static_cast<Queued*>(data);
          run_guarded([&] { queued->action(*queued->impl); });
          return G_SOURCE_REMOVE;
        },
        new Queued{impl, std::move(action)}, [](gpointer data) { delete static_cast<Queued*>(data); });
  }

  // GTK 3 reaches the XEmbed system tray (_NET_SYSTEM_TRAY_S0) only through GtkStatusIcon.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  void xembed_apply(Impl& impl) {
    if (!impl.xembed) return;
    std::filesystem::path file;
    std::string tip;
    {
      std::lock_guard guard(impl.lock);
      file = impl.image;
      tip = impl.title;
    }
    GError* error = nullptr;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error)) {
      gtk_status_icon_set_from_pixbuf(impl.xembed, pixbuf);
      g_object_unref(pixbuf);
    } else {
      log_warning("Cannot read the tray icon image " + file.string() + ": " + error->message);
      g_error_free(error);
    }
    gtk_status_icon_set_tooltip_text(impl.xembed, tip.c_str());
    gtk_status_icon_set_title(impl.xembed, tip.c_str());
  }

  // Shows or removes the XEmbed icon, from the tray's thread. The UI thread follows the last
  // wish when it gets there: an icon whose tray has stopped meanwhile never shows.
  void show_xembed(bool on) {
    // Set before the action is queued. Asked for true and then false before the UI thread gets
    // there, both actions read false and no icon appears.
    xembed_wanted = on;
    on_ui_thread([](Impl& impl) {
      const bool on = impl.xembed_wanted.load();
      if (!on) {
        if (impl.xembed) g_object_unref(impl.xembed);
        impl.xembed = nullptr;
        return;
      }
      // A second wish to show finds the icon there already. With no display GTK could not put one
      // up.
      if (impl.xembed || !gdk_display_get_default()) return;
      // Not named with gtk_status_icon_set_name: the icon's window already exists here, and
      // naming it unrealizes and realizes it again while its first configure request is pending,
      // which leaves GTK thawing a window that was never frozen (a Gdk-CRITICAL at every start).
      // Its WM_CLASS is the program's, as for its other windows.
      impl.xembed = gtk_status_icon_new();
      impl.xembed_apply(impl);
      // The click and the chosen entry run on the tray's thread, as with the panel's menu.
      g_signal_connect(impl.xembed, "activate", G_CALLBACK(+[](GtkStatusIcon*, Impl* impl) {
                         impl->invoke([impl] { impl->run_default(); });
                       }),
                       &impl);
      g_signal_connect(impl.xembed, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, Impl* impl) {
                         run_guarded([impl] { impl->xembed_menu(); });
                       }),
                       &impl);
    });
  }

  void xembed_menu() {
    const Menu entries = menu_copy();
    GtkWidget* menu = gtk_menu_new();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const MenuEntry& e = entries[i];
      GtkWidget* item = nullptr;
      if (e.kind == MenuEntry::Kind::separator) {
        item = gtk_separator_menu_item_new();
      } else if (e.kind == MenuEntry::Kind::check) {
        item = gtk_check_menu_item_new_with_label(e.label.c_str());
        // Done before "activate" is connected: GTK emits that signal when the tick changes, and it
        // would count as a click.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), shows_tick(e, "tray menu"));
      } else {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        // The default entry in bold, as the click on the icon runs it.
        if (e.is_default)
          if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item))) {
            // Escaped, since a label such as "Cut & Paste" is not valid markup as it stands.
            gchar* markup = g_markup_printf_escaped("<b>%s</b>", e.label.c_str());
            gtk_label_set_markup(GTK_LABEL(label), markup);
            g_free(markup);
          }
      }
      if (e.kind != MenuEntry::Kind::separator) {
        // The same numbering as in layout(), so that clicked() serves both menus. Only the number
        // travels to the tray's thread, as the widget may be gone by then.
        g_object_set_data(G_OBJECT(item), "mirvane-entry", GINT_TO_POINTER(static_cast<int>(i + 1)));
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, Impl* impl) {
                           const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "mirvane-entry"));
                           impl->invoke([impl, id] { impl->clicked(id); });
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    // Built anew at every opening, and gone once closed.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkWidget* menu, gpointer) {
                       // Put off to an idle call because GTK sends "deactivate" before the chosen
                       // item's "activate": destroying the menu here would lose the choice.
                       g_idle_add([](gpointer menu) -> gboolean {
                         gtk_widget_destroy(GTK_WIDGET(menu));
                         return G_SOURCE_REMOVE;
                       }, menu);
                     }),
                     nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS

  // --- On the bus ---------------------------------------------------------------------------

  void register_with_watcher() {
    // Called from both callbacks in start(); the one that comes second goes through. When a
    // watcher restarts, the name is still held, so the item registers again at once.
    if (!name_acquired || !watcher_present) return;
    std::string name;
    {
      std::lock_guard guard(lock);
      name = bus_name;
    }
    g_dbus_connection_call(
        connection, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply) {
            g_variant_unref(reply);
          } else {
            log_warning(std::string("The tray's watcher refused the icon: ") + error->message);
            g_error_free(error);
          }
        },
        nullptr);
  }

  static void on_item_call(GDBusConnection*, const char*, const char*, const char* interface, const char* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // GDBus is C code, so an exception must not pass through it.
    try {
      if (std::string(interface) == kItemInterface)
        self->item_call(method, invocation);
      else
        self->menu_call(method, parameters, invocation);
    } catch (const std::exception& e) {
      log_warning(std::string("Could not answer the tray's caller: ") + e.what());
    }
  }

  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char* interface,
                                   const char* name, GError** error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GVariant* value = nullptr;
    try {
      if (std::string(interface) == kItemInterface) {
        value = std::string(name) == "IconPixmap" ? icon_pixmaps(self->current_pixbuf()) : self->item_property(name);
      } else {
        value = self->menu_property(name);
      }
    } catch (const std::exception& e) {
      log_warning(std::string("Could not read a tray property: ") + e.what());
    }
    // GDBus expects an error to be set whenever the getter returns null.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return value;
  }

  // False when there is no bus or the objects cannot be put on it. What was made by then stays in
  // the fields, for end() to release.
  bool start() {
    GError* error = nullptr;
    // A connection of its own, not the process's shared one: a shared connection dropped by
    // one thread while another takes it can come back closed, and closing ours at the end
    // takes the name off the bus at once.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
      // MESSAGE_BUS_CONNECTION makes GDBus greet the bus daemon and get a unique name; owning and
      // watching names needs that.
      connection = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(address);
    }
    if (!connection) {
      log_warning(std::string("No session bus for the tray icon: ") + error->message);
      g_error_free(error);
      return false;
    }
    node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_item_call, on_get_property, nullptr, {}};
    item_object = g_dbus_connection_register_object(connection, kItemPath, node->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
    menu_object = g_dbus_connection_register_object(connection, kMenuPath, node->interfaces[1], &vtable, this,
                                                    nullptr, nullptr);
    if (!item_object || !menu_object) {
      log_warning("Cannot put the tray icon on the session bus");
      return false;
    }
    std::string name;
    {
      std::lock_guard guard(lock);
      name = bus_name;
    }
    name_owner = g_bus_own_name_on_connection(
        connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->name_acquired = true;
          self->register_with_watcher();
        },
        [](GDBusConnection*, const char* lost, gpointer data) {
          static_cast<Impl*>(data)->name_acquired = false;
          log_warning(std::string("The tray icon lost its bus name ") + lost);
        },
        this, nullptr);
    // Registered whenever a watcher is (or comes) on the bus: panels restart.
    watcher_watch = g_bus_watch_name_on_connection(
        connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->watcher_present = true;
          // Avoids two icons side by side when a watcher arrives after the XEmbed icon went up.
          self->show_xembed(false);
          self->register_with_watcher();
        },
        [](GDBusConnection*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          // Also called at the start when no watcher is there, so the first XEmbed icon needs no
          // check of its own.
          self->watcher_present = false;
          if (!self->told_no_watcher) {
            self->told_no_watcher = true;
            log_info("No StatusNotifierWatcher on the session bus: the tray icon goes to the XEmbed tray");
          }
          self->show_xembed(true);
        },
        this, nullptr);
    return true;
  }

  // Each field is tested, because start() may have stopped at any step. The names and objects go
  // before the connection they use is closed.
  void end() {
    show_xembed(false);
    if (watcher_watch) g_bus_unwatch_name(watcher_watch);
    if (name_owner) g_bus_unown_name(name_owner);
    if (item_object) g_dbus_connection_unregister_object(connection, item_object);
    if (menu_object) g_dbus_connection_unregister_object(connection, menu_object);
    watcher_watch = name_owner = item_object = menu_object = 0;
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
    if (node) g_dbus_node_info_unref(node);
    node = nullptr;
  }

  void set_ready() {
    std::lock_guard guard(ready_lock);
    ready = true;
    ready_changed.notify_all();
  }

  void thread_body() {
    // Comes before start(): GDBus delivers calls and name changes to the context that is the
    // thread's default when they are set up, and otherwise they would land on the UI thread.
    g_main_context_push_thread_default(context);
    bool running = false;
    try {
      running = start();
    } catch (const std::exception& e) {
      log_warning(std::string("Could not show the tray icon: ") + e.what());
    }
    if (!running) {
      // Without the bus the XEmbed tray still shows the icon; its actions run on this loop.
      show_xembed(true);
    }
    // Set after a failed start too, or run() would wait for ever.
    set_ready();
    g_main_loop_run(loop);
    end();
    g_main_context_pop_thread_default(context);
  }
};

// `self` can be set only once the shared pointer exists, hence not in Impl itself.
SniTrayIcon::SniTrayIcon() : impl_(std::make_shared<Impl>()) { impl_->self = impl_; }

SniTrayIcon::~SniTrayIcon() {
  // Called from another thread, stop() has joined already and the test below is false.
  stop();
  if (impl_->thread.joinable()) {
    // Destroyed by its own thread (an Exit entry): the thread ends once the action returns.
    if (impl_->thread.get_id() == std::this_thread::get_id())
      impl_->thread.detach();
    else
      impl_->thread.join();
  }
}

std::string SniTrayIcon::bus_name() const {
  std::lock_guard guard(impl_->lock);
  return impl_->bus_name;
}

void SniTrayIcon::run(std::string name, std::filesystem::path image, std::string title, Menu menu) {
  {
    std::lock_guard guard(impl_->lock);
    // Once for the life of the object: a second call changes nothing, even after stop(), as
    // `started` is not reset.
    if (impl_->started) return;
    impl_->started = true;
    impl_->id = std::move(name);
    impl_->image = std::move(image);
    impl_->title = std::move(title);
    impl_->menu = std::move(menu);
    impl_->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++item_count);
  }
  // The thread holds the state it works on, so that a detached thread outlives the object.
  impl_->thread = std::thread([impl = impl_] { impl->thread_body(); });
  // Waits for start() to end, not for the watcher's answer. The predicate covers a thread that was
  // ready before the wait began.
  std::unique_lock wait(impl_->ready_lock);
  impl_->ready_changed.wait(wait, [this] { return impl_->ready; });
}

void SniTrayIcon::set_image(const std::filesystem::path& image) {
  {
    std::lock_guard guard(impl_->lock);
    impl_->image = image;
  }
  // NewIcon carries no image: the panel reads IconPixmap again and current_pixbuf sees the new
  // path. The plain pointer is enough, as the queue belongs to Impl's own context; a shared one
  // could keep the state alive through itself.
  impl_->invoke([impl = impl_.get()] { impl->emit(kItemPath, kItemInterface, "NewIcon"); });
  impl_->on_ui_thread([](Impl& impl) { impl.xembed_apply(impl); });
}

void SniTrayIcon::set_title(std::string_view title) {
  {
    std::lock_guard guard(impl_->lock);
    impl_->title = std::string(title);
  }
  impl_->invoke([impl = impl_.get()] {
    impl->emit(kItemPath, kItemInterface, "NewTitle");
    impl->emit(kItemPath, kItemInterface, "NewToolTip");
  });
  impl_->on_ui_thread([](Impl& impl) { impl.xembed_apply(impl); });
}

void SniTrayIcon::update_menu() {
  impl_->invoke([impl = impl_.get()] { impl->publish_layout(); });
}

void SniTrayIcon::stop() {
  Impl& impl = *impl_;
  // Nothing to do before run() or after an earlier stop(), whose join leaves the thread not
  // joinable.
  if (!impl.thread.joinable()) return;
  if (impl.thread.get_id() == std::this_thread::get_id()) {
    // Ends when the running action returns to the loop.
    g_main_loop_quit(impl.loop);
    return;
  }
  // Queued and not called directly: run() may return before g_main_loop_run begins, and a quit
  // that came first would be lost. From the queue it is carried out once the loop runs.
  impl.invoke([loop = impl.loop] { g_main_loop_quit(loop); });
  // end() only queues its work for the UI thread, so it does not wait for a UI thread that is
  // itself waiting here.
  impl.thread.join();
}

}  // namespace mirvane::gtk
