#include "player/load/front_end.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "pc/dos/dos.h"
#include "player/load/blocks.h"
#include "player/load/sample_data.h"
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

ByteReader HeaderBytes(const Player& p) {
  return ByteReader(p.loader.headerBuffer);
}

ByteReader StagedBytes(const Player& p, uint32_t bytes) {
  return ByteReader(std::span(p.pc.memory.data() + kStagingBuffer, std::min(bytes, kStagingSize)));
}

void SetLoadError(Player& p, PlayerError e) {
  p.loader.error = Code(e);
}

std::string OutOfRangeText(std::string_view format, std::string_view what, uint32_t value,
                           std::string_view range) {
  return std::string(format) + " whose " + std::string(what) + " " + std::to_string(value) +
         " is out of range (" + std::string(range) + ")";
}

void RefuseValue(Player& p, std::string_view format, std::string_view what, uint32_t value,
                 std::string_view range) {
  SetLoadError(p, PlayerError::kUnknownFormat);
  p.loader.problem = OutOfRangeText(format, what, value, range);
}

bool ModuleOpen(Player& p, std::string_view path) {
  const auto r = p.pc.dos.Open(path, 0);
  if (!r.ok()) {
    SetLoadError(p, PlayerError::kCannotOpen);
    p.loader.problem = p.pc.dos.LastOpenProblem();
    return false;
  }
  p.loader.fileHandle = static_cast<uint16_t>(r.value);
  return true;
}

void ModuleSeek(Player& p, uint32_t position) {
  p.loader.position = position;
  const uint32_t target = p.loader.startOffset + position;  // wraps as the DOS word pair does
  if (!p.pc.dos.Seek(p.loader.fileHandle, static_cast<int32_t>(target), 0).ok())
    SetLoadError(p, PlayerError::kReadFailed);
}

namespace {

// The module's bytes in the file, measured once the first read has come up short; the file
// position stays where the read left it.
void MeasureFileEnd(Player& p, uint64_t positionNow) {
  LoaderState& l = p.loader;
  if (l.fileEnd != kNoFileEnd) return;
  pc::Dos& dos = p.pc.dos;
  const auto end = dos.Seek(l.fileHandle, 0, 2);
  dos.Seek(l.fileHandle, static_cast<int32_t>(l.startOffset + static_cast<uint32_t>(positionNow)),
           0);
  l.fileEnd = end.ok() && end.value > l.startOffset ? end.value - l.startOffset : 0;
}

// Reads what the file holds of `count` bytes at the position, zeros for the rest, and returns
// the bytes that came from the file. Past a known end nothing is read again. An input/output
// error sets error 2.
uint32_t ReadAvailable(Player& p, pc::FarPtr destination, uint16_t count) {
  LoaderState& l = p.loader;
  const uint64_t at = l.position;
  l.position += count;
  l.furthest = std::max(l.furthest, at + count);
  uint32_t got = 0;
  if (at < l.fileEnd) {
    const auto r = p.pc.dos.Read(l.fileHandle, destination, count);
    if (!r.ok()) {
      l.readFault = 1;
      SetLoadError(p, PlayerError::kReadFailed);
      return 0;
    }
    got = std::min<uint32_t>(r.value, count);
  }
  if (got < count) {
    p.pc.memory.Fill((destination + got).Linear(), count - got, 0);
    MeasureFileEnd(p, at + got);
  }
  return got;
}

// The same into the player's own memory, through the program's transfer area.
uint32_t ReadAvailable(Player& p, std::span<uint8_t> destination) {
  const pc::FarPtr area{p.pc.dos.CurrentPsp(), kTransferArea};
  uint32_t got = 0;
  for (size_t done = 0; done < destination.size();) {
    const uint16_t want =
        static_cast<uint16_t>(std::min<size_t>(kTransferSize, destination.size() - done));
    const uint32_t n = ReadAvailable(p, area, want);
    if (p.loader.readFault) return got;
    p.pc.memory.Read(area.Linear(), destination.subspan(done, want));
    got += n;
    done += want;
  }
  return got;
}

// A read that came up short: a read error, unless the salvage option keeps a file that ends
// after its first pattern.
void ReadCameShort(Player& p) {
  const LoaderState& l = p.loader;
  if (l.readFault) return;  // already an error
  if (p.options.salvageCutFiles == 0 || l.fileEnd <= l.salvageFrom)
    SetLoadError(p, PlayerError::kReadFailed);
}

}  // namespace

