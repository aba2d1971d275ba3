#include "player/control/ultrasnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace player::control {
namespace {

EnvValue Value(const char* text) {
  EnvValue v{};
  std::strncpy(v.data(), text, kEnvValueSize - 1);
  return v;
}

struct Case {
  const char* value;
  uint16_t port;
  uint8_t dma;
  uint8_t irq;
  UltrasndState state;
};

// Readings are what the player's queries return; the state is what the host may rely on.
const Case kCases[] = {
    {"220,1,1,11,7", 0x220, 1, 11, UltrasndState::kUsable},
    {"240,5,5,7,7", 0x240, 5, 7, UltrasndState::kUsable},
    {"260,7,7,2,5", 0x260, 7, 2, UltrasndState::kUsable},
    {"210,0,0,0,0", 0x210, 0, 0, UltrasndState::kUsable},
    {"220,1,1,15,7", 0x220, 1, 15, UltrasndState::kUsable},
    {"220,1,1,25,7", 0x220, 1, 15, UltrasndState::kUsable},  // always 10 + second digit
    {"220,1,1,11", 0x220, 1, 11, UltrasndState::kUsable},    // a two-digit field needs no comma
    {"220,1,1,11,7,extra", 0x220, 1, 11, UltrasndState::kUsable},  // only 12 characters count
    {"", 0, 0, 0, UltrasndState::kAbsent},
    // Malformed: fewer commas than a field needs.
    {"220", 0x220, 0, 0, UltrasndState::kMalformed},
    {"220,1,1", 0x220, 1, 0, UltrasndState::kMalformed},
    // A one-digit field at the very end reads as two digits, the second being the zero byte.
    {"220,1", 0x220, 218, 0, UltrasndState::kMalformed},
    {"220,1,1,7", 0x220, 1, 218, UltrasndState::kMalformed},
    // The fields the queries read lie beyond the 12 characters kept.
    {"2200000,1,1,11", 0x220, 1, 218, UltrasndState::kMalformed},
    // The second character outside "1".."6".
    {"270,1,1,11,7", 0, 1, 11, UltrasndState::kMalformed},
    {"2x0,1,1,11,7", 0, 1, 11, UltrasndState::kMalformed},
    {"2", 0, 0, 0, UltrasndState::kMalformed},
    // Not a number, or a channel or line the PC does not have.
    {"220,x,1,11,7", 0x220, 72, 11, UltrasndState::kMalformed},
    {"220,9,1,11,7", 0x220, 9, 11, UltrasndState::kMalformed},
    {"220,1,1,19,7", 0x220, 1, 19, UltrasndState::kMalformed},
};

TEST(Ultrasnd, ReadsAndChecksValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const EnvValue v = Value(c.value);
    EXPECT_EQ(PortFromValue(v), c.port);
    EXPECT_EQ(DmaFromValue(v), c.dma);
    EXPECT_EQ(IrqFromValue(v), c.irq);
    const UltrasndCheck check = CheckUltrasnd(v);
    EXPECT_EQ(check.state, c.state);
    EXPECT_EQ(check.problem.empty(), c.state != UltrasndState::kMalformed);
  }
}

// An environment block at 0x2000 for a PSP at 0x1000.
class EnvironmentBlock : public ::testing::Test {
 protected:
  static constexpr uint16_t kPsp = 0x100, kBlock = 0x200;
  void SetUp() override { memory.Write16((kPsp << 4) + 0x2C, kBlock); }
  void Put(uint32_t offset, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      memory.Write8((kBlock << 4) + offset + static_cast<uint32_t>(i),
                    static_cast<uint8_t>(bytes[i]));
  }
  std::string Found() { return ValueText(FindUltrasnd(memory, kPsp)); }
  pc::Memory memory;
};

TEST_F(EnvironmentBlock, MatchesTheExactNameOnly) {
  Put(0, std::string("PATH=C:\\DOS") + '\0' + "ultrasnd=210,1,1,5,5" + '\0' +
             "ULTRASNDX=230,1,1,5,5" + '\0' + "ULTRASND" + '\0' + "ULTRASND=240,5,5,7,7" + '\0' +
             "ULTRASND=250,1,1,5,5" + '\0' + '\0');
  EXPECT_EQ(Found(), "240,5,5,7,7");
}

TEST_F(EnvironmentBlock, KeepsTwelveCharacters) {
  Put(0, std::string("ULTRASND=220,1,1,11,7,123456") + '\0' + '\0');
  const EnvValue v = FindUltrasnd(memory, kPsp);
  EXPECT_EQ(ValueText(v), "220,1,1,11,7");
  EXPECT_EQ(v[12], '\0');
}

TEST_F(EnvironmentBlock, EndsAtTheEmptyEntryOrThirtyTwoKilobytes) {
  Put(0, std::string("A=1") + '\0' + '\0' + "ULTRASND=220,1,1,11,7" + '\0' + '\0');
  EXPECT_EQ(Found(), "");
  // One long entry up to 0x7FFF, then a match that would lie past the block's limit.
  Put(0, std::string(0x7FFF, 'A'));
  Put(0x7FFF, std::string(1, '\0') + "ULTRASND=220,1,1,11,7" + '\0' + '\0');
  EXPECT_EQ(Found(), "");
  Put(0x7FF0, std::string(1, '\0') + "ULTRASND=220,1,1,11,7" + '\0' + '\0');
  EXPECT_EQ(Found(), "220,1,1,11,7");
}

}  // namespace
}  // namespace player::control
