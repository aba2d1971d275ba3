// Implode's decoder on any bytes: an option byte gives the window (bit 1) and the literal tree
// (bit 2) as a member's flags do, three more the size asked for (at most 1 MB). It never makes
// more than that, and exactly that when it says it succeeded.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "host/archive/pkzip_methods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Options o(data, size);
  const uint8_t flags = o.Take();
  const size_t want = fuzz::SizeAskedFor(o);
  std::vector<uint8_t> out;
  const auto error =
      host::archive::Explode(o.Rest(), (flags & 2) != 0, (flags & 4) != 0, want, out);
  if (out.size() > want || (!error && out.size() != want)) std::abort();
  return 0;
}
