// The program mirvane as a user meets it on a desktop: its window and its tray item on the
// session bus (a panel's watcher stands in), driven by keys on the X server and by the panel's
// menu, judged by what the screen, the bus and the log show.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gtk/bus_test_support.h"
#include "mirvane_version.h"
#include "settings/test_files.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace mirvane::gtk {
namespace {

using testing::wait_until;

// A program's standard output and exit status.
struct Ran {
  int status = -1;
  std::string out;
};

Ran run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Ran ran;
  gchar* out = nullptr;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                    &ran.status, &error)) {
    ADD_FAILURE() << argv[0] << ": " << error->message;
    g_error_free(error);
    return ran;
  }
  ran.out = out;
  g_free(out);
  return ran;
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a standard error where the toolkit reports a misuse of it (a critical or a
// warning of GTK, GDK or GObject): each is a fault of the program's. The accessibility bridge,
// whose warnings would not be ours, is off in these runs (NO_AT_BRIDGE).
std::string toolkit_complaints(const std::string& err) {
  static const std::regex complaint(R"(\b(Gtk|Gdk|GLib-GObject)-(CRITICAL|WARNING) \*\*)");
  std::istringstream lines(err);
  std::string found;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, complaint)) found += line + "\n";
  return found;
}

// A panel along the bottom of the screen with an XEmbed system tray (tint2, Debian's).
class Panel {
 public:
  explicit Panel(const std::filesystem::path& dir) {
    const std::string config = (dir / "tint2rc").string();
    std::ofstream(config) << "panel_items = TS\npanel_position = bottom center horizontal\npanel_size = 100% 32\n";
    char* argv[] = {const_cast<char*>("tint2"), const_cast<char*>("-c"), const_cast<char*>(config.c_str()), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, &error)) {
      ADD_FAILURE() << "tint2: " << error->message;
      g_error_free(error);
    }
  }
  ~Panel() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  bool has_tray() const { return XGetSelectionOwner(x_, XInternAtom(x_, "_NET_SYSTEM_TRAY_S0", False)) != 0; }

  // A window of process `pid` is mapped inside the panel's window: its tray icon.
  bool holds_icon_of(pid_t pid) const { return holds_icon_of(pid, DefaultRootWindow(x_), false); }

 private:
  bool holds_icon_of(pid_t pid, Window w, bool in_panel) const {
    if (!in_panel) {
      XClassHint hint{};
      if (XGetClassHint(x_, w, &hint)) {
        in_panel = hint.res_name && std::strcmp(hint.res_name, "tint2") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    } else if (pid_of(w) == pid) {
      XWindowAttributes a{};
      return XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable;
    }
    for (Window child : children(w))
      if (holds_icon_of(pid, child, in_panel)) return true;
    return false;
  }
  std::vector<Window> children(Window w) const {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(x_, w, &root, &parent, &list, &n)) out.assign(list, list + n);
    if (list) XFree(list);
    return out;
  }
  long pid_of(Window w) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(x_, w, XInternAtom(x_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &rest, &data) == Success &&
        data && count == 1 && format == 32)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
  }

  Display* x_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  GPid pid_ = 0;
};

class GtkProgram : public ::testing::Test {
 protected:
  GtkProgram() : bus_(testing::own_session_connection()) {}

  ~GtkProgram() override {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    g_object_unref(bus_);
  }

  // Whatever the test did, the program's standard error holds no complaint of the toolkit's.
  void TearDown() override { EXPECT_EQ(toolkit_complaints(log()), ""); }

  // mirvane started from a copy of the built program, with a home of its own.
  void start() {
    std::filesystem::copy(MIRVANE_PROGRAM_DIR, app_, std::filesystem::copy_options::recursive);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.push_back(*e);
    env.push_back("HOME=" + dir_.path().string());
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / ".config").string());
    env.push_back("NO_AT_BRIDGE=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = (app_ / "mirvane").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &files, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
  }

  std::string log() { return read_text(log_); }

  Ran user(std::vector<std::string> args) {
    args.insert(args.begin(), MIRVANE_X11_USER);
    return run(args);
  }

  bool shown(const std::string& title) {
    std::istringstream lines(user({"windows"}).out);
    for (std::string line; std::getline(lines, line);)
      if (line.substr(line.find(' ') + 1) == title) return true;
    return false;
  }

  std::string front() {
    std::string title = user({"front"}).out;
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }

  // `title` put in front as a user clicking it would.
  bool bring_to_front(const std::string& title) {
    return wait_until([&] {
      if (front() == title) return true;
      user({"activate", title});
      return false;
    });
  }

  void keys(const std::string& text) { EXPECT_EQ(user({"type", text}).status, 0) << text; }

  GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
                 const char* reply_type) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, item_.c_str(), path, interface, method, parameters,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  std::string item_title() {
    GVariant* reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"), "(v)");
    if (!reply) return {};
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string title = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    g_variant_unref(reply);
    return title;
  }

  // The id of the tray menu's top-level entry labelled `label`, or -1.
  int menu_entry(const std::string& label) {
    GVariant* reply = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
    if (!reply) return -1;
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    int found = -1;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* props = nullptr;
      GVariantIter* grandchildren = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &id, &props, &grandchildren);
      const char* text = "";
      g_variant_lookup(props, "label", "&s", &text);
      if (label == text) found = id;
      g_variant_iter_free(grandchildren);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return found;
  }

  bool ended(int& status) { return waitpid(pid_, &status, WNOHANG) == pid_; }

  // The frame of the window manager's window titled `title` (empty when there is none).
  GdkRectangle frame_of(const std::string& title) {
    GdkRectangle frame{};
    std::istringstream lines(user({"windows"}).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.substr(line.find(' ') + 1) != title) continue;
      GdkWindow* window = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), std::stoul(line, nullptr, 16));
      if (!window) continue;
      gdk_window_get_frame_extents(window, &frame);
      g_object_unref(window);
    }
    return frame;
  }

  bool drawn(const std::string& title) {
    const GdkRectangle frame = frame_of(title);
    if (frame.width == 0) return false;
    GdkPixbuf* middle = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), frame.x + frame.width / 2,
                                                   frame.y + frame.height / 2, 1, 1);
    if (!middle) return false;
    const guchar* p = gdk_pixbuf_read_pixels(middle);
    const bool lit = p[0] || p[1] || p[2];
    g_object_unref(middle);
    return lit;
  }

  // With MIRVANE_SCREENSHOT_DIR set, the part of the screen that holds the windows titled
  // `titles` (frames included) goes to that folder as NAME.png.
  void screenshot(const std::vector<std::string>& titles, const char* name) {
    const char* folder = std::getenv("MIRVANE_SCREENSHOT_DIR");
    if (!folder) return;
    GdkRectangle all{};
    bool any = false;
    for (const std::string& title : titles) {
      const GdkRectangle frame = frame_of(title);
      ASSERT_GT(frame.width, 0) << title;
      if (any)
        gdk_rectangle_union(&all, &frame, &all);
      else
        all = frame;
      any = true;
    }
    ASSERT_TRUE(any) << name;
    // Drawn: each window's middle shows its background, not the black of the empty screen.
    for (const std::string& title : titles) {
      EXPECT_TRUE(wait_until([&] { return drawn(title); })) << title;
    }
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), all.x, all.y, all.width, all.height);
    ASSERT_NE(shot, nullptr) << name;
    const std::string file = std::string(folder) + "/" + name + ".png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr)) << file;
    g_object_unref(shot);
  }

  mirvane::testing::TempDir dir_;
  std::filesystem::path app_ = dir_ / "app", log_ = dir_ / "mirvane.stderr";
  GDBusConnection* bus_;
  pid_t pid_ = 0;
  std::string item_;
};

