/*
 * Turns the language and tashkeel settings into the two shapers and puts each in its slot. A
 * rebuild goes from tashkeel flag to file name, joins that to the stored directory, hands the path
 * to the factory and exchanges the result into the slot. The directory is derived, so after
 * optimize_for_arabic changes, set_directory_from_settings must run before a rebuild, which would
 * otherwise load from the old directory. The first build ignores the settings and uses fixed
 * Arabic profiles.
 */
#include "settings/shaper_manager.h"

#include <stdexcept>
#include <utility>

#include "base/logging.h"
#include "text/arabic_shaper.h"
#include "settings/factory_profiles.h"

namespace mirvane {
namespace {

constexpr const char* kArabicDir = "/aconfig/";
constexpr const char* kKurdishDir = "/kconfig/";

const char* copy_paste_file(int tashkeel) { return tashkeel ? "tashkeel-copy-paste.ini" : "copy-paste-config.ini"; }
const char* continuous_writing_file(int tashkeel) {
  return tashkeel ? "tashkeel-continues-writing.ini" : "default-config.ini";
}

std::filesystem::path join_profile_path(const std::filesystem::path& data_dir, std::string_view dir,
                                        std::string_view file_name) {
  // Plain concatenation, as the directory piece starts with a slash; absolute() and
  // make_preferred() then give the system's own form (backslashes on Windows).
  std::filesystem::path p = data_dir;
  // The / operator would treat the leading slash as a new root and discard the data directory's
  // own folders.
  p += std::string(dir);
  p += std::string(file_name);
  return std::filesystem::absolute(p).lexically_normal().make_preferred();
}

// The profile at `path`, or when it cannot be read, the same profile as built into the program,
// so that a damaged installation still types and converts. The log line names the file and line.
std::shared_ptr<const ArabicShaper> load_profile_or_factory(const std::filesystem::path& path) {
  try {
    return load_arabic_shaper(path);
  } catch (const ShapingProfileError& e) {
    // Built-in profiles are looked up by last directory and file name, such as
    // "aconfig/default-config.ini", wherever the data directory is.
    const std::string name = path.parent_path().filename().generic_string() + "/" + path.filename().generic_string();
    const std::optional<std::string_view> factory = factory_profile_text(name);
    // Without a built-in profile of that name, the original error goes on to the caller.
    if (!factory) throw;
    log_warning(std::string(e.what()) + "; using the factory profile " + name + " built into Mirvane instead");
    return std::make_shared<const ProfileShaper>(parse_shaping_profile(*factory, "factory " + name));
  }
}

}  // namespace

ShaperManager::ShaperManager(Settings& settings, ShaperSlots& slots, std::filesystem::path data_dir, Factory factory)
    : settings_(settings), slots_(slots), data_dir_(std::move(data_dir)), factory_(std::move(factory)) {
  if (!factory_) factory_ = load_profile_or_factory;
}

std::filesystem::path ShaperManager::profile_path(std::string_view file_name) const {
  return join_profile_path(data_dir_, *settings_.reshaper_config_file_dir.get(), file_name);
}

std::shared_ptr<const ArabicShaper> ShaperManager::build_shaper(const std::filesystem::path& path) const {
  std::shared_ptr<const ArabicShaper> shaper = factory_(path);
  // A factory may return null instead of throwing; making that an exception here keeps null out of
  // the slots.
  if (!shaper) {
    std::u8string name = path.u8string();
    throw std::runtime_error("no shaper was built from " + std::string(name.begin(), name.end()));
  }
  return shaper;
}

// If the second build throws, the copy-paste slot is already filled.
void ShaperManager::build_initial() {
  auto copy_paste = build_shaper(join_profile_path(data_dir_, kArabicDir, copy_paste_file(0)));
  slots_.arabic_reshaper_copy_paste.exchange(std::move(copy_paste));
  auto continuous = build_shaper(join_profile_path(data_dir_, kArabicDir, continuous_writing_file(0)));
  slots_.arabic_reshaper_continuous_writing.exchange(std::move(continuous));
}

void ShaperManager::rebuild_copy_paste() {
  auto shaper = build_shaper(profile_path(copy_paste_file(settings_.tashkeel_in_copy_paste.load())));
  slots_.arabic_reshaper_copy_paste.exchange(std::move(shaper));
}

void ShaperManager::rebuild_continuous_writing() {
  auto shaper = build_shaper(profile_path(continuous_writing_file(settings_.tashkeel_in_continuous_writing.load())));
  slots_.arabic_reshaper_continuous_writing.exchange(std::move(shaper));
}

void ShaperManager::set_directory_from_settings() {
  // Any nonzero value selects Arabic; optimize_for_kurdish is not consulted.
  settings_.reshaper_config_file_dir.set(settings_.optimize_for_arabic.load() ? kArabicDir : kKurdishDir);
}

// After one failure the two slots can hold shapers from different directories, as the failed one
// keeps its old shaper.
void ShaperManager::rebuild_both_guarded() {
  try {
    rebuild_copy_paste();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
  try {
    rebuild_continuous_writing();
  } catch (const std::exception& e) {
    log_warning(e.what());
  }
}

void ShaperManager::reset_to_defaults() {
  settings_.tashkeel_in_copy_paste = 0;
  settings_.tashkeel_in_continuous_writing = 0;
  settings_.optimize_for_arabic = 1;
  settings_.optimize_for_kurdish = 0;
  settings_.reshaper_config_file_dir.set(kArabicDir);
  // Comes last because the rebuilds read the values stored above; those stay reset even if a
  // rebuild fails.
  rebuild_both_guarded();
}

}  // namespace mirvane
