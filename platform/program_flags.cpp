/*
 * Scans a command line in order for the help and version flags and refuses other double-dash
 * arguments; a returned value is the exit code to end with.
 */
#include "platform/program_flags.h"

#include <iostream>
#include <ostream>

#include "platform/version.h"

namespace qdex {

std::optional<int> ParseProgramFlags(const ProgramInfo& program, int argc, const char* const* argv,
                                     std::ostream& out, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    // A null entry counts as an empty argument, which matches no flag, since building a view from
    // a null pointer is undefined.
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "-h" || arg == "--help") {
      out << program.Usage << std::flush;
      return 0;
    }
    if (arg == "-V" || arg == "--version") {
      out << program.Name << " (QUENDIREX) " << program.Version << std::endl;
      return 0;
    }
    if (arg.starts_with("--")) {
      err << program.Name << ": unknown option '" << arg << "'\n" << program.Usage << std::flush;
      return kUsageExitCode;
    }
  }
  return std::nullopt;
}

std::string_view ProgramVersion() { return kQdexVersion; }

std::optional<int> HandleProgramFlags(std::string_view name, int argc, const char* const* argv) {
  // ProgramInfo holds only views, so this string must outlive the call.
  const std::string usage = UsageText(name);
  return ParseProgramFlags({name, ProgramVersion(), usage}, argc, argv, std::cout, std::cerr);
}

}  // namespace qdex
