// Reduce's decoder on any bytes: an option byte gives the factor (1 to 4), three more the size
// asked for (at most 1 MB). It never makes more than that, and exactly that when it says it
// succeeded.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "host/archive/pkzip_methods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Options o(data, size);
  const int factor = 1 + o.Take() % 4;
  const size_t want = fuzz::SizeAskedFor(o);
  std::vector<uint8_t> out;
  const auto error = host::archive::Expand(o.Rest(), factor, want, out);
  if (out.size() > want || (!error && out.size() != want)) std::abort();
  return 0;
}
