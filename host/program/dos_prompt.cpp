#include "host/program/dos_prompt.h"

#include <cctype>
#include <filesystem>
#include <vector>

namespace host {

namespace {

constexpr uint32_t kBiosCursor = 0x450;  // page 0: column, then row
constexpr uint8_t kPromptAttribute = 0x07;
constexpr size_t kColumns = 80;

}  // namespace

std::string DosFolderName(std::string_view hostFolder) {
  std::error_code ec;
  std::filesystem::path p =
      std::filesystem::weakly_canonical(std::filesystem::path(hostFolder), ec);
  if (ec) p = std::filesystem::path(hostFolder);
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  std::string dos;
  for (const char c : name) {
    if (dos.size() == 8 || c == '.') break;
    const auto u = static_cast<unsigned char>(c);
    dos += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  return dos;
}

void ShowDosPrompt(pc::Machine& machine, std::string_view folder, std::string_view command) {
  std::vector<std::string> lines;
  if (folder.empty()) {
    lines = {"C:\\>" + std::string(command)};
  } else {
    lines = {"C:\\>cd " + std::string(folder), "",
             "C:\\" + std::string(folder) + ">" + std::string(command)};
  }
  for (size_t row = 0; row < lines.size(); ++row) {
    const std::string& text = lines[row];
    for (size_t col = 0; col < kColumns; ++col) {
      const uint8_t c = col < text.size() ? static_cast<uint8_t>(text[col]) : ' ';
      machine.memory.Write16(pc::kTextMemory + 2 * static_cast<uint32_t>(row * kColumns + col),
                             static_cast<uint16_t>(c | kPromptAttribute << 8));
    }
  }
  machine.memory.Write8(kBiosCursor, 0);
  machine.memory.Write8(kBiosCursor + 1, static_cast<uint8_t>(lines.size()));
}

}  // namespace host
