#include "platform/gtk/sni_tray_icon.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "gtk/bus_test_support.h"
#include "gtk/widget_test_support.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

namespace mirvane::gtk {
namespace {

using testing::SignalLog;
using testing::wait_until;
using testing::WatcherStandIn;

const std::filesystem::path kData = MIRVANE_DATA_DIR;

// The item as a panel sees it, over the test's own connection.
class TrayOnTheBus : public ::testing::Test {
 protected:
  TrayOnTheBus() : bus_(testing::own_session_connection()) {}
  ~TrayOnTheBus() override { g_object_unref(bus_); }

  // `path`.`interface`.`method` of the item; nullptr with the error's text in `error_` on failure.
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
                 const char* reply_type = nullptr) {
    GError* error = nullptr;
    // Blocks the test thread for up to 5000 ms; the item can still reply because it does not need
    // this thread to serve the bus. A null reply_type accepts a reply of any shape, while a given
    // one turns a mismatched reply into an error.
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, tray_.bus_name().c_str(), path, interface, method, parameters,
                                    reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                    5000, nullptr, &error);
    if (!reply) {
      // Only a failure writes error_, and a later success does not clear it, so it is meaningful
      // only right after a null reply.
      error_ = error->message;
      g_error_free(error);
    }
    return reply;
  }

  // A property of the item (owned by the caller).
  GVariant* property(const char* name, const char* interface = "org.kde.StatusNotifierItem",
                     const char* path = "/StatusNotifierItem") {
    GVariant* reply = call(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // The Get reply is a one-element tuple around a variant. Unpacking "v" yields a new reference
    // to the inner value, so the reply can be released before the value is returned.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::string string_property(const char* name) {
    GVariant* value = property(name);
    // The error text in angle brackets takes the place of the value, so a failed call shows its
    // cause in the EXPECT_EQ output instead of looking like an empty property.
    if (!value) return "<" + error_ + ">";
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      text = g_variant_get_string(value, nullptr);
    } else {
      // Values that are not strings are compared in GVariant text form. FALSE leaves out type
      // annotations, so a tooltip prints as ('', [], 'Stopped', '').
      gchar* printed = g_variant_print(value, FALSE);
      text = printed;
      g_free(printed);
    }
    g_variant_unref(value);
    return text;
  }

  // Resolves the item's well-known name to the unique name of the connection owning it, which is
  // what the bus puts as sender on signals. Gives an empty string when nobody owns the name.
  std::string unique_name_of_item() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", tray_.bus_name().c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    if (!reply) return {};
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string name = owner;
    g_variant_unref(reply);
    return name;
  }

  // Takes the name as an argument so that it can be asked about an item that has stopped or about
  // a second icon. A failed call counts as not on the bus.
  bool item_on_bus(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean has = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
    }
    return has;
  }

  // The menu's entries as GetLayout gives them: one line each, "label|type|toggle-state".
  std::vector<std::string> layout_lines(guint32* revision = nullptr) {
    // Parent 0 is the root of the menu, depth -1 asks for all levels, and the empty list of
    // property names asks for every property.
    GVariant* reply = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
    std::vector<std::string> lines;
    if (!reply) return {"<" + error_ + ">"};
    guint32 rev = 0;
    gint32 root = -1;
    GVariant* root_props = nullptr;
    GVariantIter* children = nullptr;
    g_variant_get(reply, "(u(i@a{sv}av))", &rev, &root, &root_props, &children);
    if (revision) *revision = rev;
    GVariant* child = nullptr;
    // Each round hands out a new reference to the child, hence the unref at the end of the body.
    while (g_variant_iter_next(children, "v", &child)) {
      gint32 id = 0;
      GVariant* props = nullptr;
      GVariantIter* grandchildren = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &id, &props, &grandchildren);
      // The defaults stay when the entry does not send the property, so a separator with neither
      // label nor toggle becomes "2||separator|-1". The strings looked up with "&s" point into
      // props, so the line is built before props is released.
      const char* label = "";
      const char* type = "standard";
      gint32 toggle = -1;
      g_variant_lookup(props, "label", "&s", &label);
      g_variant_lookup(props, "type", "&s", &type);
      g_variant_lookup(props, "toggle-state", "i", &toggle);
      lines.push_back(std::to_string(id) + "|" + label + "|" + type + "|" + std::to_string(toggle));
      g_variant_iter_free(grandchildren);
      g_variant_unref(props);
      g_variant_unref(child);
    }
    g_variant_iter_free(children);
    g_variant_unref(root_props);
    g_variant_unref(reply);
    return lines;
  }

  void click(int id) {
    // The reply says only that the event was accepted. The action runs on the tray's thread, so
    // callers wait for its effect.
    GVariant* reply = call("/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    // A fatal assertion in a helper leaves only the helper; the calling test goes on to its next
    // line.
    ASSERT_NE(reply, nullptr) << error_;
    g_variant_unref(reply);
  }

  GDBusConnection* bus_;
  SniTrayIcon tray_;
  std::string error_;
};

