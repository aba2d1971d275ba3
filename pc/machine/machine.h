#pragma once
// The emulated PC: owns every device, runs emulated time forward, and mixes the sound that
// the devices make. Several machines may exist at once; nothing here is global.
//
// Who advances time is the driver's choice. Without a driver the machine runs in virtual
// time: every foreground wait runs the machine up to the time it waits for, on the spot.
#include <cstdint>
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
#include "pc/vga/vga.h"
#include "pc/timeline.h"

namespace pc {

struct MachineConfig {
  // Where the sound card sits and what it is wired to (from ULTRASND, else the defaults).
  uint16_t gusBasePort = 0x220;
  uint8_t gusIrq = 0;
  uint8_t gusDma = 0;
  // Host folder that the DOS current directory (and every drive's root) maps to.
  std::string diskRoot = ".";
  // "NAME=value" strings for the DOS environment block.
  std::vector<std::string> environment;
  // Host audio rate that everything is mixed to.
  uint32_t audioRate = 44100;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void Write(const int16_t* stereo, size_t frames) = 0;
};

class Machine;

// Advances the machine's time in a live front end (audio callback, wall-clock pacer).
class Driver {
 public:
  virtual ~Driver() = default;
  virtual Time Now(const Machine& machine) const = 0;
  virtual void WaitUntil(Machine& machine, Time t) = 0;
};

class Machine : public Clock {
 public:
  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() override;

  const MachineConfig& config() const { return config_; }

  // Clock, for the foreground.
  Time Now() const override;
  void WaitUntil(Time t) override;

  // Runs emulated time to t: events in time order, each interrupt delivered when the flag
  // allows it, sound mixed up to each event. For drivers and virtual waits.
  void RunUntil(Time t);
  // Delivers what the interrupt controllers have pending, if the flag allows.
  void DeliverInterrupts();

  void SetDriver(Driver* driver) { driver_ = driver; }
  void SetAudioSink(AudioSink* sink) { sink_ = sink; }
  uint32_t audioRate() const { return config_.audioRate; }
  uint64_t framesMixed() const { return framesMixed_; }

  void AddScheduled(Scheduled* device) { scheduled_.push_back(device); }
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
  Facade facade() { return {bus, cpu, memory, dos, runtime, *this, vga}; }

 private:
  void MixTo(Time t);

  BiosTimerHandler biosTimer_;
  std::vector<Scheduled*> scheduled_;
  std::vector<AudioSource*> audio_;
  std::vector<int32_t> mixBuffer_;
  std::vector<int16_t> outBuffer_;
  uint64_t framesMixed_ = 0;
  Driver* driver_ = nullptr;
  AudioSink* sink_ = nullptr;
  bool running_ = false;
};

}  // namespace pc
