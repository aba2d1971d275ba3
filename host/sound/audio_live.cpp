// The live drivers: the SDL audio callback or a wall-clock pacer advances emulated time in
// chunks; the foreground sees the time of the last chunk plus the wall time since.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/dynlib/alsa.h"
#include "host/dynlib/sdl.h"
#include "host/sound/audio.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

pc::Time FrameTime(uint64_t frame, uint32_t rate) {
  // The first time at which `frame` frames have been mixed.
  return static_cast<pc::Time>((static_cast<pc::Uint128>(frame) * pc::kNanosPerSecond + rate - 1) /
                               rate);
}

// The wall clock between chunks: the time of the last chunk plus the wall time since.
class ChunkClock : public pc::TimeSource {
 public:
  pc::Time Now(const pc::Machine&) const override {
    std::lock_guard g(lock_);
    return NowLocked();
  }
  void SleepUntil(pc::Machine&, pc::Time t) override {
    std::unique_lock g(lock_);
    for (;;) {
      const pc::Time now = NowLocked();
      if (now >= t || stopped_) return;
      // A chunk that ends early moves the estimate: look again then.
      chunkDone_.wait_for(g, std::chrono::nanoseconds(t - now));
    }
  }
  // A machine's time from t on, for a start after a stop (with this machine or another).
  void Restart(pc::Time t) {
    {
      std::lock_guard g(lock_);
      stopped_ = false;
      reported_ = t;
    }
    ChunkDone(t);
  }
  // The machine has been run to t.
  void ChunkDone(pc::Time t) {
    {
      std::lock_guard g(lock_);
      chunkTime_ = t;
      chunkWall_ = Clock::now();
    }
    chunkDone_.notify_all();
  }
  void SetMaxAhead(pc::Time t) { maxAhead_ = t; }
  void Release() {
    {
      std::lock_guard g(lock_);
      stopped_ = true;
    }
    chunkDone_.notify_all();
  }

 private:
  pc::Time NowLocked() const {
    const auto wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - chunkWall_);
    const pc::Time ahead =
        std::min<pc::Time>(static_cast<pc::Time>(std::max<int64_t>(wall.count(), 0)), maxAhead_);
    reported_ = std::max(reported_, chunkTime_ + ahead);
    return reported_;
  }

  mutable std::mutex lock_;
  std::condition_variable chunkDone_;
  pc::Time chunkTime_ = 0;
  Clock::time_point chunkWall_ = Clock::now();
  mutable pc::Time reported_ = 0;
  pc::Time maxAhead_ = 100 * pc::kNanosPerMilli;
  bool stopped_ = false;
};

class Pacer : public LiveAudio {
 public:
  explicit Pacer(uint32_t rate) : rate_(rate) {}
  ~Pacer() override { Stop(); }
  uint32_t rate() const override { return rate_; }
  bool sound() const override { return false; }
  void Start(pc::Machine& machine) override {
    machine_ = &machine;
    quit_ = false;
    clock_.Restart(machine.timeline.now);
    machine.SetTimeSource(&clock_);
    const pc::Time origin = machine.timeline.now;
    const auto wallOrigin = Clock::now();
    thread_ = std::thread([this, origin, wallOrigin] {
      while (!quit_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wallOrigin);
        const pc::Time t = origin + static_cast<pc::Time>(wall.count());
        machine_->RunUntil(t);
        clock_.ChunkDone(t);
      }
    });
  }
  void Stop() override {
    if (!machine_) return;
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    clock_.Release();
    machine_->SetTimeSource(nullptr);
    machine_ = nullptr;
  }

 private:
  uint32_t rate_;
  pc::Machine* machine_ = nullptr;
  ChunkClock clock_;
  std::thread thread_;
  std::atomic<bool> quit_ = false;
};

class SdlAudio : public LiveAudio, public pc::AudioSink {
 public:
  explicit SdlAudio(const SdlFunctions& sdl) : sdl_(sdl) {}
  ~SdlAudio() override {
    Stop();
    if (device_) sdl_.CloseAudioDevice(device_);
    if (started_) sdl_.QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool Open(std::string* error) {
    QuietAlsa();
    if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *error = sdl_.GetError();
      return false;
    }
    started_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 480;  // 10 ms at 48000 Hz; with the device's second buffer about 20 ms
    want.callback = &SdlAudio::Callback;
    want.userdata = this;
    device_ = sdl_.OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ != 0 && have.freq != 44100 && have.freq != 48000) {
      sdl_.CloseAudioDevice(device_);  // SDL converts from 48000 for us
      device_ = sdl_.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (device_ == 0) {
      *error = sdl_.GetError();
      return false;
    }
    rate_ = static_cast<uint32_t>(have.freq);
    clock_.SetMaxAhead(
        std::max<pc::Time>(100 * pc::kNanosPerMilli, 4 * pc::EventTime(have.samples, 1, rate_)));
    return true;
  }
  uint32_t rate() const override { return rate_; }
  bool sound() const override { return true; }
  void Start(pc::Machine& machine) override {
    machine_ = &machine;
    clock_.Restart(machine.timeline.now);
    machine.SetTimeSource(&clock_);
    machine.SetAudioSink(this);
    sdl_.PauseAudioDevice(device_, 0);
  }
  void Stop() override {
    if (!machine_) return;
    sdl_.PauseAudioDevice(device_, 1);
    sdl_.LockAudioDevice(device_);  // the callback is not running after this
    sdl_.UnlockAudioDevice(device_);
    clock_.Release();
    machine_->SetAudioSink(nullptr);
    machine_->SetTimeSource(nullptr);
    machine_ = nullptr;
  }
  void Write(const int16_t* stereo, size_t frames) override {
    const size_t n = std::min(frames, want_ - filled_);
    std::memcpy(out_ + 2 * filled_, stereo, n * 4);
    filled_ += n;
  }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    static_cast<SdlAudio*>(self)->Fill(reinterpret_cast<int16_t*>(stream),
                                       static_cast<size_t>(len) / 4);
  }
  void Fill(int16_t* out, size_t frames) {
    out_ = out;
    want_ = frames;
    filled_ = 0;
    if (machine_ != nullptr) {
      const pc::Time t = FrameTime(machine_->framesMixed() + frames, rate_);
      machine_->RunUntil(t);
      clock_.ChunkDone(t);
    }
    if (filled_ < frames) std::memset(out + 2 * filled_, 0, (frames - filled_) * 4);
  }

  const SdlFunctions& sdl_;
  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
  uint32_t rate_ = 48000;
  pc::Machine* machine_ = nullptr;
  ChunkClock clock_;
  int16_t* out_ = nullptr;
  size_t want_ = 0, filled_ = 0;
};

}  // namespace

std::unique_ptr<LiveAudio> OpenPacer(uint32_t rate) {
  return std::make_unique<Pacer>(rate);
}

std::unique_ptr<LiveAudio> OpenLiveAudio(AudioChoice choice, const Warn& warn) {
  if (choice == AudioChoice::kSdl) {
    std::string error;
    if (const SdlFunctions* sdl = Sdl(&error)) {
      auto audio = std::make_unique<SdlAudio>(*sdl);
      if (audio->Open(&error)) return audio;
      warn("no sound device (" + error + "): playing silently, in time");
    } else {
      warn("live sound needs " + error + "; playing silently, in time");
    }
  }
  return OpenPacer(44100);
}

}  // namespace host