// The pixel (x, y) of `size`-pixel pixmap among the item's pixmaps, as 0xAARRGGBB; -1 if absent.
long long pixmap_pixel(GVariant* pixmaps, int size, int x, int y) {
  GVariantIter it;
  g_variant_iter_init(&it, pixmaps);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  long long found = -1;
  while (g_variant_iter_next(&it, "(ii@ay)", &w, &h, &bytes)) {
    gsize n = 0;
    const auto* p = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &n, 1));
    // Entries of other sizes are skipped, and so is one whose byte count is not exactly four per
    // pixel; this also keeps the read below in bounds for x and y under size.
    if (w == size && h == size && n == static_cast<gsize>(w) * h * 4) {
      // Rows are packed without padding: pixel (16, 16) of the 32-pixel image starts at byte (16 *
      // 32 + 16) * 4 = 2112.
      const guchar* px = p + (static_cast<gsize>(y) * w + x) * 4;
      // Alpha is widened before the shift, since 0xFF << 24 does not fit an int and would come out
      // negative. Bytes FF 10 20 30 give 0xFF102030.
      found = (static_cast<long long>(px[0]) << 24) | (px[1] << 16) | (px[2] << 8) | px[3];
    }
    g_variant_unref(bytes);
  }
  return found;
}

// The same pixel read independently from the file, as 0xAARRGGBB.
long long file_pixel(const std::filesystem::path& file, int size, int x, int y) {
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  // Differs from the -1 of pixmap_pixel, so a missing file and a missing pixmap never compare as
  // equal.
  if (!image) return -2;
  // Tests compare the result exactly, so the filter matters: the item's pixmaps must hold the same
  // values as this bilinear scaling.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR);
  const int channels = gdk_pixbuf_get_n_channels(scaled);
  // Pixbuf rows may be padded, so the row offset uses the rowstride and not width times channels.
  const guchar* px = gdk_pixbuf_read_pixels(scaled) + y * gdk_pixbuf_get_rowstride(scaled) + x * channels;
  // A pixbuf stores R, G, B, A, with alpha last, unlike the item's A, R, G, B. An image without an
  // alpha channel counts as opaque.
  const long long alpha = channels == 4 ? px[3] : 255;
  const long long argb = (alpha << 24) | (px[0] << 16) | (px[1] << 8) | px[2];
  g_object_unref(scaled);
  g_object_unref(image);
  return argb;
}

