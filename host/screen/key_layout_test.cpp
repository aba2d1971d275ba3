#include "host/screen/key_layout.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(KeyLayout, PrintableCharactersTakeTheirUsScanCodes) {
  struct Case {
    char c;
    uint8_t scan;
  };
  const Case cases[] = {{'a', 0x1E},  {'A', 0x1E}, {'q', 0x10}, {'1', 0x02},
                        {'!', 0x02},  {'=', 0x0D}, {'`', 0x29}, {'~', 0x29},
                        {'\\', 0x2B}, {'/', 0x35}, {'?', 0x35}, {' ', 0x39}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyForChar(c.c), (pc::Key{static_cast<uint8_t>(c.c), c.scan})) << c.c;
  }
}

}  // namespace
}  // namespace host
