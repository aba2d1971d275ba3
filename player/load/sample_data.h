#pragma once
// The loaders' side of sound memory: the card reset for the song, a sample's record given its
// place, and a sample's bytes on their way from the module file to sound memory for the
// loaders that place samples one behind the other (MOD, S3M): read into the staging buffer in
// pieces of at most 64 KB, so a sample longer than the buffer still goes up whole.
#include <cstdint>
#include <span>

#include "player/card/sample_memory.h"
#include "player/load/records.h"

namespace player {
struct Player;
}

namespace player::load {

// The largest piece the staging buffer holds.
inline constexpr uint32_t kStagingPiece = 0x10000;

struct SampleData {
  uint32_t fileBytes = 0;     // bytes the sample takes in the file, from the current position
  uint32_t address = 0;       // sound-memory address of its first byte
  uint32_t bytesToSend = 0;   // bytes of 8-bit data that go up (the play end)
  uint8_t bytesPerFrame = 1;  // 2: 16-bit little-endian words, of which the high bytes go up
  uint8_t convertSign = 0;    // 1: unsigned data, made signed on the way
};

// Resets the card for the song's channels; the sequencer takes its frequency factor.
void ResetCardForSong(Player& p);
// The sample placed behind the ones before it (MOD, S3M), or in the first bank it fits (XM,
// where a 16-bit sample may be kept as 8-bit: its record's width 2, its lengths halved); its
// record takes the address and whether it has a place.
void PlaceSampleLinear(Player& p, const SampleRecord& sample);
card::Placement PlaceSampleBanked(Player& p, const SampleRecord& sample);
// The record takes its place: the address and whether it has one; a 16-bit sample kept as
// 8-bit takes width 2 and its lengths halved.
void TakePlace(const SampleRecord& sample, const card::Placement& place);
// With the host's placement of the played samples, the loaders build every record first and
// place the samples here, at once, once the patterns are read: by the format's own placement
// (`banked` for XM) in the file's order when that leaves every sample the song plays a place,
// else the played ones alone, packed (card::PlacePlayedSamples). Nothing goes to the card.
void PlaceSongSamples(Player& p, bool banked);
// The guard behind every placed sample of the song.
void WriteLoopGuards(Player& p);

// Reads the sample's file bytes at the current position and uploads the first `bytesToSend`
// bytes of 8-bit data. Stops at the first failed read: what follows would be stale.
void ReadAndUploadSample(Player& p, const SampleData& s);

// A sample whose bytes wait in the file for the song's placement (MOD, S3M).
struct WaitingSample {
  SampleRecord record;
  uint32_t fileOffset = 0;  // where its data starts, counted from the module's start
  SampleData data;          // its address and bytes to send are the record's, once placed
};
// The song's samples placed together (PlaceSongSamples), then each waiting one that found a
// place sent up from its bytes in the file, through the staging buffer in a block held for
// the while; the reads go on from where they stood. Nothing goes up without the upload.
void PlaceAndUploadSamples(Player& p, std::span<const WaitingSample> samples);

}  // namespace player::load