TEST_F(TrayOnTheBus, RegistersWithAWatcherThatComesLaterAndShowsItsImageAndTitle) {
  tray_.run("Mirvane", kData / "off.ico", "Stopped", {});
  // The panel starts after the program: the item registers once a watcher appears.
  WatcherStandIn watcher(bus_);
  ASSERT_TRUE(wait_until([&] { return !watcher.registered().empty(); }));
  // Compares the whole list, so a second registration of the same item would fail here too.
  EXPECT_EQ(watcher.registered(), std::vector<std::string>{tray_.bus_name()});

  EXPECT_EQ(string_property("Id"), "Mirvane");
  EXPECT_EQ(string_property("Title"), "Stopped");
  EXPECT_EQ(string_property("Status"), "Active");
  EXPECT_EQ(string_property("ToolTip"), "('', [], 'Stopped', '')");
  GVariant* menu = property("Menu");
  ASSERT_NE(menu, nullptr) << error_;
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);

  // The shipped image, pixel for pixel, in the byte order the protocol gives (A, R, G, B).
  GVariant* off = property("IconPixmap");
  ASSERT_NE(off, nullptr) << error_;
  // The last point has different x and y, so that exchanged rows and columns can show up as a
  // wrong pixel.
  for (const auto& [size, x, y] : {std::tuple{22, 11, 11}, {32, 16, 16}, {32, 3, 3}, {48, 24, 30}})
    EXPECT_EQ(pixmap_pixel(off, size, x, y), file_pixel(kData / "off.ico", size, x, y)) << size << " " << x;

  // Started: the new image and title are announced and given.
  SignalLog signals(bus_, unique_name_of_item());
  // The signal log is already listening at this point; signals sent before it subscribes would be
  // lost.
  tray_.set_image(kData / "on.ico");
  tray_.set_title("Running");
  // The title is also the tooltip's text, so one set_title has to announce both NewTitle and
  // NewToolTip.
  ASSERT_TRUE(wait_until([&] { return signals.count("NewIcon") && signals.count("NewTitle") && signals.count("NewToolTip"); }));
  EXPECT_EQ(string_property("Title"), "Running");
  GVariant* on = property("IconPixmap");
  ASSERT_NE(on, nullptr) << error_;
  EXPECT_EQ(pixmap_pixel(on, 32, 16, 16), file_pixel(kData / "on.ico", 32, 16, 16));
  // off is still the variant fetched before the change, kept alive for this comparison. It guards
  // against the pixel checks passing because both images look alike at one point.
  EXPECT_FALSE(g_variant_equal(on, off));
  g_variant_unref(on);

  // An unreadable image keeps the one shown.
  tray_.set_image(kData / "missing.ico");
  GVariant* still = property("IconPixmap");
  EXPECT_EQ(pixmap_pixel(still, 32, 16, 16), file_pixel(kData / "on.ico", 32, 16, 16));
  g_variant_unref(still);
  g_variant_unref(off);
}

