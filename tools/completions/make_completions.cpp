// Writes the shell completions of musicdisk and modplay from the programs' own tables of
// options, so every option a table holds is completed, with its values where its argument
// names them: "sdl|none" those words, FILE and PATH a file, FOLDER a folder, SCRIPT a key name.
//   make_completions DIR   DIR/bash/musicdisk, DIR/bash/modplay, DIR/zsh/_musicdisk,
//   DIR/zsh/_modplay
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/program/key_script.h"
#include "host/program/option_table.h"
#include "host/program/options.h"
#include "tools/modplay/modplay_options.h"

namespace {

enum class ValueKind { kNone, kWords, kFile, kFolder, kKeys };

struct Option {
  std::string name, argument;
  std::string about;  // the start of its help: what it is
  ValueKind kind = ValueKind::kNone;
  std::vector<std::string> words;  // kWords
};

struct Program {
  std::string name;
  std::vector<Option> options;
  std::string zshOperands;  // what the words that are not options name, as zsh's _arguments has it
};

bool AllCapitals(std::string_view word) {
  for (const char c : word)
    if (std::islower(static_cast<unsigned char>(c))) return false;
  return true;
}

// How a value is completed, from the name of the option's argument.
void Classify(Option& o) {
  const std::string_view a = o.argument;
  if (a.empty()) return;
  if (a.find('|') != std::string_view::npos) {
    size_t from = 0;
    for (;;) {
      const size_t bar = a.find('|', from);
      const std::string_view word = a.substr(from, bar - from);
      if (!AllCapitals(word)) o.words.emplace_back(word);  // "N|inf": a number, or inf
      if (bar == std::string_view::npos) break;
      from = bar + 1;
    }
    o.kind = o.words.empty() ? ValueKind::kNone : ValueKind::kWords;
  } else if (a == "SCRIPT") {
    o.kind = ValueKind::kKeys;
  } else if (a.ends_with("FILE") || a == "PATH") {
    o.kind = ValueKind::kFile;
  } else if (a == "FOLDER" || a == "DIR") {
    o.kind = ValueKind::kFolder;
  }
}

// The help's first words, up to the first mark that starts a detail.
std::string About(std::string_view help) {
  const size_t end = help.find_first_of(":;(\n");
  std::string about(help.substr(0, end));
  while (!about.empty() && about.back() == ' ') about.pop_back();
  return about;
}

template <typename Options>
std::vector<Option> OptionsOf(std::span<const host::OptionRow<Options>> table) {
  std::vector<Option> out;
  for (const host::OptionRow<Options>& row : table) {
    Option o;
    o.name = row.name;
    o.argument = row.argument;
    o.about = About(row.help);
    Classify(o);
    out.push_back(o);
  }
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

std::string KeyWords() {
  std::vector<std::string> words;
  for (const std::string_view k : host::KeyNames()) words.emplace_back(k);
  words.emplace_back("wait");
  return Joined(words);
}

std::string Bash(const Program& p) {
  const std::string f = "_" + p.name;
  std::string s = "# bash completion for " + p.name +
                  ", written by make_completions from the program's own table of\n"
                  "# options.\n\n";
  // A key script is one word of keys and waits: its last token is completed.
  s += f +
       "_key_script() {\n"
       "  local last=${cur##*[ ;]}\n"
       "  local head=${cur%\"$last\"}\n"
       "  head=${head#[\\\"\\']}\n"
       "  mapfile -t COMPREPLY < <(compgen -W '" +
       KeyWords() +
       "' -P \"$head\" -- \"$last\")\n"
       "  if [[ -z $head ]]; then _filedir; fi\n"
       "}\n\n";
  s += f + "() {\n  local cur prev words cword split\n  _init_completion -s || return\n\n";
  s += "  case $prev in\n";
  const auto names = [&](ValueKind kind) {
    std::vector<std::string> n;
    for (const Option& o : p.options)
      if (!o.argument.empty() && o.kind == kind) n.push_back(o.name);
    return n;
  };
  const auto caseLine = [&](const std::vector<std::string>& n, const std::string& action) {
    if (n.empty()) return;
    std::string pattern;
    for (const std::string& name : n) pattern += (pattern.empty() ? "" : "|") + name;
    s += "    " + pattern + ")\n      " + action + "\n      return\n      ;;\n";
  };
  caseLine(names(ValueKind::kFile), "_filedir");
  caseLine(names(ValueKind::kFolder), "_filedir -d");
  caseLine(names(ValueKind::kKeys), f + "_key_script");
  for (const Option& o : p.options)
    if (o.kind == ValueKind::kWords)
      caseLine({o.name}, "COMPREPLY=($(compgen -W '" + Joined(o.words) + "' -- \"$cur\"))");
  caseLine(names(ValueKind::kNone), ":  # a value of its own: nothing to offer");
  s += "  esac\n  $split && return\n\n";
  std::vector<std::string> all;
  for (const Option& o : p.options) all.push_back(o.name);
  s += "  if [[ $cur == -* ]]; then\n    COMPREPLY=($(compgen -W '" + Joined(all) +
       "' -- \"$cur\"))\n    return\n  fi\n";
  s += "  _filedir\n";
  s += "} && complete -F " + f + " " + p.name + "\n";
  return s;
}

// Inside a single-quoted _arguments spec, within [...].
std::string ZshDescription(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

std::string Zsh(const Program& p) {
  const std::string f = "_" + p.name;
  std::string s = "#compdef " + p.name + "\n# zsh completion for " + p.name +
                  ", written by make_completions from the program's own table of\n"
                  "# options.\n\n";
  s += f + "_key_script() {\n  compadd -- " + KeyWords() + "\n  _files\n}\n\n";
  s += "_arguments -S \\\n";
  for (const Option& o : p.options) {
    std::string spec = o.name;
    if (!o.argument.empty()) spec += o.name.size() == 2 ? "+" : "=";
    spec.append("[").append(ZshDescription(o.about)).append("]");
    if (!o.argument.empty()) {
      spec.append(":").append(ZshDescription(o.argument)).append(":");
      switch (o.kind) {
        case ValueKind::kWords:
          spec.append("(").append(Joined(o.words)).append(")");
          break;
        case ValueKind::kFile:
          spec += "_files";
          break;
        case ValueKind::kFolder:
          spec += "_files -/";
          break;
        case ValueKind::kKeys:
          spec += f + "_key_script";
          break;
        case ValueKind::kNone:
          spec += " ";
          break;
      }
    }
    s += "  '" + spec + "' \\\n";
  }
  s += "  '" + p.zshOperands + "'\n";
  return s;
}

bool Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "make_completions: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_completions DIR\n";
    return 64;
  }
  const std::filesystem::path dir = argv[1];
  const Program programs[] = {
      {"musicdisk", OptionsOf<host::Options>(host::OptionTable()), "::disk:_files"},
      {"modplay", OptionsOf<modplay::Options>(modplay::OptionTable()), "*:module:_files"},
  };
  bool ok = true;
  for (const Program& p : programs) {
    ok = Write(dir / "bash" / p.name, Bash(p)) && ok;
    ok = Write(dir / "zsh" / ("_" + p.name), Zsh(p)) && ok;
  }
  return ok ? 0 : 1;
}
