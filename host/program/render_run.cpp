#include "host/program/render_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "host/program/say.h"

namespace host {

namespace {

// The signal that came during the render. A handler cannot be handed a place of the
// program's, so it lives here; it may run on any thread, so it is a lock-free atomic.
std::atomic<int> gSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int sig) {
  gSignal = sig;
}

// Caught, in this order; then ignored, so that a failing write says why.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

std::string SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(sig);
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

}  // namespace

RenderRun::RenderRun(std::string program, std::string path)
    : program_(std::move(program)), path_(std::move(path)) {
  struct stat st {};
  existed_ = ::lstat(path_.c_str(), &st) == 0;
  gSignal = 0;
  size_t i = 0;
  for (const int sig : kEnding) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, nullptr, &saved_[i]);
    // A signal the program was started to ignore (nohup) stays ignored.
    if (saved_[i].sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
    ++i;
  }
  for (const int sig : kIgnored) {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &saved_[i++]);
  }
}

RenderRun::~RenderRun() {
  size_t i = 0;
  for (const int sig : kEnding) sigaction(sig, &saved_[i++], nullptr);
  for (const int sig : kIgnored) sigaction(sig, &saved_[i++], nullptr);
}

pc::AudioSink& RenderRun::Through(pc::AudioSink& sink, std::function<Output()> state) {
  sink_.to = &sink;
  sink_.state = std::move(state);
  return sink_;
}

pc::AudioSink& RenderRun::Through(AudioFile& file) {
  return Through(file, [&file] {
    switch (file.state()) {
      case AudioFile::State::kFull:
        return Output::kFull;
      case AudioFile::State::kFailed:
        return Output::kFailed;
      case AudioFile::State::kWriting:
        break;
    }
    return Output::kWriting;
  });
}

void RenderRun::Sink::Write(const int16_t* stereo, size_t frames) {
  if (run_.stopped_) return;
  if (gSignal != 0) {
    run_.stopped_ = true;
    throw RenderStopped{};
  }
  to->Write(stereo, frames);
  const Output now = state();
  if (now == Output::kWriting) return;
  run_.full_ = now == Output::kFull;
  run_.stopped_ = true;
  throw RenderStopped{};
}

void RenderRun::Progress(std::string_view text) {
  if (isatty(STDERR_FILENO) != 1) return;
  SayProgress(text);
  progressShown_ = true;
}

int RenderRun::signal() const {
  return gSignal;
}

std::string RenderRun::Remove() {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (existed_) return "; " + path_ + " was there before the render and is left as it is";
  if (::unlink(path_.c_str()) != 0) return "";
  return "; " + path_ + " is removed";
}

void RenderRun::Discard() {
  Remove();
}

int RenderRun::Finish(const std::string& closeError, double seconds, std::string_view fullReason) {
  if (progressShown_) EndProgress();
  progressShown_ = false;
  const int sig = gSignal;
  if (!closeError.empty()) {
    SayLine(program_ + ": " + closeError + Remove());
    if (sig == 0) return 1;
  } else if (sig != 0) {
    SayLine(program_ + ": stopped by " + SignalName(sig) + "; " + path_ + " holds " +
            Seconds(seconds) + " s of sound");
  } else if (full_) {
    SayLine(program_ + ": " + path_ + " is full at " + Seconds(seconds) +
            " s: " + std::string(fullReason) + "; the render ends there");
    return 0;
  } else {
    return 0;
  }
  // The signal's own ending, as if it had come with nothing caught.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  std::raise(sig);
  return 128 + sig;
}

}  // namespace host
