#pragma once
// DOS services (INT 21h) as the system's code calls them: files, memory blocks, the program
// segment prefix and its environment block.
//
// Paths are DOS paths: backslash separators, an optional drive letter, matched name by name
// without regard to case (a disk copied from DOS names SONG.XM where the host has song.xm).
// Every drive's root and the current directory are the disk's folder; nothing outside it can
// be reached. The disk is a host folder, or a read-only medium in memory (memory_disk.h) whose
// names are matched the same way.
//
// Memory: an MCB arena in conventional memory. DOS and the program's own image lie below it,
// so that free memory starts and the staging buffer at 0x90000 sits where a DOS machine had
// them; the arena ends at paragraph 0xA000. The chain, from kArenaStart:
//   environment block (owned by the program, sized to its strings),
//   the program's block: PSP and a 90 KB image (kProgramParagraphs including the PSP),
//   one free block up to 0xA000.
// So free memory starts at about paragraph 0x1B90 (0x1C80 with 4 KB of environment), as with
// DOS loaded high and a 90 KB program, and 0x9000-0x9FFF lies inside the free block.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/memory_disk.h"
#include "pc/memory/memory.h"

namespace pc {

// DOS error numbers.
namespace dos_error {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kArenaTrashed = 7;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidBlock = 9;
inline constexpr uint16_t kInvalidAccessCode = 12;
inline constexpr uint16_t kInvalidData = 13;
inline constexpr uint16_t kWriteProtect = 19;
inline constexpr uint16_t kSeekError = 25;
inline constexpr uint16_t kReadFault = 30;
}  // namespace dos_error

inline constexpr uint16_t kArenaStart = 0x0500;         // first MCB; DOS lies below
inline constexpr uint16_t kArenaEnd = 0xA000;           // end of conventional memory
inline constexpr uint16_t kProgramParagraphs = 0x1680;  // PSP and the program's image
inline constexpr uint32_t kEnvironmentLimit = 0x8000;   // bytes of the environment block
inline constexpr uint16_t kHandleLimit = 20;            // handles 0-4 are the standard devices
inline constexpr uint16_t kFirstFileHandle = 5;

// The words of a DOS error, for reports ("file not found").
std::string_view DosErrorText(uint16_t code);

class Dos {
 public:
  struct Result {
    uint16_t error = 0;  // 0 on success, else a DOS error number
    uint32_t value = 0;  // handle, byte count, position or segment
    bool ok() const { return error == 0; }
  };
  struct AllocResult {
    uint16_t error = 0;
    uint16_t segment = 0;  // the block on success
    uint16_t largest = 0;  // paragraphs of the largest free block, on failure
    bool ok() const { return error == 0; }
  };

  Dos(Memory& memory, std::filesystem::path diskRoot, const std::vector<std::string>& environment);
  // The disk is a read-only medium in memory instead of a host folder.
  Dos(Memory& memory, std::shared_ptr<MemoryFolder> medium,
      const std::vector<std::string>& environment);
  ~Dos();

  // Files. Access mode 0 read, 1 write, 2 read and write. Read and Write wrap at 1 MB. On a
  // memory medium a file opens in any mode and every write fails with kWriteProtect; a file
  // whose bytes cannot be had fails to open with kInvalidData, and LastOpenProblem() says why.
  Result Open(std::string_view dosPath, uint8_t accessMode);
  // Why the last Open failed, in the host's words ("it is a folder", "TUNE.MOD in DISK.ZIP: its
  // CRC-32 does not match"); a DOS program sees only the error number, this is for the
  // messages of the program around it.
  std::string_view LastOpenProblem() const { return openProblem_; }
  Result Read(uint16_t handle, FarPtr destination, uint16_t count);
  // The same read into a buffer of the program's own (the runtime's file buffers).
  Result ReadBytes(uint16_t handle, std::span<uint8_t> destination);
  Result Write(uint16_t handle, FarPtr source, uint16_t count);
  // Origin 0 start (the offset taken as unsigned), 1 current, 2 end; a position before the
  // start is a seek error.
  Result Seek(uint16_t handle, int32_t offset, uint8_t origin);
  uint16_t Close(uint16_t handle);

  // What the file services have done since power-on, for tests that bound a program's work
  // by its reads rather than its time.
  struct FileTally {
    uint64_t reads = 0;      // Read and ReadBytes calls on files
    uint64_t bytesRead = 0;  // bytes they delivered
    uint64_t seeks = 0;
  };
  const FileTally& fileTally() const { return tally_; }

  // Memory blocks, in paragraphs. Allocation is first fit; on failure `largest` is the
  // largest free block (for Resize: the largest size the block could have in place).
  // Neighbouring free blocks are joined. A damaged chain gives kArenaTrashed.
  AllocResult Allocate(uint16_t paragraphs);
  uint16_t Free(uint16_t segment);
  AllocResult Resize(uint16_t segment, uint16_t paragraphs);

  // The program segment prefix; its word at offset 0x2C is the environment's segment.
  uint16_t CurrentPsp() const { return psp_; }
  uint16_t EnvironmentSegment() const;

  // The host file or folder a DOS path names, if it names one inside the disk. Each name is
  // matched against the folder's entries, an exact match first, else without regard to case;
  // ".." at the disk's root stays there. Nothing on a memory medium.
  std::optional<std::filesystem::path> MapPath(std::string_view dosPath) const;
  const std::filesystem::path& diskRoot() const { return root_; }

 private:
  struct Impl;
  Result OpenOnMedium(std::string_view dosPath, uint8_t accessMode);
  Result Fail(uint16_t error, std::string_view why);  // an open that failed, and why
  Memory& memory_;
  std::filesystem::path root_;
  std::shared_ptr<MemoryFolder> medium_;  // the disk, when it is in memory
  uint16_t psp_ = 0;
  FileTally tally_;
  std::string openProblem_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
