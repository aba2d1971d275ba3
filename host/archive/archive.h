#pragma once
// Archives as the disks of the DOS years came in: ZIP (every PKZIP method), ARJ, and what
// libarchive reads (LHA, RAR, 7z, tar, CAB, ISO 9660 images). An archive is known by its
// content, never by its name.
//
// Everything read from one archive, and from the archives inside it, shares one budget: a
// member larger than kMemberLimit is refused before any work, and the bytes decoded in all stop
// at kExpansionLimit, so an archive bomb, nested or not, ends within bounded work.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host::archive {

inline constexpr uint64_t kMemberLimit = uint64_t{64} << 20;
inline constexpr uint64_t kExpansionLimit = uint64_t{256} << 20;

using Bytes = std::vector<uint8_t>;

// Bytes that stay where they are as long as someone holds them: a host file mapped into memory,
// or a member decoded from another archive.
struct Blob {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;

  static Blob Of(std::shared_ptr<const Bytes> held) {
    return {std::span<const uint8_t>(*held), std::move(held)};
  }
};

// Maps a host file; an empty blob with the reason in *error when it cannot.
Blob MapFile(const std::string& path, std::string* error);

class Budget {
 public:
  // Takes n bytes of the budget; false (and nothing taken) when they are not left.
  bool Take(uint64_t n) {
    if (n > left_) return false;
    left_ -= n;
    return true;
  }
  uint64_t left() const { return left_; }

 private:
  uint64_t left_ = kExpansionLimit;
};

struct Member {
  std::string name;  // the stored path, its separators turned to '/'
  bool folder = false;
  uint64_t size = 0;   // decoded
  std::string method;  // as people call it: "Stored", "Shrunk", "Imploded", "-lh5-", ...
};

// A member's bytes, or why they cannot be had.
struct Extracted {
  std::shared_ptr<const Bytes> bytes;
  std::string error;
};

// Which programs an archive may run: ARJ's compressed members are read by 7-Zip's `7zz`.
struct Tools {
  bool external = true;
};

class Archive {
 public:
  virtual ~Archive() = default;
  virtual const char* format() const = 0;  // "ZIP", "ARJ", "LHA", ...
  const std::vector<Member>& members() const { return members_; }
  // What everything read from this archive and the archives around it shares.
  const std::shared_ptr<Budget>& budget() const { return budget_; }

  // The member's bytes, its CRC checked; with `prefix`, only its first `prefix` bytes (enough
  // to know what it is), unchecked. Each call takes what it decodes from the budget.
  Extracted Extract(size_t index, uint64_t prefix = UINT64_MAX);

 protected:
  Archive(std::shared_ptr<Budget> budget, Tools tools)
      : budget_(std::move(budget)), tools_(tools) {}
  // Decodes `size` bytes (the whole member, or its start) into out, or says why not; `whole`
  // asks for the check of the member's CRC.
  virtual std::string Decode(size_t index, uint64_t size, bool whole, Bytes& out) = 0;

  std::vector<Member> members_;
  std::shared_ptr<Budget> budget_;
  Tools tools_;
};

// What the bytes hold: an archive, an archive that cannot be read (`error` says why), or
// neither (both empty: not an archive of a kind known here).
struct Opened {
  std::unique_ptr<Archive> archive;
  std::string error;
};
Opened OpenArchive(Blob data, std::shared_ptr<Budget> budget, Tools tools = {});

// Whether a file looks like an archive, from its first bytes (kSniffBytes of them, or kIsoBytes
// when those are all zeros: an ISO 9660 image says so at 0x8001) and, when `bytes` is the whole
// file, from its end (a ZIP after a program): cheap enough for every file of a folder.
inline constexpr size_t kSniffBytes = 512;
inline constexpr size_t kIsoBytes = 0x8006;
bool LooksLikeArchive(std::span<const uint8_t> bytes, bool whole);

// A member's name split into its path's names; empty when it is no name to keep: one that
// climbs out of the archive ("..", an absolute path, a drive letter) or holds a control byte.
std::vector<std::string> MemberPath(std::string_view name);

}  // namespace host::archive
