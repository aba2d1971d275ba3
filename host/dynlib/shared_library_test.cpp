#include "host/dynlib/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "host/dynlib/sdl.h"
#include "host/dynlib/sndfile.h"

namespace host {
namespace {

TEST(SharedLibrary, FunctionsFromALibraryThatIsThere) {
  static constexpr const char* kSymbols[] = {"cos", "sqrt"};
  void* found[2] = {};
  std::string error;
  ASSERT_TRUE(LoadFunctions({"libm", "libm.so.6"}, kSymbols, found, &error)) << error;
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(found[0])(0.0), 1.0);
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(found[1])(9.0), 3.0);
}

// What the user reads when a library or a function in it is missing (the program puts what
// needed it in front), and nothing is half filled.
TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamed) {
  struct Case {
    LibraryName library;
    const char* symbol;
    std::string start, reason;
  };
  const Case cases[] = {
      {{"Nothing", "libmusicdisk-nothing.so.0"},
       "cos",
       "Nothing (libmusicdisk-nothing.so.0): ",
       "libmusicdisk-nothing.so.0: cannot open shared object file"},
      {{"libm", "libm.so.6"},
       "musicdisk_no_such_function",
       "libm (libm.so.6): ",
       "undefined symbol: musicdisk_no_such_function"},
  };
  for (const Case& c : cases) {
    const char* symbols[] = {"sqrt", c.symbol};
    void* found[2] = {};
    std::string error;
    EXPECT_FALSE(LoadFunctions(c.library, symbols, found, &error));
    EXPECT_EQ(error.substr(0, c.start.size()), c.start);
    EXPECT_NE(error.find(c.reason, c.start.size()), std::string::npos) << error;
    EXPECT_EQ(found[0], nullptr) << c.library.soname;
    EXPECT_EQ(found[1], nullptr) << c.library.soname;
  }
}

TEST(SharedLibrary, EveryTableIsFoundInItsLibrary) {
  std::string error;
  const SdlFunctions* sdl = Sdl(&error);
  ASSERT_NE(sdl, nullptr) << error;
  EXPECT_NE(sdl->GetError, nullptr);
  EXPECT_EQ(Sdl(&error), sdl) << "opened once";
  EXPECT_NE(Sndfile(&error), nullptr) << error;
  SdlFunctions missing;
  EXPECT_FALSE(LoadSdl({"SDL2", "libSDL2-musicdisk-none.so.0"}, &missing, &error));
  EXPECT_EQ(error.substr(0, 35), "SDL2 (libSDL2-musicdisk-none.so.0):");
  EXPECT_EQ(missing.InitSubSystem, nullptr);
}

}  // namespace
}  // namespace host
