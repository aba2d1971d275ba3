#pragma once
// The VGA adapter in 80 x 25 colour text mode with 16-line character cells: the CRT
// controller's start address and preset row scan, the input status register with the
// vertical retrace at 70 Hz, the DAC, the attribute controller's standard colour mapping and
// blink, and the text plane.
//
// Text plane: 32768 cells (64 KB of character and attribute bytes, in the order the system
// writes them from segment 0xB800 with 16-bit offsets, see pc/memory). The display reads
// cells from the start address on, wrapping at the plane's end.
//
// At every vertical retrace the adapter latches the start address (as the CRT controller
// does at the retrace's start) and, at its end, the preset row scan, the visible cells and
// the DAC into a Frame, which host front ends take from any thread.
//
// In a live run the machine's time moves in chunks, ahead of or behind the foreground's own
// time. So each write of the scroll registers is stamped with the foreground's time, and a
// latch at time T takes the registers as they were at T, once the foreground can no longer
// write anything before T (its horizon, see pc/clock.h).
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "pc/bus/bus.h"
#include "pc/clock.h"
#include "pc/memory/memory.h"
#include "pc/timeline.h"

namespace pc {

inline constexpr uint32_t kTextPlaneCells = kTextPlaneSize / 2;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCellLines = 16;
// Rows a frame holds: a preset row scan (up to 31 lines) shows parts of rows below the 25th.
inline constexpr int kFrameRows = kTextRows + 2;

// 449 scan lines per frame at 70 frames a second; the retrace pulse lasts 2 of them.
inline constexpr uint32_t kVgaFrameHz = 70;
inline constexpr uint32_t kVgaLinesPerFrame = 449;
inline constexpr uint32_t kVgaRetraceLines = 2;
// Blinking characters change every 16 frames.
inline constexpr uint32_t kBlinkFrames = 16;

// The palette register each text colour selects in the standard text-mode set-up.
inline constexpr std::array<uint8_t, 16> kTextPaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

struct DacEntry {
  uint8_t red = 0, green = 0, blue = 0;  // 6 bits each
  bool operator==(const DacEntry&) const = default;
};
using Dac = std::array<DacEntry, 256>;

// The power-on DAC of text mode: entries 0-63 hold the 64 colours of the rgbRGB scheme
// (primary bits worth 42, secondary bits 21), and so do 64-127, 128-191 and 192-255.
constexpr DacEntry DefaultDacEntry(uint8_t index) {
  const auto level = [index](int primaryBit, int secondaryBit) {
    return static_cast<uint8_t>(((index >> primaryBit) & 1) * 42 +
                                ((index >> secondaryBit) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

struct Frame {
  uint64_t number = 0;        // retraces since power-on
  uint16_t startAddress = 0;  // in cells
  uint8_t presetRowScan = 0;  // 0-31; 16 and above show the next row(s) down
  bool blinkEnabled = true;   // attribute bit 7 blinks (else it is background intensity)
  bool blinkVisible = true;   // blinking characters are shown in this frame
  std::array<uint16_t, kTextColumns * kFrameRows> cells{};  // character | attribute << 8
  Dac dac{};
};

class Vga {
 public:
  // Status reads see the foreground's clock.
  Vga(Bus& bus, Memory& memory, const Clock& clock);

  // A status read that sees no change asks its reader to wait for the next edge.
  uint8_t In8(uint16_t port, Time& wait);
  void Out8(uint16_t port, uint8_t value);

  // The next edge of the retrace: its start or its end.
  NextEvent nextEvent;
  void OnEvent(Time t);

  // The whole text plane, by byte offset from segment 0xB800.
  void WriteText(uint16_t offset, uint8_t value);
  uint8_t ReadText(uint16_t offset) const;
  uint16_t ReadCell(uint32_t cell) const;  // cell index modulo the plane

  // For front ends: the frame latched at the last retrace.
  Frame LatestFrame() const;
  // The frame a latch would take now: what the screen shows before the first retrace (frame 0,
  // the power-on latch, was taken before anything was written).
  Frame CurrentFrame() const;
  uint64_t frameCount() const;
  // Called on the reading thread at each status read that sees a retrace end after seeing
  // it going on: one per completed wait for a retrace, for measuring the foreground's pace.
  // Set before the foreground runs.
  void SetRetraceEndObserver(std::function<void()> observer) { observer_ = std::move(observer); }
  // Called with each frame as it is latched, on the thread that runs the machine, holding the
  // device lock (set before the machine runs).
  void SetFrameObserver(std::function<void(const Frame&)> observer) {
    frameObserver_ = std::move(observer);
  }

  // Whether a retrace copies the screen into its frame (the default): off where nothing ever
  // shows a frame, as in a module player without a screen.
  void SetFramesShown(bool on) { framesShown_ = on; }

  // Hardware-visible state, for tests.
  uint16_t startAddress() const;
  uint8_t presetRowScan() const { return crtc_[kPresetRowScan] & 0x1F; }
  const Dac& dac() const { return dac_; }

  // When the retrace of frame n starts and ends.
  static Time RetraceStart(uint64_t n);
  static Time RetraceEnd(uint64_t n);
  // The frame the screen shows at time t: the one latched in the last retrace begun by t.
  static uint64_t FrameShownAt(Time t);

  static constexpr uint8_t kPresetRowScan = 0x08;
  static constexpr uint8_t kStartAddressHigh = 0x0C;
  static constexpr uint8_t kStartAddressLow = 0x0D;

 private:
  bool InRetrace(Time t) const;
  Time NextEdge(Time t) const;
  void Latch(Frame& f, uint64_t number, uint16_t start, uint8_t presetRowScan) const;
  // Settles the latches up to the foreground's horizon.
  void Resolve(Time horizon);
  uint8_t RegisterAt(uint8_t index, Time t) const;

  Memory& memory_;
  const Clock& clock_;

  // Registers.
  uint8_t crtcIndex_ = 0;
  std::array<uint8_t, 0x19> crtc_{};
  Dac dac_{};
  uint8_t dacReadIndex_ = 0, dacWriteIndex_ = 0;
  uint8_t dacReadComponent_ = 0, dacWriteComponent_ = 0;
  DacEntry dacWriteLatch_{};
  uint8_t dacState_ = 0;  // 0x3C7 reads 3 after a read index was set, 0 after a write index

  // Bookkeeping.
  uint64_t nextRetrace_ = 1;  // frame whose retrace comes next (frame 0's is at power-on)
  bool inRetraceEvent_ = false;
  uint16_t latchedStart_ = 0;
  struct StampedWrite {
    Time t;
    uint8_t index, value;
  };
  std::deque<StampedWrite> writes_;   // scroll register writes not yet folded into base_
  std::array<uint8_t, 0x19> base_{};  // the registers before the oldest of writes_
  struct PendingLatch {
    Time t;
    uint64_t frame;
    bool end;  // the retrace's end (the frame), else its start (the start address)
  };
  std::deque<PendingLatch> pending_;
  int lastStatus_ = -1;  // what the last status read returned
  std::function<void()> observer_;
  std::function<void(const Frame&)> frameObserver_;
  bool framesShown_ = true;
  mutable std::mutex frameLock_;
  Frame frame_;
};

}  // namespace pc
