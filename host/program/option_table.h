#pragma once
// A program's command line as a table of options: each option's name, its argument, its line
// of help and what it does. musicdisk and modplay read theirs the same way: "--name value",
// "--name=value", and "-Xvalue" for a one-letter option.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

template <typename Options>
struct OptionRow {
  std::string_view name;      // "--keys" or "-C"
  std::string_view argument;  // empty for a flag
  std::string_view help;
  // Applies the value; an error message when it is not one the option takes.
  std::optional<std::string> (*apply)(Options& o, std::string_view value);
};

inline constexpr std::optional<std::string> kOptionTaken = std::nullopt;

// Reads `args` (without argv[0]) into `o`. With `operands`, words that are not options (and
// "-", and every word after "--") go there; without, every word must be an option. Returns
// what was not understood, at the first word that was not.
template <typename Options>
std::optional<std::string> ReadOptions(std::span<const OptionRow<Options>> table,
                                       const std::vector<std::string_view>& args, Options& o,
                                       std::vector<std::string_view>* operands = nullptr) {
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (operands != nullptr && (onlyOperands || arg == "-" || !arg.starts_with("-"))) {
      operands->push_back(arg);
      continue;
    }
    if (operands != nullptr && arg == "--") {
      onlyOperands = true;
      continue;
    }
    std::optional<std::string_view> value;
    if (arg.starts_with("--")) {
      if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    } else if (arg.size() > 2 && arg[0] == '-') {
      value = arg.substr(2);
      arg = arg.substr(0, 2);
    }
    const auto row = std::find_if(table.begin(), table.end(),
                                  [arg](const OptionRow<Options>& s) { return s.name == arg; });
    if (row == table.end()) return "unknown option '" + std::string(args[i]) + "'";
    if (row->argument.empty() && value) return "option " + std::string(arg) + " takes no value";
    if (!row->argument.empty() && !value) {
      if (i + 1 == args.size())
        return "option " + std::string(arg) + " needs " + std::string(row->argument);
      value = args[++i];
    }
    if (auto error = row->apply(o, value.value_or(""))) return error;
  }
  return std::nullopt;
}

// The options' lines of a --help text: name and argument, the help from `column` on (on the
// next line when they reach it).
template <typename Options>
std::string OptionLines(std::span<const OptionRow<Options>> table, size_t column) {
  std::string text;
  for (const OptionRow<Options>& s : table) {
    std::string left(2, ' ');
    left.append(s.name);
    if (!s.argument.empty()) left.append(1, ' ').append(s.argument);
    if (left.size() >= column) {
      text.append(left).append(1, '\n');
      left.clear();
    }
    left.resize(column, ' ');
    text.append(left).append(s.help).append(1, '\n');
  }
  return text;
}

}  // namespace host
