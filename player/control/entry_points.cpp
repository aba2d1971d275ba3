#include "player/control/entry_points.h"

#include <string>

#include "pc/dos/dos.h"
#include "player/control/playback.h"
#include "player/control/ultrasnd.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"

namespace player::control {

namespace {

constexpr size_t kMaxPath = 255;

EnvValue Ultrasnd(Player& p) {
  return FindUltrasnd(p.pc.memory, p.pc.dos.CurrentPsp());
}

// The host's length-prefixed string as the DOS open call sees it: at most 255 characters,
// ending at the first zero byte.
std::string_view DosPath(std::string_view path) {
  path = path.substr(0, kMaxPath);
  return path.substr(0, path.find('\0'));
}

PlayerError Load(Player& p, std::string_view path, uint32_t offset) {
  p.loader.startOffset = offset;
  p.dmaFailed = 0;
  return load::DetectAndLoad(p, DosPath(path));
}

}  // namespace

uint16_t EnvGusPort(Player& p) {
  return PortFromValue(Ultrasnd(p));
}
uint8_t EnvGusDma(Player& p) {
  return DmaFromValue(Ultrasnd(p));
}
uint8_t EnvGusIrq(Player& p) {
  return IrqFromValue(Ultrasnd(p));
}

void SetGusPort(Player& p, uint16_t port) {
  p.gus.basePort = port;
}
void SetGusDma(Player& p, uint8_t channel) {
  p.gus.dmaChannel = channel;
}
void SetGusIrq(Player& p, uint8_t irq) {
  p.gus.irq = irq;
}
void SetLineIn(Player& p, uint8_t enable) {
  p.gus.lineInBit = static_cast<uint8_t>(enable ^ 1);
}
void SetMicIn(Player& p, uint8_t enable) {
  p.gus.micBit = static_cast<uint8_t>(enable << 2);
}

PlayerError LoadModule(Player& p, std::string_view path, uint32_t offset, uint8_t dmaRequest) {
  p.gus.useDma = p.gus.dmaChannel == 0 ? 0 : dmaRequest;
  p.loader.noUpload = 0;
  return Load(p, path, offset);
}

PlayerError LoadModuleNoUpload(Player& p, std::string_view path, uint32_t offset,
                               uint8_t dmaRequest) {
  p.gus.useDma = dmaRequest;
  p.loader.noUpload = 1;
  return Load(p, path, offset);
}

std::string LoadErrorText(const Player& p, PlayerError e) {
  const std::string& problem = p.loader.problem;
  switch (e) {
    case PlayerError::kCannotOpen:
      return problem.empty() ? PlayerErrorText(e) : PlayerErrorText(e) + (" (" + problem + ")");
    case PlayerError::kUnknownFormat:
      return problem.empty() ? PlayerErrorText(e) : problem;
    case PlayerError::kReadError:
      return p.loader.readFault ? "read error: the file cannot be read (an input/output error)"
                                : "read error: the file is cut short";
    default:
      return PlayerErrorText(e);
  }
}

uint64_t GetMissingBytes(const Player& p) {
  return load::MissingBytes(p);
}

std::string GetMissingText(const Player& p) {
  const uint64_t n = load::MissingBytes(p);
  return std::string("ends ") + (p.loader.lengthsUnknown ? "at least " : "") + std::to_string(n) +
         (n == 1 ? " byte" : " bytes") + " early";
}

void ShutdownPlayer(Player& p) {
  StopPlayback(p);
  load::ReleaseSongBlocks(p);
}

}  // namespace player::control
