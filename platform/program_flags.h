// The flags every program answers the same way, before it opens any file or
// takes over the terminal: -h/--help, -V/--version, and a refusal of any
// other argument that starts with "--". Every other argument (names, "/2",
// "/B", "/b", qdmerge's NAME and OPTIONS) is left to the program.
//
// RunProgram(argc, argv, name, body) (runtime/program.h) calls it first
// thing, so a main that goes through it has the flags already; a main that
// does not calls it itself before anything else:
//
//   int main(int argc, char** argv) {
//     if (auto code = qdex::HandleProgramFlags("qdxp", argc, argv)) return *code;
//     ...
//   }
//
// The usage texts of the four programs live in program_usage.cpp
// (UsageText("qdex"), UsageText("qdxp"), UsageText("qdmerge"),
// UsageText("qdexinst")); a program not known there gets a one-line usage.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace qdex {

// Exit code of a command line that asks for an unknown option.
inline constexpr int kUsageExitCode = 2;

struct ProgramInfo {
  std::string_view Name;     // as the user types it: "qdex"
  std::string_view Version;  // "2.11"
  std::string_view Usage;    // the whole usage text, ending in a line end
};

// Looks at the arguments in order (argv[0] is the program itself). The first
// one that is -h or --help prints the usage on `out` and gives 0; -V or
// --version prints "NAME (QUENDIREX) VERSION" on `out` and gives 0; any other
// argument beginning with "--" prints a one-line message and the usage on
// `err` and gives 2. With none of these, gives nothing and the program goes
// on with its arguments unchanged.
std::optional<int> ParseProgramFlags(const ProgramInfo& program, int argc, const char* const* argv,
                                     std::ostream& out, std::ostream& err);

// The same for one of the four programs, with its usage text and the
// project's version, on standard output and standard error.
std::optional<int> HandleProgramFlags(std::string_view name, int argc, const char* const* argv);

// The project's version ("2.11").
std::string_view ProgramVersion();

// The usage text of a program ("qdex", "qdxp", "qdmerge", "qdexinst").
std::string UsageText(std::string_view name);

}  // namespace qdex
