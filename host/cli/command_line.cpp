/*
 * Vets a command line by stricter rules than CLI11's, has CLI11 parse it, and turns the outcome
 * into an exit status or a go-ahead. parse_command_line drives the rest: check_command_line walks
 * argv first, leaving the app unchanged, so CLI11 sees only arguments that passed. Help and
 * version text goes through print_text, which makes a failed write count in the exit status.
 */
#include "host/cli/command_line.h"

#include "host/cli/exit_status.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <set>

namespace flyover {
namespace {

// What an option's value is, by its type name, for messages.
std::string value_kind(const std::string& type_name) {
  if (type_name == "DIR") return "a directory";
  if (type_name == "FILE") return "a file";
  if (type_name == "N" || type_name == "K") return "a number";
  return "a value";
}

}  // namespace

std::string check_command_line(const CLI::App& app, int argc, const char* const* argv) {
  // Holds options, not spellings, so a short and a long name of the same option count as a repeat.
  std::set<const CLI::Option*> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // No command takes a bare argument, so anything that is neither an
    // option nor its value is named as it was given.
    if (arg.empty()) return "unexpected empty argument ''";
    // A lone "-" is no short form and is refused below, while "-5" passes here but must then match
    // an option's short name.
    const bool short_form = arg[0] == '-' && arg.size() > 1 && arg[1] != '-';
    if ((arg.rfind("--", 0) != 0 && !short_form) || arg == "--")
      return "unexpected argument '" + arg + "'";
    // Splits at the first '=' only: "--gif=a=b.gif" gives the name "--gif" and the value
    // "a=b.gif".
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::Option* option = nullptr;
    for (const CLI::Option* o : app.get_options()) {
      for (const std::string& long_name : o->get_lnames())
        if (name == "--" + long_name) option = o;
      for (const std::string& short_name : o->get_snames())
        if (name == "-" + short_name) option = o;
    }
    if (!option) return "unknown option '" + name + "' (see --help)";
    if (!seen.insert(option).second) return name + " is given more than once";
    if (option->get_items_expected_max() == 0) {
      if (eq != std::string::npos) return name + " takes no value ('" + arg + "')";
      continue;
    }
    const std::string needs = name + " needs " + value_kind(option->get_type_name());
    std::string value;
    if (eq != std::string::npos)
      value = arg.substr(eq + 1);
    else if (i + 1 < argc)
      value = argv[++i];
    else
      return needs + "; none given";
    if (value.empty()) return needs + "; the value is empty";
    // Looks for two dashes only, so a value such as "-1" goes through to CLI11.
    if (value.rfind("--", 0) == 0) return needs + "; '" + value + "' is an option";
  }
  return {};
}

int print_text(std::ostream& out, std::ostream& err, const std::string& program,
               const std::string& what, const std::string& text) {
  // The text is small enough to sit in the stream's buffer, so a full disk
  // shows only at the flush; unchecked, the exit would drop it silently.
  errno = 0;
  out << text;
  out.flush();
  if (out) return kExitOk;
  // Copied before writing to err, which could change errno. It was cleared before the output, so 0
  // here means no system reason was recorded.
  const int error = errno;
  err << program << ": writing " << what << ": "
      << (error != 0 ? std::strerror(error) : "the output refused it") << "\n";
  return kExitFailed;
}

int parse_command_line(CLI::App& app, int argc, const char* const* argv, const CommandLine& line,
                       std::ostream& out, std::ostream& err) {
  const std::string breach = check_command_line(app, argc, argv);
  if (!breach.empty()) {
    err << line.program << ": " << breach << "\n" << line.usage;
    return kExitRefused;
  }
  // CLI11 reports help and version by exceptions that derive from ParseError, so their handlers
  // must come before its own or both would end as refusals.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const std::string tail = line.help_tail.empty() ? "" : "\n" + line.help_tail;
    return print_text(out, err, line.program, "the help", app.help() + tail);
  } catch (const CLI::CallForVersion& version) {
    return print_text(out, err, line.program, "the version", std::string(version.what()) + "\n");
  } catch (const CLI::ParseError& e) {
    err << line.program << ": " << e.what() << "\n" << line.usage;
    return kExitRefused;
  }
  return -1;
}

}  // namespace flyover
