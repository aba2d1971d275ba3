// The archive reader as a whole on any bytes: known by content, listed, its tree of folders
// built, every member decoded (its start, then whole) and the archives inside opened in turn,
// two deep, all under one budget. What comes out is what the listing said, no member is over
// 64 MB and no more than 256 MB is decoded in all. No program is run (ARJ's 7zz).
#include <cstdlib>

#include "host/archive/archive.h"
#include "host/archive/archive_tree.h"

namespace {

using namespace host::archive;

constexpr size_t kMembersLooked = 64;

void Read(Blob blob, const std::shared_ptr<Budget>& budget, int depth, uint64_t& decoded) {
  Opened o = OpenArchive(std::move(blob), budget, Tools{false});
  if (!o.archive) return;
  std::shared_ptr<Archive> archive = std::move(o.archive);
  const Tree tree = TreeOf(archive, "FUZZ");
  if (!tree.root) std::abort();
  const auto& members = archive->members();
  for (size_t i = 0; i < members.size() && i < kMembersLooked; ++i) {
    const Extracted start = archive->Extract(i, kSniffBytes);
    if (start.bytes && start.bytes->size() != std::min<uint64_t>(kSniffBytes, members[i].size))
      std::abort();
    const Extracted whole = archive->Extract(i);
    if (!whole.bytes) continue;
    if (whole.bytes->size() != members[i].size || members[i].size > kMemberLimit) std::abort();
    decoded += whole.bytes->size() + (start.bytes ? start.bytes->size() : 0);
    if (decoded > kExpansionLimit) std::abort();
    if (depth < 2 && LooksLikeArchive(*whole.bytes, true))
      Read(Blob::Of(whole.bytes), budget, depth + 1, decoded);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::make_shared<const Bytes>(data, data + size);
  const auto budget = std::make_shared<Budget>();
  uint64_t decoded = 0;
  Read(Blob::Of(bytes), budget, 0, decoded);
  // What was handed out was taken from the budget (a member that failed is taken too).
  if (decoded + budget->left() > kExpansionLimit) std::abort();
  return 0;
}
