// Shrink's decoder on any bytes: three option bytes give the size asked for (at most 1 MB).
// It never makes more than that, and exactly that when it says it succeeded.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "host/archive/pkzip_methods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Options o(data, size);
  const size_t want = fuzz::SizeAskedFor(o);
  std::vector<uint8_t> out;
  const auto error = host::archive::Unshrink(o.Rest(), want, out);
  if (out.size() > want || (!error && out.size() != want)) std::abort();
  return 0;
}
