#include "pc/machine/machine.h"

#include <algorithm>
#include <chrono>
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace pc {

namespace {

constexpr size_t kMixBlock = 1024;
// The machine this thread is running, if any (inside RunUntil: events and interrupt handlers).
thread_local const Machine* tlRunning = nullptr;

class RunningScope {
 public:
  explicit RunningScope(const Machine* m) : outer_(tlRunning) { tlRunning = m; }
  ~RunningScope() { tlRunning = outer_; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  const Machine* outer_;
};

// The mix clipped to 16 bits, and the mix buffer cleared for the next run on the way (a
// separate fill costs more than the catch-ups' few dozen frames). Sixteen samples at a time
// where the processor has AVX-512, else eight.
#ifdef __x86_64__
__attribute__((target("avx512f"))) size_t TakeMix16(int32_t* mix, int16_t* out, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm512_maskz_cvtsepi32_epi16(0xFFFF, _mm512_loadu_si512(mix + i)));
    _mm512_storeu_si512(mix + i, _mm512_setzero_si512());
  }
  return i;
}
#endif

void TakeMix(int32_t* mix, int16_t* out, size_t n) {
  size_t i = 0;
#ifdef __x86_64__
  static const bool wide = __builtin_cpu_supports("avx512f");
  if (wide) i = TakeMix16(mix, out, n);
  for (; i + 8 <= n; i += 8) {
    auto* in = reinterpret_cast<__m128i*>(mix + i);
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    _mm_storeu_si128(in, _mm_setzero_si128());
    _mm_storeu_si128(in + 1, _mm_setzero_si128());
  }
#endif
  for (; i < n; ++i) {
    out[i] = static_cast<int16_t>(std::clamp<int32_t>(mix[i], -32768, 32767));
    mix[i] = 0;
  }
}

// The output amplifier: the mix scaled by gain / 65536 (rounded), its loudest sample kept and
// the samples beyond 16 bits counted.
void ShapeMix(int32_t* mix, size_t n, int32_t gain, uint32_t& peak, uint64_t& clipped) {
  uint32_t most = peak;
  uint64_t over = 0;
  for (size_t i = 0; i < n; ++i) {
    int64_t v = mix[i];
    if (gain != kUnityOutputGain) v = (v * gain + (kUnityOutputGain / 2)) >> 16;
    v = std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX);
    const auto magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
    most = std::max(most, magnitude);
    over += v > 32767 || v < -32768;
    mix[i] = static_cast<int32_t>(v);
  }
  peak = most;
  clipped += over;
}

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      pic(bus),
      pit(bus, pic, timeline),
      dma(bus, memory, *this),
      gf1(bus, pic, dma, timeline, {config_.gusBasePort, config_.gusIrq, config_.gusDma}),
      keyboard(memory),
      vga(bus, memory, *this),
      dos(config_.memoryDisk ? Dos(memory, config_.memoryDisk, config_.environment)
                             : Dos(memory, config_.diskRoot, config_.environment)),
      runtime(memory, bus, *this, keyboard, dos),
      biosTimer_(bus, memory) {
  bus.SetClock(this);
  memory.SetTextPlaneLock(&bus.deviceLock());
  timeline.machine = this;
  timeline.catchUpAudio = [](void* m) {
    Machine& self = *static_cast<Machine*>(m);
    self.MixTo(self.timeline.now);
  };
  cpu.SetVector(0x08, &biosTimer_);
  cpu.SetEnableHook(
      [](void* m) {
        Machine& self = *static_cast<Machine*>(m);
        if (self.source_.load() == nullptr) {
          self.DeliverInterrupts();
        } else {
          // Live, the machine's thread delivers: tell it the flag is back.
          {
            std::lock_guard g(self.enableLock_);
            ++self.enables_;
          }
          self.enabled_.notify_all();
        }
      },
      this);
  AddAudioSource(&pit);
  AddAudioSource(&gf1);
  mixBuffer_.resize(2 * kMixBlock);
  outBuffer_.resize(2 * kMixBlock);
  shapeOutput_ = config_.outputGain != kUnityOutputGain || config_.measureOutput;
}

Machine::~Machine() {
  bus.SetClock(nullptr);
}

bool Machine::OnMachineThread() const {
  return tlRunning == this;
}

void Machine::SetTimeSource(TimeSource* source) {
  foreground_.store(timeline.now);
  horizon_.store(timeline.now);
  TimeSource* const was = source_.exchange(source);
  if (was == nullptr && source != nullptr) BeginSharing();
  if (was != nullptr && source == nullptr) EndSharing();
}

void Machine::BeginSharing() {
  if (sharers_++ > 0) return;
  bus.SetShared(true);
  cpu.lock().SetShared(true);
}

void Machine::EndSharing() {
  if (--sharers_ > 0) return;
  bus.SetShared(false);
  cpu.lock().SetShared(false);
}

Time Machine::Now() const {
  if (source_.load() == nullptr || OnMachineThread()) return timeline.now;
  return foreground_.load();
}

