#include "player/control/ultrasnd.h"

#include <cstring>

namespace player::control {

namespace {

constexpr char kName[] = "ULTRASND";
constexpr uint32_t kNameLength = 8;
constexpr uint32_t kEnvironmentLimit = 0x7FFF;  // an environment block is at most 32 KB
constexpr uint32_t kMaxValueChars = kEnvValueSize - 1;

char At(const EnvValue& v, size_t i) {
  return i < v.size() ? v[i] : '\0';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Index of the first character after the n-th comma, scanning from index 1 up to the end of
// the value; 0 when the value has fewer commas.
size_t FieldAfterComma(const EnvValue& v, int n) {
  int seen = 0;
  for (size_t i = 1; i < v.size() && v[i] != '\0'; ++i) {
    if (v[i] == ',' && ++seen == n) return i + 1;
  }
  return 0;
}

// One digit when a comma follows it; otherwise two digits of which the first is taken to be
// "1" without looking at it (so "25" reads as 15).
uint8_t ReadField(const EnvValue& v, size_t field) {
  if (At(v, field + 1) == ',') return static_cast<uint8_t>(At(v, field) - '0');
  return static_cast<uint8_t>(10 + (At(v, field + 1) - '0'));
}

uint8_t FieldAfter(const EnvValue& v, int comma) {
  if (v[0] == '\0') return 0;
  const size_t field = FieldAfterComma(v, comma);
  return field == 0 ? 0 : ReadField(v, field);
}

// Empty when the field after the n-th comma reads as written.
std::string FieldProblem(const EnvValue& v, int comma, const char* what) {
  const size_t field = FieldAfterComma(v, comma);
  if (field == 0) return std::string("no ") + what + " field";
  const char first = At(v, field), next = At(v, field + 1);
  if (!IsDigit(first)) return std::string("the ") + what + " field is not a number";
  if (next != ',' && !IsDigit(next))
    return std::string("the ") + what + " field is one digit without a comma after it";
  return {};
}

}  // namespace

EnvValue FindUltrasnd(const pc::Memory& memory, uint16_t pspSegment) {
  EnvValue value{};
  const uint32_t psp = static_cast<uint32_t>(pspSegment) << 4;
  const uint32_t block = static_cast<uint32_t>(memory.Read16(psp + 0x2C)) << 4;
  uint32_t entry = 0;
  while (entry <= kEnvironmentLimit && memory.Read8(block + entry) != 0) {
    uint32_t i = 0;
    while (i < kNameLength && memory.Read8(block + entry + i) == static_cast<uint8_t>(kName[i]))
      ++i;
    if (i == kNameLength && memory.Read8(block + entry + kNameLength) == '=') {
      const uint32_t start = block + entry + kNameLength + 1;
      for (uint32_t k = 0; k < kMaxValueChars; ++k) {
        const uint8_t c = memory.Read8(start + k);
        if (c == 0) break;
        value[k] = static_cast<char>(c);
      }
      return value;
    }
    while (entry <= kEnvironmentLimit && memory.Read8(block + entry) != 0) ++entry;
    ++entry;  // past the entry's zero byte
  }
  return value;
}

uint16_t PortFromValue(const EnvValue& value) {
  if (value[0] == '\0') return 0;
  const char c = value[1];
  if (c < '1' || c > '6') return 0;
  return static_cast<uint16_t>(0x200 + 0x10 * (c - '0'));
}

uint8_t DmaFromValue(const EnvValue& value) {
  return FieldAfter(value, 1);
}
uint8_t IrqFromValue(const EnvValue& value) {
  return FieldAfter(value, 3);
}

UltrasndCheck CheckUltrasnd(const EnvValue& value) {
  if (value[0] == '\0') return {UltrasndState::kAbsent, {}};
  auto malformed = [](std::string problem) {
    return UltrasndCheck{UltrasndState::kMalformed, std::move(problem)};
  };
  if (value[1] < '1' || value[1] > '6') return malformed("the base port is not one of 210 to 260");
  if (auto p = FieldProblem(value, 1, "DMA"); !p.empty()) return malformed(p);
  if (auto p = FieldProblem(value, 3, "IRQ"); !p.empty()) return malformed(p);
  if (DmaFromValue(value) > 7) return malformed("the DMA channel is not 0 to 7");
  if (IrqFromValue(value) > 15) return malformed("the IRQ is not 0 to 15");
  return {UltrasndState::kUsable, {}};
}

std::string ValueText(const EnvValue& value) {
  return std::string(value.data(), strnlen(value.data(), value.size()));
}

}  // namespace player::control
