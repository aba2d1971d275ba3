// A fuzz target's saved findings outside libFuzzer, for the ordinary build's tests: each file
// named on the command line goes through the target's entry point once. A finding that still
// fails stops the program as the target does (its check aborts, or a sanitizer reports).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    std::printf("%s: passes\n", argv[i]);
  }
  return 0;
}
