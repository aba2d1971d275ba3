#pragma once
// The language runtime the system was written against: console text output into colour text
// memory with the current attribute, the keyboard, tones and delays, untyped and text files,
// and the fatal input/output error stop.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bus/bus.h"
#include "pc/clock.h"
#include "pc/dos/dos.h"
#include "pc/keyboard/keyboard.h"
#include "pc/memory/memory.h"

namespace pc {

// The fatal input/output error stop: the program ends with exit code = the DOS error number,
// after its exit procedures have run, with a report naming the file and the error in words.
struct FatalIoError {
  uint16_t code = 0;
  std::string fileName;
  std::string program;         // who reports, e.g. "musicdisk"; empty for none
  std::string Report() const;  // "musicdisk: CONFIG.KTZ: file not found (DOS error 2)"
};

// The words of an input/output error: DOS errors, and the runtime's own from 100 on.
std::string_view IoErrorText(uint16_t code);

namespace io_error {
inline constexpr uint16_t kDiskRead = 100;
inline constexpr uint16_t kFileNotOpen = 103;
}  // namespace io_error

inline constexpr uint32_t kTextMemory = 0xB8000;
inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kScreenRows = 25;

// One line of console output with the attribute of each character, kept since the last
// clear screen, so a host can repeat it after the window has closed.
struct ConsoleLine {
  std::string text;
  std::vector<uint8_t> attributes;
};

class Runtime {
 public:
  // Text memory starts as a DOS prompt left it: spaces in light grey on black.
  Runtime(Memory& memory, Bus& bus, Clock& clock, Keyboard& keyboard, Dos& dos);

  // Named in fatal error reports.
  std::string programName = "musicdisk";

  // Console. textAttr: bits 0-2 foreground, 3 intensity, 4-6 background, 7 blink.
  // Positions are 1-based, as in the window.
  uint8_t textAttr = 0x07;
  // The attribute operations. TextColor clears the blink bit (colours 0-15; above 15 the
  // colour blinks, as the runtime's blink flag adds 16).
  void TextColor(uint8_t color) {
    textAttr = static_cast<uint8_t>((textAttr & 0x70) | (color & 0x0F) | (color > 15 ? 0x80 : 0));
  }
  void TextBackground(uint8_t color) {
    textAttr = static_cast<uint8_t>((textAttr & 0x8F) | ((color & 0x07) << 4));
  }
  void HighVideo() { textAttr = static_cast<uint8_t>(textAttr | 0x08); }
  void LowVideo() { textAttr = static_cast<uint8_t>(textAttr & 0xF7); }
  // Takes the cursor from the BIOS and textAttr from the cell under it, without blink.
  void InitConsole();
  void ClrScr();  // the 80 x 25 window in textAttr, cursor to the top left
  // Outside the window: ignored.
  void GotoXY(uint8_t x, uint8_t y);
  // CR to column 1, LF down a line, BS back a column, BEL a short beep; past the last row
  // the window scrolls up a line.
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});  // ends the line with CR LF
  uint8_t WhereX() const { return cursorX_; }
  uint8_t WhereY() const { return cursorY_; }
  const std::vector<ConsoleLine>& transcript() const { return transcript_; }

  // Keyboard: extended keys read as 0, then the scan code. When no key can come any more
  // (a key script has run out), a key is always pressed and it reads as Escape, so that
  // every scripted run ends.
  bool KeyPressed();
  uint8_t ReadKey();  // waits for a key

  // Tone on the PC speaker (below 19 Hz the divisor does not fit: no change), and the
  // calibrated millisecond wait.
  void Sound(uint16_t hz);
  void NoSound();
  void Delay(uint16_t ms);

  // Untyped file, record size 1.
  struct File {
    std::string name;
    uint16_t handle = 0;
    bool open = false;
  };
  // Opens for reading only (mode 0) or reading and writing (mode 2); fatal on failure.
  void Reset(File& f, std::string_view dosPath, uint8_t accessMode);
  uint16_t BlockRead(File& f, FarPtr destination, uint16_t count);  // bytes read; fatal on error
  void Close(File& f);

  // Text file: the text ends at the end of the file or at the first Ctrl-Z; lines end at CR
  // (an LF after it belongs to the line end).
  struct TextFile {
    std::string name;
    std::vector<uint8_t> data;  // the file's bytes up to the first Ctrl-Z
    size_t pos = 0;
    bool open = false;
  };
  void Reset(TextFile& f, std::string_view dosPath);  // fatal on failure
  bool Eof(const TextFile& f) const;
  bool Eoln(const TextFile& f) const;  // at CR, or at the end of the text
  char ReadChar(TextFile& f);          // Ctrl-Z at the end of the text
  void ReadLn(TextFile& f);            // skips to the start of the next line
  void Close(TextFile& f);

  // Exit procedures run before a fatal stop reports (and by the host at a normal end).
  // They run in reverse order of adding, each at most once.
  void AddExitProc(std::function<void()> proc);
  void RunExitProcs();
  // Runs the exit procedures, then throws FatalIoError (the host reports it and exits).
  [[noreturn]] void FatalIo(uint16_t code, std::string_view fileName);

 private:
  void Put(char c);
  void NewLine();
  void ScrollUp();
  void SyncBiosCursor();
  void Beep();

  Memory& memory_;
  Bus& bus_;
  Clock& clock_;
  Keyboard& keyboard_;
  Dos& dos_;
  uint8_t cursorX_ = 1, cursorY_ = 1;
  std::vector<ConsoleLine> transcript_;
  bool lineOpen_ = false;  // the transcript's last line has not ended yet
  size_t lineColumn_ = 0;  // where the next character goes in that line
  std::vector<std::function<void()>> exitProcs_;
  bool pendingScan_ = false;
  uint8_t scan_ = 0;
};

}  // namespace pc
