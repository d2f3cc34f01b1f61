#include "app/program.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/logging.h"
#include "mirvane_version.h"

namespace mirvane {

int run_program(const PlatformServices& services, const ProgramOptions& options,
                const std::function<void(Application&)>& event_loop) {
  MainLogOptions log_options;
  log_options.directory = options.log_dir;
  const std::unique_ptr<LoggingSetup> logging = setup_logging(services.clock, options.environment, std::move(log_options));

  bool only_instance = true;
  try {
    only_instance = services.processes.claim_single_instance();
  } catch (const std::exception& e) {
    // A check that cannot be made refuses nothing.
    log_warning(std::string("Could not tell whether Mirvane runs already: ") + e.what());
  }
  if (!only_instance) {
    // Logged too: the box may go unseen (a start at sign-in, a run without a desktop).
    log_info(std::string(kAlreadyRunningTitle) + ": this copy ends");
    try {
      services.message_boxes.show_error(kAlreadyRunningTitle, kAlreadyRunningText);
    } catch (const std::exception& e) {
      log_warning(std::string("Could not say that Mirvane runs already: ") + e.what());
    }
    return 0;
  }

  std::unique_ptr<Application> application;
  try {
    const std::filesystem::path config_dir = options.config_dir.empty() ? options.data_dir / "config" : options.config_dir;
    application = std::make_unique<Application>(services, options.data_dir, config_dir, logging->log_directory());
  } catch (const std::exception& e) {
    const std::string message = std::string("Mirvane cannot start: ") + e.what();
    log_warning(message);
    try {
      services.message_boxes.show_error("Mirvane", message);
    } catch (const std::exception&) {
      // Logged already.
    }
    return 1;
  }
  log_info("Mirvane " MIRVANE_VERSION " started");
  event_loop(*application);
  return 0;
}

}  // namespace mirvane
