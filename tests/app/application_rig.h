#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "settings/test_files.h"
#include "sim_script.h"

namespace mirvane::testing {

// A copy of the installed data directory in a fresh folder, so that a test may write its files.
inline std::filesystem::path copy_data_dir(const TempDir& dir) {
  const std::filesystem::path data = dir / "data";
  std::filesystem::copy(std::filesystem::path(MIRVANE_SOURCE_DIR) / "data", data,
                        std::filesystem::copy_options::recursive);
  return data;
}

struct AppRigOptions {
  // The program's arguments after its path.
  std::vector<std::string> args;
  // The configuration file's content; nullopt keeps the installed one.
  std::optional<std::string> config;
  bool remove_config = false;
  // The desktop's layout at start-up (default 0x409).
  std::optional<std::uintptr_t> layout;
  // Replaces the tray icon of the simulated session.
  TrayIcon* tray = nullptr;
  // The start at sign-in the program offers (the simulated session offers none).
  SignInStart* sign_in_start = nullptr;
  // Changes the copied data directory before the program starts.
  std::function<void(const std::filesystem::path& data)> damage;
  // The settings folder; nullopt: the data directory's config/.
  std::optional<std::filesystem::path> config_dir;

  AppRigOptions& with_args(std::vector<std::string> v) { args = std::move(v); return *this; }
  AppRigOptions& with_config(std::string v) { config = std::move(v); return *this; }
  AppRigOptions& without_config() { remove_config = true; return *this; }
  AppRigOptions& with_layout(std::uintptr_t v) { layout = v; return *this; }
  AppRigOptions& with_tray(TrayIcon& v) { tray = &v; return *this; }
  AppRigOptions& with_sign_in_start(SignInStart& v) { sign_in_start = &v; return *this; }
  AppRigOptions& with_damage(std::function<void(const std::filesystem::path&)> v) { damage = std::move(v); return *this; }
  AppRigOptions& with_config_dir(std::filesystem::path v) { config_dir = std::move(v); return *this; }
};

// The Application built on a simulated session over a private data directory.
class AppRig {
 public:
  explicit AppRig(AppRigOptions options = {}) : data(copy_data_dir(dir)), logs(dir / "logs") {
    std::filesystem::create_directories(logs);
    if (options.config) write_bytes(config_path(), *options.config);
    if (options.remove_config) std::filesystem::remove(config_path());
    if (options.damage) options.damage(data);
    std::vector<std::string> args{kSimProgramPath};
    args.insert(args.end(), options.args.begin(), options.args.end());
    session.desktop.processes().set_arguments(args);
    if (options.layout) session.desktop.layout(*options.layout);
    const PlatformServices services = session.services();
    app = std::make_unique<Application>(replaced(services, options), data,
                                        options.config_dir.value_or(data / "config"), logs);
  }
  ~AppRig() {
    session.desktop.stop();
    app.reset();
  }

  std::filesystem::path config_path() const { return data / "config" / "configuration.json"; }
  std::string config_text() const { return read_bytes(config_path()).value_or("<missing>"); }
  nlohmann::ordered_json config() const { return nlohmann::ordered_json::parse(config_text()); }

  Application& operator*() { return *app; }
  Application* operator->() { return app.get(); }
  UserInterface& ui() { return app->ui; }
  Settings& settings() { return app->settings; }
  TrayFlags& tray_flags() { return app->tray_flags; }
  SimMainWindow::State window() const { return session.main_window.state(); }
  SimTrayIcon& tray() { return session.tray_icon; }

  // Lets the next running watchdog tick happen.
  bool tick() {
    const long before = app->watchdog.ticks_done();
    return session.desktop.run_until([&] { return app->watchdog.ticks_done() > before; }, std::chrono::seconds(2));
  }

  TempDir dir;
  std::filesystem::path data, logs;
  SimSession session;
  std::unique_ptr<Application> app;

 private:
  static PlatformServices replaced(const PlatformServices& s, const AppRigOptions& options) {
    return PlatformServices{s.key_input, s.key_output, s.mouse_listener, s.clipboard, s.picture_clipboard,
                            s.desktop,       s.text_renderer, s.processes,    s.message_boxes, s.web_browser,
                            s.clock,         s.main_window,   options.tray ? *options.tray : s.tray_icon,
                            s.dialogs,       options.sign_in_start ? options.sign_in_start : s.sign_in_start};
  }
};

}  // namespace mirvane::testing
