#include "app/logging_setup.h"

#include <cstdlib>
#include <exception>
#include <system_error>

#include "platform/ansi_codepage.h"
#include "text/utf.h"

namespace mirvane {
namespace {

std::optional<std::string> non_empty(const EnvironmentLookup& environment, const std::string& name) {
  std::optional<std::string> value = environment(name);
  // An empty value is turned into nullopt so that the caller's fallback to the next variable works
  // the same for empty and unset.
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
#ifdef _WIN32
    // The wide environment: a user name outside the ANSI code page must not be lost.
    const std::u16string wide_name = utf8_to_utf16(name);
    const wchar_t* value = _wgetenv(reinterpret_cast<const wchar_t*>(wide_name.c_str()));
    if (!value) return std::nullopt;
    return utf16_to_utf8(reinterpret_cast<const char16_t*>(value));
#else
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
#endif
  };
}

std::filesystem::path log_directory_for(const EnvironmentLookup& environment) {
#ifdef _WIN32
  const char* const kHome = "USERPROFILE";
#else
  const char* const kHome = "HOME";
#endif
  std::optional<std::string> base = non_empty(environment, "APPDATA");
  if (!base) base = non_empty(environment, kHome);
  if (!base) return {};
  std::filesystem::path directory = path_from_utf8(*base) / "Mirvane";
  std::error_code ec;
  // The error_code overload does not throw for a path that cannot be resolved; the path as built
  // is then used instead.
  std::filesystem::path absolute = std::filesystem::absolute(directory, ec);
  return ec ? directory : absolute;
}

LoggingSetup::LoggingSetup(Clock& clock, const EnvironmentLookup& environment, MainLogOptions options) {
  set_log_clock(&clock);
  set_log_threshold(LogLevel::Info);
  try {
    log_directory_ = options.directory.empty() ? log_directory_for(environment) : options.directory;
  } catch (const std::exception& e) {
    log_warning(std::string("Cannot find the log directory: ") + e.what());
    return;
  }
  if (log_directory_.empty()) {
    log_warning("Cannot find the log directory: neither APPDATA nor the home directory is set");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(log_directory_, ec);
  if (ec) {
    log_warning("Cannot create log directory " + path_to_utf8(log_directory_) + ": " + ec.message());
    return;
  }
  LogFileOptions file_options;
  file_options.rotate_at = options.rotate_at;
  file_options.encode = options.encode ? std::move(options.encode) : LogEncoder(utf8_to_ansi);
  try {
    main_log_ = std::make_shared<LogFileSink>(log_directory_ / "mirvane.log", std::move(file_options));
    add_log_sink(main_log_);
  } catch (const std::exception& e) {
    main_log_.reset();
    log_warning(e.what());
  }
}

LoggingSetup::~LoggingSetup() {
  // The sink is detached before the clock is cleared, while the clock given to the constructor
  // must still exist.
  if (main_log_) remove_log_sink(main_log_.get());
  set_log_clock(nullptr);
}

std::unique_ptr<LoggingSetup> setup_logging(Clock& clock, const EnvironmentLookup& environment,
                                            MainLogOptions options) {
  return std::make_unique<LoggingSetup>(clock, environment, std::move(options));
}

}  // namespace mirvane
