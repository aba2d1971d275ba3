#include "host/program/card_placement.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CardPlacement, FromTheUltrasndTheProgramWillFind) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    CardPlacement card;
  };
  const std::string longPath = "PATH=" + std::string(40000, 'x');
  const Case cases[] = {
      {"absent", {"PATH=C:\\DOS"}, {0x220, 0, 0}},
      {"usable", {"PATH=C:\\DOS", "ULTRASND=240,5,5,7,7"}, {0x240, 7, 5}},
      {"two-digit IRQ", {"ULTRASND=260,1,1,11,7"}, {0x260, 11, 1}},
      {"malformed", {"ULTRASND=220,1,1,7"}, {0x220, 0, 0}},
      {"no card digit", {"ULTRASND=290,1,1,11,7"}, {0x220, 0, 0}},
      {"the first of two", {"ULTRASND=250,3,3,5,7", "ULTRASND=240,1,1,11,7"}, {0x250, 5, 3}},
      {"name only as a prefix", {"ULTRASNDX=240,1,1,11,7"}, {0x220, 0, 0}},
      {"lower case", {"ultrasnd=240,1,1,11,7"}, {0x220, 0, 0}},
      {"a space in a field", {"ULTRASND=240, 1,1,11,7"}, {0x220, 0, 0}},
      {"the first twelve characters", {"ULTRASND=240,1,1,11,7,0,0"}, {0x240, 11, 1}},
      // Cut after twelve characters, the IRQ field is one digit without a comma after it.
      {"cut short", {"ULTRASND=240000,1,1,11,7"}, {0x220, 0, 0}},
      {"behind a long entry", {longPath, "ULTRASND=240,5,5,7,7"}, {0x240, 7, 5}},
      {"one too long for the block",
       {"ULTRASND=240,5,5,7,7" + std::string(40000, ' '), "ULTRASND=230,1,1,11,7"},
       {0x230, 11, 1}},
      {"one with a zero byte",
       {std::string("ULTRASND=2\0", 11) + "40,5,5,7,7", "ULTRASND=230,1,1,11,7"},
       {0x230, 11, 1}},
  };
  for (const Case& c : cases) {
    const CardPlacement card = PlaceCard(c.environment);
    EXPECT_EQ(card.basePort, c.card.basePort) << c.what;
    EXPECT_EQ(card.irq, c.card.irq) << c.what;
    EXPECT_EQ(card.dma, c.card.dma) << c.what;
  }
}

}  // namespace
}  // namespace host