uint32_t ModuleRead(Player& p, pc::FarPtr destination, uint16_t count) {
  if (count == 0) return 0;
  const uint32_t got = ReadAvailable(p, destination, count);
  if (got < count) ReadCameShort(p);
  return got;
}

uint32_t ModuleRead(Player& p, std::span<uint8_t> destination) {
  const uint32_t got = ReadAvailable(p, destination);
  if (got < destination.size()) ReadCameShort(p);
  return got;
}

void ModuleSkip(Player& p, uint64_t bytes) {
  LoaderState& l = p.loader;
  l.position += bytes;
  l.furthest = std::max(l.furthest, l.position);
}

bool ModulePastEnd(const Player& p) {
  return p.loader.position >= p.loader.fileEnd;
}

void SetSalvageFrom(Player& p, uint32_t position) {
  p.loader.salvageFrom = position;
}

uint64_t MissingBytes(const Player& p) {
  const LoaderState& l = p.loader;
  return l.error == 0 && l.furthest > l.fileEnd ? l.furthest - l.fileEnd : 0;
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
  LoaderState& l = p.loader;
  l.error = 0;
  l.position = 0;
  l.fileEnd = kNoFileEnd;
  l.furthest = 0;
  l.lengthsUnknown = 0;
  l.salvageFrom = kNoFileEnd;
  l.readFault = 0;
  l.problem.clear();
  song.instrumentTable[0] = {};
  song.patternBlock = 0;
  std::iota(song.fileOrders.begin(), song.fileOrders.end(), uint8_t{0});
  // A failed load leaves the size 0, also when the file never opened.
  song.moduleSize = 0;

  if (!ModuleOpen(p, path)) return PlayerError::kCannotOpen;

  // The module's length is its end position minus this, in 32-bit arithmetic.
  const auto start = p.pc.dos.Seek(l.fileHandle, static_cast<int32_t>(l.startOffset), 0);
  song.moduleSize = 0u - start.value;

  ModuleSeek(p, 0);
  if (l.error == 0) {
    // A file shorter than the header is no fault in itself: a small S3M or XM ends inside it.
    // It is one when the format's own header goes on past the file's end.
    const uint32_t got = ReadAvailable(p, l.headerBuffer);
    l.furthest = got;
    const LoaderEntry* chosen = nullptr;
    ProbeResult found;
    for (const LoaderEntry& entry : loaders) {
      if (l.error != 0) break;
      found = entry.probe(l.headerBuffer, got);
      if (found.probe != Probe::kNoMatch) {
        chosen = &entry;
        break;
      }
    }
    if (l.error != 0) {
      // The header could not be read at all.
    } else if (chosen == nullptr) {
      SetLoadError(p, PlayerError::kUnknownFormat);
    } else if (found.probe == Probe::kUnusable) {
      SetLoadError(p, found.error);
      l.problem = found.problem;
    } else if (got < found.headerNeeded) {
      SetLoadError(p, PlayerError::kReadFailed);
    } else {
      song.format = chosen->format;
      if (found.channelCount != 0) song.channelCount = found.channelCount;
      chosen->load(p, *chosen->preset);
    }
  }

  if (l.error != 0) {
    song.moduleSize = 0;
    if (l.error == Code(PlayerError::kReadFailed)) {
      // The blocks stay held; ShutdownPlayer gives them back.
      SetLoadError(p, PlayerError::kReadError);
    } else {
      ReleaseSongBlocks(p);
    }
  } else if (MissingBytes(p) != 0) {
    song.moduleSize = l.fileEnd;  // what the file holds of it
  }
  ModuleClose(p);
  // Without the upload sound memory stays exactly as the earlier load left it.
  if (l.error == 0 && l.noUpload == 0) WriteLoopGuards(p);
  return static_cast<PlayerError>(l.error);
}

}  // namespace player::load