TEST_F(TrayOnTheBus, MenuShowsTheEntriesAndTicksAndRunsTheChosenOneOnTheTrayThread) {
  // Atomic because the actions write these on the tray's thread while the test thread polls them.
  std::atomic<bool> fix_numbers{false};
  std::atomic<int> shown{0}, options{0};
  std::atomic<bool> action_on_test_thread{false};
  const std::thread::id test_thread = std::this_thread::get_id();
  Menu menu{
      {MenuEntry::Kind::command, "More options", [&] { ++options; }, {}},
      {MenuEntry::Kind::separator, "", {}, {}},
      {MenuEntry::Kind::check, "Fix numbers",
       [&] {
         action_on_test_thread = std::this_thread::get_id() == test_thread;
         fix_numbers = !fix_numbers;
       },
       [&] { return fix_numbers.load(); }},
      {MenuEntry::Kind::command, "Show/Hide", [&] { ++shown; }, {}, true},
      {MenuEntry::Kind::command, "Start_Stop", [] { throw std::runtime_error("fails"); }, {}},
  };
  // Here the watcher owns its name before the item runs, the reverse of the order in the test
  // above.
  WatcherStandIn watcher(bus_);
  ASSERT_TRUE(wait_until([&] { return watcher.owns_name(); }));
  tray_.run("Mirvane", kData / "off.ico", "Stopped", std::move(menu));
  ASSERT_TRUE(wait_until([&] { return !watcher.registered().empty(); }));

  guint32 first = 0;
  // Ids count from 1 in menu order and the separator takes one too. Only the check entry has a
  // toggle state, so the others show -1. The underscore of Start_Stop is sent doubled, since
  // dbusmenu reads a single one as the mark of an access key.
  EXPECT_EQ(layout_lines(&first), (std::vector<std::string>{"1|More options|standard|-1", "2||separator|-1",
                                                            "3|Fix numbers|standard|0", "4|Show/Hide|standard|-1",
                                                            "5|Start__Stop|standard|-1"}));

  // A chosen check entry runs on the tray's thread, and the menu is sent again with its tick.
  SignalLog signals(bus_, unique_name_of_item());
  click(3);
  // Expects exactly one update for one click; the count carries over to the check for the second
  // click below.
  ASSERT_TRUE(wait_until([&] { return signals.count("LayoutUpdated") == 1; }));
  EXPECT_TRUE(fix_numbers);
  EXPECT_FALSE(action_on_test_thread);
  guint32 second = 0;
  EXPECT_EQ(layout_lines(&second)[2], "3|Fix numbers|standard|1");
  // A panel tells a new layout from an old one by the revision, so it has to grow with each
  // change.
  EXPECT_GT(second, first);

  // A failing action is logged and the item goes on answering.
  click(5);
  // The update comes even though the action threw, and the next click shows that the tray's thread
  // survived it.
  ASSERT_TRUE(wait_until([&] { return signals.count("LayoutUpdated") == 2; }));
  click(1);
  ASSERT_TRUE(wait_until([&] { return options == 1; }));

  // A click on the icon runs the default entry.
  GVariant* reply = call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 5, 5));
  ASSERT_NE(reply, nullptr) << error_;
  g_variant_unref(reply);
  ASSERT_TRUE(wait_until([&] { return shown == 1; }));

  // A tick changed elsewhere (the main window's menu): the panel is told before it opens the menu.
  fix_numbers = false;
  // No click caused this change, so nothing has announced it. The boolean in the reply is how the
  // item tells the panel to fetch the layout again before showing it.
  reply = call("/MenuBar", "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0), "(b)");
  ASSERT_NE(reply, nullptr) << error_;
  gboolean need_update = FALSE;
  g_variant_get(reply, "(b)", &need_update);
  g_variant_unref(reply);
  EXPECT_TRUE(need_update);
  EXPECT_EQ(layout_lines()[2], "3|Fix numbers|standard|0");

  // update_menu announces a new layout.
  const int before = signals.count("LayoutUpdated");
  // Measured against the count taken just before, because the clicks above have already raised it.
  tray_.update_menu();
  EXPECT_TRUE(wait_until([&] { return signals.count("LayoutUpdated") > before; }));

  // An entry that does not exist is an error, not a crash.
  EXPECT_EQ(call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                 g_variant_new("(ii@as)", 42, -1, g_variant_new_strv(nullptr, 0))),
            nullptr);
  // error_ holds the text of the failed call just made, which has to name the id asked for.
  EXPECT_NE(error_.find("42"), std::string::npos) << error_;
}

TEST_F(TrayOnTheBus, StopTakesTheItemOffTheBusFromAnyThread) {
  // From its own thread (the Exit entry) stop does not wait for itself.
  std::atomic<bool> stopped_by_action{false};
  // The flag is set only after stop has returned, so seeing it true proves that stop, called on
  // the tray's own thread, did not deadlock.
  tray_.run("Mirvane", kData / "off.ico", "Stopped",
            {{MenuEntry::Kind::command, "Exit", [&] {
                tray_.stop();
                stopped_by_action = true;
              }, {}}});
  // Copied so that the name can still be looked up after the stop and compared with the second
  // icon's.
  const std::string first = tray_.bus_name();
  ASSERT_TRUE(wait_until([&] { return item_on_bus(first); }));
  click(1);
  ASSERT_TRUE(wait_until([&] { return stopped_by_action && !item_on_bus(first); }));

  // From another thread it waits until the item is gone.
  SniTrayIcon other;
  other.run("Mirvane", kData / "off.ico", "Stopped", {});
  ASSERT_TRUE(wait_until([&] { return item_on_bus(other.bus_name()); }));
  // Each icon takes a name of its own, even within one process.
  EXPECT_NE(other.bus_name(), first);
  other.stop();
  EXPECT_TRUE(wait_until([&] { return !item_on_bus(other.bus_name()); }));
}

