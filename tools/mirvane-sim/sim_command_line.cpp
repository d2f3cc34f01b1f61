// mirvane-sim's command line: options, and where the script comes from.
#include <fstream>
#include <istream>
#include <ostream>

#include "sim_arguments.h"
#include "sim_script.h"

namespace mirvane {

using sim::parse_layout;

int mirvane_sim(const std::vector<std::string>& args, const std::filesystem::path& default_data_dir, std::istream& in,
                std::ostream& out, std::ostream& err) {
  SimRunOptions options;
  options.data_dir = default_data_dir;
  std::optional<std::string> script_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      options.program_arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a == "--trace") {
      options.trace = true;
    } else if (a == "--trace-keys") {
      options.trace_keys = true;
    } else if (a == "--layout") {
      const std::optional<std::uintptr_t> layout = ++i < args.size() ? parse_layout(args[i]) : std::nullopt;
      if (!layout) {
        err << "mirvane-sim: --layout needs a layout id such as 0x40d\n";
        return 2;
      }
      options.startup_layout = layout;
    } else if (a == "--data-dir") {
      if (++i >= args.size()) {
        err << "mirvane-sim: --data-dir needs a directory\n";
        return 2;
      }
      options.data_dir = std::filesystem::path(args[i]);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      err << "mirvane-sim: unknown option '" << a << "'\n"
          << "usage: mirvane-sim [--data-dir DIR] [--layout ID] [--trace] [--trace-keys] [SCRIPT] [-- ARG...]\n";
      return 2;
    } else if (!script_path) {
      script_path = a;
    } else {
      err << "mirvane-sim: more than one script given\n";
      return 2;
    }
  }
  options.data_dir = std::filesystem::absolute(options.data_dir);
  if (script_path && *script_path != "-") {
    const std::filesystem::path path(*script_path);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      err << "mirvane-sim: the script '" << *script_path << "' is a directory\n";
      return 2;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      err << "mirvane-sim: cannot open the script '" << *script_path << "'\n";
      return 2;
    }
    return run_sim_script(options, file, out, err);
  }
  // A closed standard input is not an empty script.
  if (in.bad()) {
    err << "mirvane-sim: cannot read the script from standard input\n";
    return 2;
  }
  return run_sim_script(options, in, out, err);
}

}  // namespace mirvane