void Machine::WaitUntil(Time t) {
  if (OnMachineThread()) return;  // events and interrupt handlers never wait
  TimeSource* source = source_.load();
  if (source == nullptr) {
    RunUntil(t);
    return;
  }
  if (t <= foreground_.load()) return;
  const Time wall = source->Now(*this);
  if (wall > t + kForegroundMaxLag) {
    // The host stalled us: carry on from now rather than race through what was missed.
    horizon_.store(wall);
    foreground_.store(wall);
    return;
  }
  horizon_.store(t);
  source->SleepUntil(*this, t);
  foreground_.store(t);
}

Time Machine::ForegroundHorizon() const {
  const TimeSource* source = source_.load();
  if (source == nullptr) return timeline.now;
  const Time wall = source->Now(*this);
  const Time busy = wall > kForegroundPatience ? wall - kForegroundPatience : 0;
  return std::max(horizon_.load(), busy);
}

void Machine::AwaitForegroundEnable(std::unique_lock<SharedLock>& deviceLock) {
  // Only when another thread holds the flag: this one's own disabled section cannot end here.
  if (cpu.lock().try_lock()) {
    cpu.lock().unlock();
    return;
  }
  deviceLock.unlock();
  {
    std::unique_lock g(enableLock_);
    // Once per disabled section: a long one (a DMA transfer) keeps its interrupt waiting.
    if (enables_ != enablesAtTimeout_ &&
        !enabled_.wait_for(g, enablePatience_, [this] { return cpu.ForegroundEnabled(); }))
      enablesAtTimeout_ = enables_;
  }
  deviceLock.lock();
  DeliverPending();
}

void Machine::RunUntil(Time t) {
  Run(t, false);
}

void Machine::RunUnheard(Time t, Time until) {
  const Time tail = until > kUnheardTail ? until - kUnheardTail : 0;
  if (sink_ == nullptr && !config_.measureOutput && timeline.now < tail)
    Run(std::min(t, tail), true);
  if (t > timeline.now) Run(t, false);
}

void Machine::Run(Time t, bool unheard) {
  std::unique_lock guard(bus.deviceLock());
  if (running_) return;  // a wait from inside an event cannot move time
  gf1.SetUnheard(unheard);
  if (t <= timeline.now) return;
  running_ = true;
  const RunningScope scope(this);
  for (;;) {
    int due;
    Time next = NextEventTime(due);
    if (next > t || next == kNever) break;
    next = std::max(next, timeline.now);
    timeline.now = next;  // sound is mixed up to here when a device's change needs it
    FireEvent(due, next);
    if (pic.PendingVector() >= 0 && !DeliverPending() && source_.load() != nullptr)
      AwaitForegroundEnable(guard);
  }
  MixTo(t);
  timeline.now = t;
  running_ = false;
}

Time Machine::NextEventTime(int& due) const {
  Time next = pit.nextEvent.at();
  due = 0;
  if (const Time k = keyboard.nextEvent.at(); k < next) {
    next = k;
    due = 1;
  }
  if (const Time v = vga.nextEvent.at(); v < next) {
    next = v;
    due = 2;
  }
  if (const Time g = gf1.nextEvent.at(); g < next) {
    next = g;
    due = 3;
  }
  return next;
}

void Machine::FireEvent(int due, Time t) {
  switch (due) {
    case 0:
      pit.OnEvent(t);
      break;
    case 1:
      keyboard.OnEvent(t);
      break;
    case 2:
      vga.OnEvent(t);
      break;
    default:
      gf1.OnEvent(t);
      break;
  }
}

bool Machine::DeliverInterrupts() {
  std::lock_guard guard(bus.deviceLock());
  return DeliverPending();
}

bool Machine::DeliverPending() {
  for (int i = 0; i < 16; ++i) {
    if (pic.PendingVector() < 0) return true;
    if (!cpu.TryDeliver([this] { return pic.Acknowledge(); })) return false;
  }
  return true;
}

void Machine::MixTo(Time t) {
  if (t > timeline.mixedTo) timeline.mixedTo = t;
  const uint64_t target = FramesBy(t, config_.audioRate);
  while (framesMixed_ < target) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kMixBlock, target - framesMixed_));
    if (sink_ == nullptr && !config_.measureOutput) {
      // Nobody hears it or measures it: the sources move on without mixing.
      for (AudioSource* a : audio_) a->Skip(n, framesMixed_, config_.audioRate);
      framesMixed_ += n;
      continue;
    }
    for (AudioSource* a : audio_) a->Mix(mixBuffer_.data(), n, framesMixed_, config_.audioRate);
    if (shapeOutput_)
      ShapeMix(mixBuffer_.data(), 2 * n, config_.outputGain, outputPeak_, samplesClipped_);
    if (sink_) {
      TakeMix(mixBuffer_.data(), outBuffer_.data(), 2 * n);
      sink_->Write(outBuffer_.data(), n);
    } else {
      std::fill_n(mixBuffer_.begin(), 2 * n, 0);
    }
    framesMixed_ += n;
  }
}

}  // namespace pc