// A system tray as an XEmbed panel runs one: owns _NET_SYSTEM_TRAY_S0 and embeds every icon
// that asks to dock in a socket of its own window.
class TrayManagerStandIn {
 public:
  // Becomes the tray of screen 0 in a fixed order: show the window, claim the selection, install
  // the filter, then announce. An icon that hears the announcement looks up the selection's owner
  // and sends its request there, so both must be in place by then.
  TrayManagerStandIn() {
    host_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    socket_ = gtk_socket_new();
    // The socket stays for the next icon when one goes.
    g_signal_connect(socket_, "plug-removed", G_CALLBACK(+[](GtkSocket*, gpointer) -> gboolean { return TRUE; }), nullptr);
    gtk_container_add(GTK_CONTAINER(host_), socket_);
    // Showing the window realizes it; before that it has no GDK window and no X id to own the
    // selection with.
    gtk_widget_show_all(host_);
    GdkWindow* window = gtk_widget_get_window(host_);
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    selection_ = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
    opcode_ = XInternAtom(x, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(x, selection_, GDK_WINDOW_XID(window), CurrentTime);
    gdk_window_add_filter(window, &TrayManagerStandIn::filter, this);
    // The MANAGER message to the root window tells waiting icons that a tray has arrived. It
    // carries a timestamp, the selection's atom and the owner's window.
    XClientMessageEvent manager{};
    manager.type = ClientMessage;
    manager.window = DefaultRootWindow(x);
    manager.message_type = XInternAtom(x, "MANAGER", False);
    manager.format = 32;
    manager.data.l[0] = CurrentTime;
    manager.data.l[1] = static_cast<long>(selection_);
    manager.data.l[2] = static_cast<long>(GDK_WINDOW_XID(window));
    XSendEvent(x, DefaultRootWindow(x), False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
    // Xlib buffers requests, so without the flush the announcement could sit unsent until
    // something else touches the connection.
    XFlush(x);
  }
  ~TrayManagerStandIn() {
    // The filter holds a pointer to this object, so it goes before the window and the object do.
    gdk_window_remove_filter(gtk_widget_get_window(host_), &TrayManagerStandIn::filter, this);
    gtk_widget_destroy(host_);
  }

  int dock_requests() const { return requests_; }
  // The icon currently in the socket, or nullptr when there is none. The icon's widget belongs to
  // this process, so GDK can map the plug's window back to its GtkPlug; the type check turns
  // anything else into nullptr.
  GtkPlug* embedded() const {
    GdkWindow* plug = gtk_socket_get_plug_window(GTK_SOCKET(socket_));
    if (!plug) return nullptr;
    gpointer widget = nullptr;
    gdk_window_get_user_data(plug, &widget);
    return GTK_IS_PLUG(widget) ? GTK_PLUG(widget) : nullptr;
  }

 private:
  static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
    auto* self = static_cast<TrayManagerStandIn*>(data);
    const auto* event = static_cast<XEvent*>(raw);
    // SYSTEM_TRAY_REQUEST_DOCK (0) with the icon's window.
    if (event->type == ClientMessage && event->xclient.message_type == self->opcode_ && event->xclient.data.l[1] == 0) {
      // Counts requests, not embedded icons: the number does not fall when an icon leaves.
      ++self->requests_;
      gtk_socket_add_id(GTK_SOCKET(self->socket_), static_cast<Window>(event->xclient.data.l[2]));
    }
    // The event is only observed here and GDK goes on handling it as usual.
    return GDK_FILTER_CONTINUE;
  }

  GtkWidget* host_;
  GtkWidget* socket_;
  Atom selection_ = 0, opcode_ = 0;
  int requests_ = 0;
};

// Hands GTK a made-up button press directly, without going through the X server. No release
// follows, so the icon has to react to the press alone.
void click_icon(GtkWidget* icon, guint button) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(icon)));
  event->button.button = button;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = event->button.y = 4;
  // GTK 3 expects pointer events to carry a device, and a new event has none.
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(icon))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The menu item labelled `label` in an open popup menu, or nullptr.
GtkWidget* open_menu_item(const std::string& label) {
  // The caller owns the list but not the widgets in it, so only the list is freed and the item
  // returned is borrowed.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it && !found; it = it->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(it->data)) && gtk_window_get_window_type(GTK_WINDOW(it->data)) == GTK_WINDOW_POPUP)
      found = testing::find_labelled(GTK_WIDGET(it->data), label);
  g_list_free(windows);
  return found;
}

