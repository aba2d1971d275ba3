#pragma once
// The player's entry points for card configuration, loading and shutdown. All are called from
// the foreground while playback is stopped, except ShutdownPlayer, which stops it first.
// None touches a card port: the settings take effect when the load and playback use them.
#include <cstdint>
#include <string>
#include <string_view>

#include "player/card/gus_config.h"
#include "player/core/player_error.h"
#include "player/player.h"

namespace player::control {

// A load reports one of the result codes every part of the player shares.
using core::PlayerError;
using core::PlayerErrorText;

// ULTRASND queries; each looks the variable up anew. 0 when it is absent.
uint16_t EnvGusPort(Player& p);
uint8_t EnvGusDma(Player& p);
uint8_t EnvGusIrq(Player& p);

void SetGusPort(Player& p, uint16_t port);
void SetGusDma(Player& p, uint8_t channel);
void SetGusIrq(Player& p, uint8_t irq);
void SetLineIn(Player& p, uint8_t enable);  // 1 enables the line input
void SetMicIn(Player& p, uint8_t enable);   // 1 enables the microphone

// Loads the module stored at `offset` in the file at the DOS path (at most 255 characters; it
// ends at its first zero byte). A nonzero `dmaRequest` asks for DMA upload, which needs a DMA
// channel setting.
PlayerError LoadModule(Player& p, std::string_view path, uint32_t offset, uint8_t dmaRequest);
// The same load, leaving sound memory as an earlier load filled it: the instruments are read
// and their samples placed where the load would put them, but nothing is sent to the card.
PlayerError LoadModuleNoUpload(Player& p, std::string_view path, uint32_t offset,
                               uint8_t dmaRequest);

// Why a load failed, in words: the code's meaning, and what the player knows of the cause (why
// the file did not open, which value of a known format is out of range, a file that could
// not be read rather than one cut short).
std::string LoadErrorText(const Player& p, PlayerError e);

// After a load that kept what a cut file held (SetSalvage): the bytes the module lacks at its
// end, as far as the file tells (GetMissingText says when it may lack more). 0 after any
// other load.
uint64_t GetMissingBytes(const Player& p);
// The same in words: "ends 212 bytes early", "ends at least 9 bytes early".
std::string GetMissingText(const Player& p);

// Stops playback and gives back the song's memory blocks; the configuration stays.
void ShutdownPlayer(Player& p);

}  // namespace player::control
