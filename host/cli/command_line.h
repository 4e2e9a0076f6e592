// Command lines of the native hosts, which share their option rules.
#pragma once
#include <iosfwd>
#include <string>

#include <CLI/CLI.hpp>

namespace flyover {

// The rules CLI11 leaves open, checked before it parses: an option's value
// is given, is not empty and is not itself an option (CLI11 would take the
// next argument for "--gif=" and "--png --frames"), a flag takes no value,
// no option comes twice, and every argument is an option or its value (an
// unknown one, or one that is empty, is named as given). Returns the first
// breach, worded, or "".
std::string check_command_line(const CLI::App& app, int argc, const char* const* argv);

// Writes --help's or --version's TEXT to out and returns the status: 0, or
// 1 with one line on err ("PROGRAM: writing WHAT: REASON") when out cannot
// take it, as with a full disk or a closed descriptor, since a write that
// fails is status 1 for every output of these tools.
int print_text(std::ostream& out, std::ostream& err, const std::string& program,
               const std::string& what, const std::string& text);

// What a program's command line is, for parse_command_line.
struct CommandLine {
  const char* program;    // "flyover", the start of every message
  const char* usage;      // the usage lines, after a bad option's message
  std::string help_tail;  // what --help prints after the options, if anything
};

// Checks the rules above, parses, and answers --help and --version. Returns
// -1 to go on with the run, or the status to end with at once: that of
// print_text after --help or --version, 2 after a bad option or value (its
// message and the usage on err).
int parse_command_line(CLI::App& app, int argc, const char* const* argv, const CommandLine& line,
                       std::ostream& out, std::ostream& err);

}  // namespace flyover