TEST_F(TrayOnTheBus, WithoutAWatcherTheIconDocksInTheXembedTrayUntilAWatcherComes) {
  ASSERT_NE(gdk_display_get_default(), nullptr) << "no X display";
  TrayManagerStandIn manager;
  std::atomic<int> shown{0};
  std::atomic<bool> fix_numbers{false}, on_test_thread{false};
  const std::thread::id test_thread = std::this_thread::get_id();
  tray_.run("Mirvane", kData / "off.ico", "Stopped",
            {{MenuEntry::Kind::command, "Show/Hide",
              [&] {
                on_test_thread = std::this_thread::get_id() == test_thread;
                ++shown;
              },
              {}, true},
             {MenuEntry::Kind::check, "Fix numbers", [&] { fix_numbers = !fix_numbers; },
              [&] { return fix_numbers.load(); }}});
  ASSERT_TRUE(wait_until([&] { return manager.embedded() != nullptr; }));
  // At least one, since an icon may ask more than once before it is embedded.
  EXPECT_GE(manager.dock_requests(), 1);
  GtkWidget* icon = GTK_WIDGET(manager.embedded());
  // GTK returns a copy that must be freed, or null when there is no tooltip, which reads as an
  // empty string here.
  const auto tooltip = [&] {
    gchar* text = gtk_widget_get_tooltip_text(icon);
    std::string out = text ? text : "";
    g_free(text);
    return out;
  };
  EXPECT_EQ(tooltip(), "Stopped");
  tray_.set_title("Running");
  EXPECT_TRUE(wait_until([&] { return tooltip() == "Running"; }));

  // A left click runs the default entry, on the tray's thread.
  click_icon(icon, 1);
  ASSERT_TRUE(wait_until([&] { return shown == 1; }));
  EXPECT_FALSE(on_test_thread);
  // A right click opens the menu with its ticks; the chosen entry runs.
  click_icon(icon, 3);
  ASSERT_TRUE(wait_until([&] { return open_menu_item("Fix numbers") != nullptr; }));
  GtkWidget* fix = open_menu_item("Fix numbers");
  // The tick is read from fix_numbers, still false at this point.
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(fix)));
  gtk_menu_item_activate(GTK_MENU_ITEM(fix));
  EXPECT_TRUE(wait_until([&] { return fix_numbers.load(); }));
  // Activating the item from code runs its action but does not close the menu as a real click
  // would, so the menu is closed by hand.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(gtk_widget_get_parent(fix)));

  // A panel with a watcher starts: the icon moves there.
  WatcherStandIn watcher(bus_);
  // Both must hold at once: the item is registered with the watcher and the socket is empty, so
  // the icon is not shown in two places.
  ASSERT_TRUE(wait_until([&] { return !watcher.registered().empty() && manager.embedded() == nullptr; }));
}

TEST_F(TrayOnTheBus, WithoutASessionBusTheIconStillDocksAndItsClickRuns) {
  ASSERT_NE(gdk_display_get_default(), nullptr) << "no X display";
  TrayManagerStandIn manager;
  // Copied into a string, because changing the variable may invalidate the pointer g_getenv
  // returns.
  const std::string bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
  std::atomic<int> shown{0};
  tray_.run("Mirvane", kData / "off.ico", "Stopped", {{MenuEntry::Kind::command, "Show/Hide", [&] { ++shown; }, {}, true}});
  // Restored before the first assertion that follows: a failed ASSERT leaves the test at once, and
  // later tests in this process would be left with the unusable address.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
  ASSERT_TRUE(wait_until([&] { return manager.embedded() != nullptr; }));
  click_icon(GTK_WIDGET(manager.embedded()), 1);
  EXPECT_TRUE(wait_until([&] { return shown == 1; }));
  tray_.stop();
  // With no bus name to disappear, the emptied socket is the sign that stop removed the icon.
  EXPECT_TRUE(wait_until([&] { return manager.embedded() == nullptr; }));
}

}  // namespace
}  // namespace mirvane::gtk
