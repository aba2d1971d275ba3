#pragma once
// The emulated PC: owns every device, runs emulated time forward, and mixes the sound that
// the devices make. Several machines may exist at once; nothing here is global.
//
// Who advances time is the time source's choice. Without one the machine runs in virtual
// time: every foreground wait runs the machine up to the time it waits for, on the spot.
//
// With a live source the machine runs on a thread of its own, ahead of or behind the
// foreground, and the foreground keeps its own time: a wait moves it to exactly the time it
// waited for, however late the host woke it, so the devices answer its reads at that time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/bus/bus.h"
#include "pc/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/dma/dma.h"
#include "pc/dos/dos.h"
#include "pc/gf1/gf1.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine/facade.h"
#include "pc/memory/memory.h"
#include "pc/pic/pic.h"
#include "pc/pit/pit.h"
#include "pc/runtime/runtime.h"
#include "pc/timeline.h"
#include "pc/vga/vga.h"

namespace pc {

inline constexpr int32_t kUnityOutputGain = 1 << 16;

struct MachineConfig {
  // Where the sound card sits and what it is wired to (from ULTRASND, else the defaults).
  uint16_t gusBasePort = 0x220;
  uint8_t gusIrq = 0;
  uint8_t gusDma = 0;
  // Host folder that the DOS current directory (and every drive's root) maps to.
  std::string diskRoot = ".";
  // When set, the disk is this read-only medium in memory instead of diskRoot.
  std::shared_ptr<MemoryFolder> memoryDisk;
  // "NAME=value" strings for the DOS environment block.
  std::vector<std::string> environment;
  // Host audio rate that everything is mixed to.
  uint32_t audioRate = 44100;
  // The amplifier between the card's output and the host's 16-bit samples, in 1/65536: the
  // mix is scaled before it is clipped, so a lower gain also takes back what would clip.
  int32_t outputGain = kUnityOutputGain;
  // Keeps the loudest sample and counts the clipped ones (always so with a gain).
  bool measureOutput = false;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(const int16_t* stereo, size_t frames) = 0;
};

class Machine;

// Advances the machine's time in a live front end (audio callback, wall-clock pacer) on a
// thread of its own, and tells the foreground how far the wall clock has got.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Emulated time as the wall clock has it: never goes backwards. From any thread.
  virtual Time Now(const Machine& machine) const = 0;
  // Sleeps the foreground until Now() has reached t (or the source has stopped).
  virtual void SleepUntil(Machine& machine, Time t) = 0;
};

// When the host stalled the foreground for longer than this, it resumes at the wall clock's
// time instead of racing through the frames it missed.
inline constexpr Time kForegroundMaxLag = EventTime(2, 1, 70);
// A foreground busy for this long without waiting no longer holds back what the machine
// settles by the foreground's time (the frames it shows).
inline constexpr Time kForegroundPatience = 50 * kNanosPerMilli;

class Machine : public Clock {
 public:
  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() override;

  const MachineConfig& config() const { return config_; }

  // Clock: the foreground's time, or the machine's on the thread that runs it.
  Time Now() const override;
  void WaitUntil(Time t) override;
  Time ForegroundHorizon() const override;

  // Runs emulated time to t: events in time order, each interrupt delivered when the flag
  // allows it, sound mixed up to each event. For drivers and virtual waits.
  void RunUntil(Time t);
  // Runs to t, in virtual time with no sink, as part of a stretch nobody hears that ends at
  // `until` (kNever: none does): the card mixes nothing until kUnheardTail before `until`,
  // and skips from there as ever, so what is heard after `until` is what a run with mixing
  // plays then. For a seek, or a song's length.
  void RunUnheard(Time t, Time until);
  static constexpr Time kUnheardTail = 2 * kNanosPerMilli;
  // Delivers what the interrupt controllers have pending, if the flag allows. False when an
  // interrupt is left waiting for the flag.
  bool DeliverInterrupts();

  // A live source, or null for virtual time. The foreground's time starts at the machine's.
  // A source shares the machine with its thread.
  void SetTimeSource(TimeSource* source);
  // Around any other use of the machine from a second thread (a screen shown beside a
  // render), from the thread that runs it alone, outside any device access: until then the
  // machine's locks cost nothing.
  void BeginSharing();
  void EndSharing();
  void SetAudioSink(AudioSink* sink) { sink_ = sink; }
  uint32_t audioRate() const { return config_.audioRate; }
  uint64_t framesMixed() const { return framesMixed_; }
  // With a gain or measureOutput: the largest magnitude of a sample mixed so far (after the
  // gain, before the clip to 16 bits), and how many samples were clipped. From the thread
  // that runs the machine, or once it has stopped.
  uint32_t outputPeak() const { return outputPeak_; }
  uint64_t samplesClipped() const { return samplesClipped_; }

  // How long, live, the machine lets the foreground finish a section with interrupts
  // disabled before it goes on without delivering (the interrupt then waits, as on the PC).
  void SetEnablePatience(std::chrono::microseconds patience) { enablePatience_ = patience; }

  void AddAudioSource(AudioSource* source) { audio_.push_back(source); }

  MachineConfig config_;
  Timeline timeline;
  Bus bus;
  Memory memory;
  Cpu cpu;
  Pic pic;
  Pit pit;
  Dma dma;
  Gf1 gf1;
  Keyboard keyboard;
  Vga vga;
  Dos dos;
  Runtime runtime;

  // What the system's code is given of the machine.
  Facade facade() { return {bus, cpu, memory, dos, runtime, *this}; }

 private:
  void MixTo(Time t);
  // RunUntil, the card unheard or not (an unheard stretch lasts from run to run until a run
  // that is not).
  void Run(Time t, bool unheard);
  // DeliverInterrupts with the device lock already held.
  bool DeliverPending();
  bool OnMachineThread() const;
  // Live: an interrupt is waiting for the foreground to enable interrupts again. The machine
  // lets the foreground run for a moment instead of letting the interrupt wait a chunk.
  void AwaitForegroundEnable(std::unique_lock<SharedLock>& deviceLock);

  // The soonest of the devices' next events and whose it is, and that event: the PIT, the
  // keyboard, the VGA and the card, in the order their events go when two fall at once.
  Time NextEventTime(int& due) const;
  void FireEvent(int due, Time t);

  BiosTimerHandler biosTimer_;
  std::vector<AudioSource*> audio_;
  std::vector<int32_t> mixBuffer_;  // all zeros between mixes
  std::vector<int16_t> outBuffer_;
  uint64_t framesMixed_ = 0;
  bool shapeOutput_ = false;  // a gain to apply or a peak to keep
  uint32_t outputPeak_ = 0;
  uint64_t samplesClipped_ = 0;
  std::atomic<TimeSource*> source_ = nullptr;
  int sharers_ = 0;  // changed before a sharer's thread starts and after it ends
  AudioSink* sink_ = nullptr;
  bool running_ = false;
  // The foreground's time in a live run, and the time it is waiting for (its own time when it
  // is not waiting).
  std::atomic<Time> foreground_ = 0;
  std::atomic<Time> horizon_ = 0;
  std::mutex enableLock_;
  std::condition_variable enabled_;
  uint64_t enables_ = 0, enablesAtTimeout_ = ~uint64_t{0};  // under enableLock_
  std::chrono::microseconds enablePatience_{1000};
};

}  // namespace pc
