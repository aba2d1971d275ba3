#include "player/load/front_end.h"

#include <algorithm>

#include "pc/dos/dos.h"
#include "player/gf1/sample_memory.h"
#include "player/load/blocks.h"
#include "player/player.h"

namespace player::load {

namespace {

using core::PlayerError;

// Reads into the player's own memory go through the program's disk transfer area at PSP:0080.
constexpr uint16_t kTransferArea = 0x80;
constexpr uint16_t kTransferSize = 0x80;

uint16_t Code(PlayerError e) {
  return static_cast<uint16_t>(e);
}

}  // namespace

void SetLoadError(Player& p, PlayerError e) {
  p.loader.error = Code(e);
}

bool ModuleOpen(Player& p, std::string_view path) {
  const auto r = p.pc.dos.Open(path, 0);
  if (!r.ok()) {
    SetLoadError(p, PlayerError::kCannotOpen);
    return false;
  }
  p.loader.fileHandle = static_cast<uint16_t>(r.value);
  return true;
}

void ModuleSeek(Player& p, uint32_t position) {
  const uint32_t target = p.loader.startOffset + position;  // wraps as the DOS word pair does
  if (!p.pc.dos.Seek(p.loader.fileHandle, static_cast<int32_t>(target), 0).ok())
    SetLoadError(p, PlayerError::kReadFailed);
}

void ModuleRead(Player& p, pc::FarPtr destination, uint16_t count) {
  if (count == 0) return;
  const auto r = p.pc.dos.Read(p.loader.fileHandle, destination, count);
  if (!r.ok() || r.value < count) SetLoadError(p, PlayerError::kReadFailed);
}

void ModuleRead(Player& p, std::span<uint8_t> destination) {
  const pc::FarPtr area{p.pc.dos.CurrentPsp(), kTransferArea};
  size_t done = 0;
  while (done < destination.size()) {
    const uint16_t want =
        static_cast<uint16_t>(std::min<size_t>(kTransferSize, destination.size() - done));
    const auto r = p.pc.dos.Read(p.loader.fileHandle, area, want);
    const uint16_t got = r.ok() ? static_cast<uint16_t>(std::min<uint32_t>(r.value, want)) : 0;
    p.pc.memory.Read(area.Linear(), destination.subspan(done, got));
    done += got;
    if (got < want) {
      SetLoadError(p, PlayerError::kReadFailed);
      return;
    }
  }
}

uint32_t ModuleFilePosition(Player& p) {
  const auto r = p.pc.dos.Seek(p.loader.fileHandle, 0, 1);
  if (!r.ok()) {
    SetLoadError(p, PlayerError::kReadFailed);
    return 0;
  }
  return r.value;
}

void ModuleClose(Player& p) {
  p.pc.dos.Close(p.loader.fileHandle);
}

PlayerError DetectAndLoad(Player& p, std::string_view path) {
  return DetectAndLoad(p, path, RegisteredLoaders());
}

PlayerError DetectAndLoad(Player& p, std::string_view path, std::span<const LoaderEntry> loaders) {
  SongModel& song = p.song;
  p.loader.error = 0;
  song.instrumentTable[0] = {};
  song.patternBlock = 0;
  // A failed load leaves the size 0, also when the file never opened.
  song.moduleSize = 0;

  if (!ModuleOpen(p, path)) return PlayerError::kCannotOpen;

  // The module's length is its end position minus this, in 32-bit arithmetic.
  const auto start =
      p.pc.dos.Seek(p.loader.fileHandle, static_cast<int32_t>(p.loader.startOffset), 0);
  song.moduleSize = 0u - start.value;

  ModuleSeek(p, 0);
  if (p.loader.error == 0) {
    ModuleRead(p, p.loader.headerBuffer);
    // A short header cannot hold the MOD signature at 1080; the probes know this.
    const bool complete = p.loader.error == 0;
    const LoaderEntry* chosen = nullptr;
    ProbeResult found;
    for (const LoaderEntry& entry : loaders) {
      found = entry.probe(p.loader.headerBuffer, complete);
      if (found.probe != Probe::kNoMatch) {
        chosen = &entry;
        break;
      }
    }
    if (chosen == nullptr || found.probe == Probe::kUnusable) {
      SetLoadError(p, PlayerError::kUnknownFormat);
    } else {
      song.format = chosen->format;
      if (found.channelCount != 0) song.channelCount = found.channelCount;
      chosen->load(p);
    }
  }

  if (p.loader.error != 0) {
    song.moduleSize = 0;
    if (p.loader.error == Code(PlayerError::kReadFailed)) {
      // The blocks stay held; ShutdownPlayer gives them back.
      SetLoadError(p, PlayerError::kReadError);
    } else {
      ReleaseSongBlocks(p);
    }
  }
  ModuleClose(p);
  // Without the upload sound memory stays exactly as the earlier load left it.
  if (p.loader.error == 0 && p.loader.noUpload == 0) gf1::WriteLoopGuards(p);
  return static_cast<PlayerError>(p.loader.error);
}

}  // namespace player::load
