#pragma once
// The loader front end: opens the module file, reads its header, recognises the format by
// signature, runs that format's loader, and cleans up after success or failure.
//
// All file access of a load goes through ModuleOpen/Seek/Read/Close, which share the load's
// one error word: DetectAndLoad clears it at entry, every other step only sets it, so a later
// success never hides an earlier failure.
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/memory/memory.h"
#include "player/core/player_error.h"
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
// Reads `count` bytes at the current position; a failure or a short read sets error 2 and
// leaves what was read in the destination. A read of 0 bytes succeeds.
void ModuleRead(Player& p, pc::FarPtr destination, uint16_t count);
// The same into the player's own memory (the header buffer, a loader's small tables).
void ModuleRead(Player& p, std::span<uint8_t> destination);
// The file position counted from the beginning of the file; error 2 on failure.
uint32_t ModuleFilePosition(Player& p);
// Closes the file; the outcome does not matter.
void ModuleClose(Player& p);

// Sets the error word.
void SetLoadError(Player& p, core::PlayerError e);

}  // namespace player::load