TEST_F(GtkProgram, ShowsItsWindowAndTrayItemTogglesOpensMoreOptionsAndExitsFromTheTrayMenu) {
  testing::WatcherStandIn watcher(bus_);
  ASSERT_TRUE(wait_until([&] { return watcher.owns_name(); }));
  start();
  ASSERT_TRUE(wait_until([&] { return !watcher.registered().empty(); })) << log();
  item_ = watcher.registered().front();
  ASSERT_TRUE(wait_until([&] { return shown("Mirvane"); })) << log();
  EXPECT_NE(log().find("INFO Mirvane " MIRVANE_VERSION " started"), std::string::npos) << log();

  // The Start/Stop button has the focus: Space presses it, and the tray follows.
  ASSERT_TRUE(bring_to_front("Mirvane"));
  keys(" ");
  EXPECT_TRUE(wait_until([&] { return log().find("INFO Started: ") != std::string::npos; })) << log();
  EXPECT_TRUE(wait_until([&] { return item_title() == "Running"; })) << item_title();
  screenshot({"Mirvane"}, "linux-program-running");
  keys(" ");
  EXPECT_TRUE(wait_until([&] { return log().find("INFO Stopped") != std::string::npos; })) << log();
  EXPECT_TRUE(wait_until([&] { return item_title() == "Stopped"; })) << item_title();

  // Options > More options (the menu's last entry) from the menu bar, then Escape closes it.
  keys("{f10}{right}{up}{enter}");
  ASSERT_TRUE(wait_until([&] { return front() == "More options"; })) << front();
  screenshot({"Mirvane", "More options"}, "linux-program-more-options");
  keys("{esc}");
  EXPECT_TRUE(wait_until([&] { return !shown("More options"); }));

  // Exit from the panel's menu: the program ends and its window goes.
  const int exit_entry = menu_entry("Exit");
  ASSERT_GE(exit_entry, 0);
  GVariant* clicked = call("/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", exit_entry, "clicked", g_variant_new_int32(0), 0u), "()");
  if (clicked) g_variant_unref(clicked);
  int status = -1;
  ASSERT_TRUE(wait_until([&] { return ended(status); })) << log();
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(log().find("INFO Exit"), std::string::npos) << log();
  EXPECT_FALSE(shown("Mirvane"));
}

// The signals end it as its exit does, on its UI thread; and they are not blocked there, since a
// mask would pass on to every program it starts (the browser would ignore Ctrl+C and SIGTERM).
TEST_F(GtkProgram, SigtermEndsItThroughExitAndItsUiThreadBlocksNeitherSignal) {
  // With no watcher on the bus, the icon docks in the panel's XEmbed tray.
  Panel panel(dir_.path());
  ASSERT_TRUE(wait_until([&] { return panel.has_tray(); }));
  start();
  ASSERT_TRUE(wait_until([&] { return shown("Mirvane"); })) << log();
  ASSERT_TRUE(wait_until([&] { return panel.holds_icon_of(pid_); })) << log();
  std::istringstream status(read_text("/proc/" + std::to_string(pid_) + "/status"));
  unsigned long long blocked = ~0ull;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(blocked & ((1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1))), 0u) << std::hex << blocked;

  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  int ended_with = -1;
  ASSERT_TRUE(wait_until([&] { return ended(ended_with); })) << log();
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(ended_with) && WEXITSTATUS(ended_with) == 0) << ended_with;
  EXPECT_NE(log().find("INFO Exit"), std::string::npos) << log();
}

}  // namespace
}  // namespace mirvane::gtk
