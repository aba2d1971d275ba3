#pragma once
// The loader front end: opens the module file, reads its header, recognises the format by
// signature, runs that format's loader, and cleans up after success or failure.
//
// All file access of a load goes through ModuleOpen/Seek/Read/Close, which share the load's
// one error word: DetectAndLoad clears it at entry, every other step only sets it, so a later
// success never hides an earlier failure.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pc/memory/memory.h"
#include "player/core/player_error.h"
#include "player/load/byte_reader.h"
#include "player/load/loader_registry.h"
namespace player {
struct Player;
}

namespace player::load {

// Loads the module at the player's start offset in the file at the DOS path. Reads the
// start offset, useDma, noUpload and speedOnlyFxx from the player state.
core::PlayerError DetectAndLoad(Player& p, std::string_view path);
// The same with a list of loaders of the caller's choosing.
core::PlayerError DetectAndLoad(Player& p, std::string_view path,
                                std::span<const LoaderEntry> loaders);

// Opens the file for reading only; false and error 1 when it cannot be opened.
bool ModuleOpen(Player& p, std::string_view path);
// Moves to `position` bytes after the module's start; error 2 on failure.
void ModuleSeek(Player& p, uint32_t position);
// Reads `count` bytes at the current position and returns how many the file held; the rest
// of the destination is zeroed. A failure or a short read sets error 2, except that with the
// salvage option a file ending after its first pattern (SetSalvageFrom) is read as far as it
// goes. A read past a known end reads nothing. A read of 0 bytes succeeds.
uint32_t ModuleRead(Player& p, pc::FarPtr destination, uint16_t count);
// The same into the player's own memory (the header buffer, a loader's small tables).
uint32_t ModuleRead(Player& p, std::span<uint8_t> destination);
// Passes over `bytes` of data that lie past the file's end without reading them.
void ModuleSkip(Player& p, uint64_t bytes);
// Whether the current position lies at or past the file's end, as far as it is known.
bool ModulePastEnd(const Player& p);
// Where the module's first pattern starts: a file ending after it can be salvaged.
void SetSalvageFrom(Player& p, uint32_t position);
// After a load that kept what a cut file held: the bytes the module lacks; otherwise 0.
uint64_t MissingBytes(const Player& p);
// The file position counted from the beginning of the file; error 2 on failure.
uint32_t ModuleFilePosition(Player& p);
// Closes the file; the outcome does not matter.
void ModuleClose(Player& p);

// The header buffer, and the first `bytes` of the staging buffer, as a loader reads them.
ByteReader HeaderBytes(const Player& p);
ByteReader StagedBytes(const Player& p, uint32_t bytes = kStagingSize);

// Sets the error word.
void SetLoadError(Player& p, core::PlayerError e);
// Refuses a file of a known format with a value the player cannot hold (error 4), saying
// which: "an S3M whose order count 300 is out of range (at most 256)".
void RefuseValue(Player& p, std::string_view format, std::string_view what, uint32_t value,
                 std::string_view range);
std::string OutOfRangeText(std::string_view format, std::string_view what, uint32_t value,
                           std::string_view range);

}  // namespace player::load
