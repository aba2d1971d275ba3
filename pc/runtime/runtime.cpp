#include "pc/runtime/runtime.h"

#include <algorithm>
#include <mutex>

#include "pc/pit/pit.h"

namespace pc {

namespace {
constexpr uint32_t kBiosVideoMode = 0x449;
constexpr uint32_t kBiosColumns = 0x44A;
constexpr uint32_t kBiosCursor = 0x450;  // page 0: column, then row
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// The BIOS's beep: divisor 0x533 (about 896 Hz), briefly.
constexpr uint16_t kBeepDivisor = 0x533;
constexpr uint16_t kBeepMs = 125;
// How often a wait for a key looks again when keys come from outside.
constexpr uint16_t kKeyPollMs = 5;

uint32_t CellAddress(uint8_t x, uint8_t y) {  // 1-based
  return kTextMemory + ((y - 1u) * kScreenColumns + (x - 1u)) * 2u;
}
}  // namespace

std::string_view IoErrorText(uint16_t code) {
  switch (code) {
    case io_error::kDiskRead:
      return "disk read error";
    case io_error::kFileNotOpen:
      return "file not open";
    default:
      return DosErrorText(code);
  }
}

std::string FatalIoError::Report() const {
  std::string out;
  if (!program.empty()) out = program + ": ";
  out += fileName + ": " + std::string(IoErrorText(code));
  out += (code < 100 ? " (DOS error " : " (runtime error ") + std::to_string(code) + ")";
  return out;
}

Runtime::Runtime(Memory& memory, Bus& bus, Clock& clock, Keyboard& keyboard, Dos& dos)
    : memory_(memory), bus_(bus), clock_(clock), keyboard_(keyboard), dos_(dos) {
  for (uint32_t i = 0; i < kScreenColumns * kScreenRows; ++i)
    memory_.Write16(kTextMemory + 2 * i, 0x0720);
  memory_.Write8(kBiosVideoMode, 0x03);
  memory_.Write16(kBiosColumns, kScreenColumns);
  SyncBiosCursor();
}

// ---- console ----

void Runtime::InitConsole() {
  const uint8_t col = memory_.Read8(kBiosCursor);
  const uint8_t row = memory_.Read8(kBiosCursor + 1);
  cursorX_ = static_cast<uint8_t>(std::min<int>(col, kScreenColumns - 1) + 1);
  cursorY_ = static_cast<uint8_t>(std::min<int>(row, kScreenRows - 1) + 1);
  textAttr = static_cast<uint8_t>(memory_.Read8(CellAddress(cursorX_, cursorY_) + 1) & 0x7F);
}

void Runtime::SyncBiosCursor() {
  memory_.Write8(kBiosCursor, static_cast<uint8_t>(cursorX_ - 1));
  memory_.Write8(kBiosCursor + 1, static_cast<uint8_t>(cursorY_ - 1));
}

void Runtime::ClrScr() {
  {
    std::lock_guard guard(bus_.deviceLock());
    const auto cell = static_cast<uint16_t>(0x20 | (textAttr << 8));
    for (uint32_t i = 0; i < kScreenColumns * kScreenRows; ++i)
      memory_.Write16(kTextMemory + 2 * i, cell);
  }
  cursorX_ = 1;
  cursorY_ = 1;
  SyncBiosCursor();
  transcript_.clear();
  lineOpen_ = false;
  lineColumn_ = 0;
}

void Runtime::GotoXY(uint8_t x, uint8_t y) {
  if (x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) return;
  cursorX_ = x;
  cursorY_ = y;
  SyncBiosCursor();
}

void Runtime::ScrollUp() {
  std::lock_guard guard(bus_.deviceLock());
  const uint32_t rowBytes = kScreenColumns * 2u;
  std::vector<uint8_t> rows((kScreenRows - 1u) * rowBytes);
  memory_.Read(kTextMemory + rowBytes, rows);
  memory_.Write(kTextMemory, rows);
  const auto cell = static_cast<uint16_t>(0x20 | (textAttr << 8));
  for (uint32_t i = 0; i < kScreenColumns; ++i)
    memory_.Write16(kTextMemory + (kScreenRows - 1u) * rowBytes + 2 * i, cell);
}

void Runtime::NewLine() {
  if (cursorY_ < kScreenRows) {
    ++cursorY_;
  } else {
    ScrollUp();
  }
}

void Runtime::Put(char c) {
  const auto byte = static_cast<uint8_t>(c);
  switch (byte) {
    case kCr:
      cursorX_ = 1;
      lineColumn_ = 0;
      return;
    case kLf:
      NewLine();
      if (!lineOpen_) transcript_.push_back({});
      lineOpen_ = false;
      lineColumn_ = 0;
      return;
    case 0x08:
      if (cursorX_ > 1) --cursorX_;
      if (lineColumn_ > 0) --lineColumn_;
      return;
    case 0x07:
      Beep();
      return;
    default:
      break;
  }
  {
    std::lock_guard guard(bus_.deviceLock());
    memory_.Write16(CellAddress(cursorX_, cursorY_), static_cast<uint16_t>(byte | (textAttr << 8)));
  }
  // The transcript keeps what the line shows: a character after a CR replaces the one there.
  if (!lineOpen_) transcript_.push_back({});
  lineOpen_ = true;
  ConsoleLine& line = transcript_.back();
  if (lineColumn_ < line.text.size()) {
    line.text[lineColumn_] = c;
    line.attributes[lineColumn_] = textAttr;
  } else {
    line.text.push_back(c);
    line.attributes.push_back(textAttr);
  }
  ++lineColumn_;
  if (++cursorX_ > kScreenColumns) {
    cursorX_ = 1;
    NewLine();
  }
}

void Runtime::Write(std::string_view text) {
  for (const char c : text) Put(c);
  SyncBiosCursor();
}

void Runtime::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

// ---- keyboard ----

bool Runtime::KeyPressed() {
  keyboard_.DeliverDue(clock_.Now());
  return pendingScan_ || keyboard_.HasKey() || !keyboard_.MoreKeysCanCome();
}

uint8_t Runtime::ReadKey() {
  if (pendingScan_) {
    pendingScan_ = false;
    return scan_;
  }
  for (;;) {
    keyboard_.DeliverDue(clock_.Now());
    // Asked before looking in the buffer: once no more keys can come, the last one is in it.
    const bool more = keyboard_.MoreKeysCanCome();
    if (const auto key = keyboard_.Pop()) {
      if (key->ascii == 0) {
        pendingScan_ = true;
        scan_ = key->scan;
      }
      return key->ascii;
    }
    if (!more) return keys::kEscape.ascii;
    const Time now = clock_.Now();
    if (const auto next = keyboard_.NextScriptedKeyTime()) {
      clock_.WaitUntil(std::max(*next, now + 1));
    } else {
      clock_.WaitUntil(now + Millis(kKeyPollMs));
    }
  }
}

// ---- speaker and delay ----

void Runtime::Sound(uint16_t hz) {
  if (hz == 0) return;
  const uint32_t divisor = kPitHz / hz;
  if (divisor > 0xFFFF) return;
  bus_.Out8(kPitControl, 0xB6);  // channel 2, low then high byte, square wave
  bus_.Out8(kPitChannel2, static_cast<uint8_t>(divisor));
  bus_.Out8(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
  const uint8_t gate = bus_.In8(kSpeakerPort);
  if ((gate & 0x03) != 0x03) bus_.Out8(kSpeakerPort, static_cast<uint8_t>(gate | 0x03));
}

void Runtime::NoSound() {
  bus_.Out8(kSpeakerPort, static_cast<uint8_t>(bus_.In8(kSpeakerPort) & 0xFC));
}

void Runtime::Delay(uint16_t ms) {
  clock_.WaitUntil(clock_.Now() + Millis(ms));
}

void Runtime::Beep() {
  Sound(static_cast<uint16_t>(kPitHz / kBeepDivisor));
  Delay(kBeepMs);
  NoSound();
}

// ---- untyped files ----

void Runtime::Reset(File& f, std::string_view dosPath, uint8_t accessMode) {
  if (f.open) Close(f);
  f.name = std::string(dosPath);
  const auto r = dos_.Open(dosPath, accessMode);
  if (!r.ok()) FatalIo(r.error, dosPath);
  f.handle = static_cast<uint16_t>(r.value);
  f.open = true;
}

uint16_t Runtime::BlockRead(File& f, FarPtr destination, uint16_t count) {
  if (!f.open) FatalIo(io_error::kFileNotOpen, f.name);
  const auto r = dos_.Read(f.handle, destination, count);
  if (!r.ok()) FatalIo(r.error, f.name);
  return static_cast<uint16_t>(r.value);
}

void Runtime::Close(File& f) {
  if (!f.open) return;
  dos_.Close(f.handle);
  f.open = false;
}

// ---- text files ----

void Runtime::Reset(TextFile& f, std::string_view dosPath) {
  f = TextFile{};
  f.name = std::string(dosPath);
  const auto r = dos_.Open(dosPath, 0);
  if (!r.ok()) FatalIo(r.error, dosPath);
  const auto handle = static_cast<uint16_t>(r.value);
  uint8_t chunk[4096];
  for (;;) {
    const auto got = dos_.ReadBytes(handle, chunk);
    if (!got.ok()) {
      dos_.Close(handle);
      FatalIo(got.error, dosPath);
    }
    if (got.value == 0) break;
    f.data.insert(f.data.end(), chunk, chunk + got.value);
  }
  dos_.Close(handle);
  // The text ends at the first Ctrl-Z.
  f.data.erase(std::find(f.data.begin(), f.data.end(), kCtrlZ), f.data.end());
  f.open = true;
}

bool Runtime::Eof(const TextFile& f) const {
  return f.pos >= f.data.size();
}

bool Runtime::Eoln(const TextFile& f) const {
  return Eof(f) || f.data[f.pos] == kCr;
}

char Runtime::ReadChar(TextFile& f) {
  if (Eof(f)) return static_cast<char>(kCtrlZ);
  return static_cast<char>(f.data[f.pos++]);
}

void Runtime::ReadLn(TextFile& f) {
  while (!Eof(f) && f.data[f.pos] != kCr) ++f.pos;
  if (!Eof(f)) ++f.pos;                          // the CR
  if (!Eof(f) && f.data[f.pos] == kLf) ++f.pos;  // and an LF after it
}

void Runtime::Close(TextFile& f) {
  f.data.clear();
  f.pos = 0;
  f.open = false;
}

// ---- exit ----

void Runtime::AddExitProc(std::function<void()> proc) {
  exitProcs_.push_back(std::move(proc));
}

void Runtime::RunExitProcs() {
  while (!exitProcs_.empty()) {
    auto proc = std::move(exitProcs_.back());
    exitProcs_.pop_back();
    if (proc) proc();
  }
}

void Runtime::FatalIo(uint16_t code, std::string_view fileName) {
  RunExitProcs();
  throw FatalIoError{code, std::string(fileName), programName};
}

}  // namespace pc
