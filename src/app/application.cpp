#include "app/application.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/debug_exit_notice.h"
#include "base/logging.h"
#include "settings/data_files.h"
#include "text/clipboard_converter.h"
#include "ui/decimal_number.h"
#include "ui/save_failure_notice.h"

namespace mirvane {
namespace {

bool has_element(const std::vector<std::string>& args, std::initializer_list<const char*> codes) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return std::any_of(codes.begin(), codes.end(), [&](const char* code) { return a == code; });
  });
}

}  // namespace

Application::Application(const PlatformServices& services, const std::filesystem::path& data_dir,
                         const std::filesystem::path& log_directory)
    : Application(services, data_dir, data_dir / "config", log_directory) {}

Application::Application(const PlatformServices& services, const std::filesystem::path& data_dir,
                         const std::filesystem::path& config_dir, const std::filesystem::path& log_directory)
    : p_(services),
      data_dir_(data_dir),
      config_dir_(config_dir),
      arguments_(services.processes.arguments()),
      shapers(settings, shaper_slots, data_dir),
      converter(converter_settings(settings), shaper_slots, bidi),
      zezavirid(settings, services.text_renderer, services.picture_clipboard),
      clipboard_monitor(settings, lists, services.clipboard, converter, zezavirid),
      list_files(config_dir, lists),
      configuration(config_dir, settings, tray_flags, shapers),
      debug_logging(services.clock, log_directory),
      engine(services.key_input, services.key_output, services.mouse_listener, services.clock, settings,
             shaper_slots, lists, layouts),
      ui(data_dir, UserInterface::Views{services.main_window, services.tray_icon, services.dialogs, services.web_browser},
         UserInterface::Services{settings, tray_flags, lists, list_files, configuration, shapers, clipboard_monitor,
                                 zezavirid, debug_logging, services.message_boxes,
                                 services.sign_in_start}),
      watchdog(services.clock, services.desktop, services.processes, settings, lists, layouts, engine,
               clipboard_monitor, exit_app, [this] {
                 const MainWindowView::Placement where = p_.main_window.placement();
                 return Watchdog::WindowPlacement{where.x, where.y, where.minimized};
               }) {
  // The main window (kept in the services) stays on top, closes through exit and keeps its size.
  p_.main_window.set_attributes([this] { exit(); });
  // Shaping profiles, lists, configuration, debug log, clipboard and start-up layout.
  define_program_variables();
  // The main window's controls and the tray icon.
  ui.menus.build_main_window([this] { start_or_stop(); }, [this] { exit(); });
  ui.menus.run_tray_icon([this] { start_or_stop(); }, [this] { exit(); });
  // The mouse listener, the start/stop handler and the key combinations.
  engine.start_mouse_press_listen();
  engine.set_start_stop_handler([this] { start_or_stop(); });
  engine.hook_combination_keys();
  // The restart codes or the start-up settings, then the watchdog loop.
  apply_restart_codes_or_startup_settings();
  watchdog.app_watchdog();
}

void Application::define_program_variables() {
  // Without the default profiles there is nothing to shape with: start-up ends here.
  try {
    shapers.build_initial();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Cannot load the shaping profiles: ") + e.what());
  }
  copy_missing_settings_files(data_dir_, config_dir_);
  list_files.load_apps_list();
  list_files.load_special_characters();
  const ConfigLoadResult loaded = configuration.load();
  configuration.apply_startup_fallbacks(loaded);
  tell_damaged_configuration(p_.message_boxes, loaded.damage);
  // Said now rather than at the first copy: the conversion then wraps at the factory length.
  try {
    line_length_width(*settings.auto_line_break_spinbox_value.get());
  } catch (const std::invalid_argument& e) {
    log_warning(std::string("The ") + e.what() + ", so copied text is wrapped at " +
                std::to_string(kFactoryLineLength) + " characters");
  }
  if (settings.debug_mode.load()) debug_logging.enable_debug_logging();
  try {
    clipboard_monitor.capture_at_startup();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not read the clipboard at start-up: ") + e.what());
  }
  layouts.startup_keyboard_layout = check_startup_keyboard_layout(p_.desktop);
}

void Application::apply_restart_codes_or_startup_settings() {
  const std::vector<std::string>& args = arguments_;
  const bool restart = args.size() >= 3 && has_element(args, {"600", "500", "601", "501"});
  if (!restart) {
    if (settings.start_in_running_mode.load()) start_or_stop();
    if (settings.start_minimized.load()) p_.main_window.minimize();
    return;
  }
  const std::optional<int> x = parse_decimal_int(args[args.size() - 2]);
  const std::optional<int> y = parse_decimal_int(args.back());
  if (x && y) p_.main_window.move(*x, *y);
  if (has_element(args, {"600", "601"})) start_or_stop();
  if (has_element(args, {"601", "501"})) p_.main_window.minimize();
}

void Application::start_or_stop() {
  std::lock_guard lock(start_stop_lock_);
  if (!engine.running_status.load()) {
    engine.running_status = true;
    p_.tray_icon.set_image(data_path(data_dir_, "/on.ico"));
    p_.tray_icon.set_title(kStatusRunning);
    p_.main_window.set_button_image(true);
    engine.clear_buffer();
    log_debug("Clear buffer after start/stop");
    log_info("Started: Mirvane corrects typing and copied text");
    p_.main_window.set_status_text(kStatusRunning);
  } else {
    // Clears running_status and removes the remapping inside the exclusion with the watchdog's
    // install, so no install can follow once this returns.
    engine.stop_and_unremap_keys();
    p_.tray_icon.set_image(data_path(data_dir_, "/off.ico"));
    p_.tray_icon.set_title(kStatusStopped);
    p_.main_window.set_button_image(false);
    p_.main_window.set_status_text(kStatusStopped);
    log_info("Stopped");
  }
}

void Application::exit() {
  try {
    show_debug_exit_notice(debug_logging, settings.debug_mode.load(), p_.message_boxes);
  } catch (...) {
    // A notice that cannot be shown is ignored.
  }
  log_info("Exit");
  // Final from here on: stopping the tray icon can take seconds, and a watchdog tick in that
  // time must not replace the process by a restart.
  exit_app = true;
  try {
    p_.tray_icon.stop();
    p_.mouse_listener.stop();
    p_.main_window.quit();
  } catch (const std::exception& e) {
    log_warning(std::string("Could not exit in order, so each step goes on its own: ") + e.what());
    // The fallback: each step on its own, so one more failure does not keep the process alive.
    try {
      p_.tray_icon.stop();
    } catch (const std::exception& e2) {
      log_warning(e2.what());
    }
    try {
      p_.mouse_listener.stop();
    } catch (const std::exception& e2) {
      log_warning(e2.what());
    }
    try {
      p_.main_window.destroy();
    } catch (const std::exception& e2) {
      log_warning(e2.what());
    }
  }
  exited_ = true;
}

}  // namespace mirvane
