#pragma once
// One render into a file, as both programs run it, whatever the file holds: its writes are
// watched, the signals that end a run are caught, and the file is left right whichever way the
// render ends.
//   - A write that failed ends the run at once, exit code 1; the file goes only when this run
//     made it and it is a regular file (never a device, a pipe or a file that was there before).
//   - A file its format cannot make longer (a WAV file at 4 GB) ends the run with what it holds.
//   - SIGINT, SIGTERM or SIGHUP end the run: the file is closed as at a normal end, one line
//     says how long it is, and the signal is raised again, so the exit status is the signal's.
//   - A pipe whose reader has gone is a failed write, not a silent death by SIGPIPE (nor is a
//     file-size limit a death by SIGXFSZ).
#include <csignal>
#include <functional>
#include <string>
#include <string_view>

#include "host/sound/audio.h"
#include "pc/machine/machine.h"

namespace host {

// Thrown out of the machine's run when the render must end before its time.
struct RenderStopped {};

class RenderRun {
 public:
  // How the output stands after a write.
  enum class Output { kWriting, kFull, kFailed };

  // Before the output is opened. `program` speaks in the messages.
  RenderRun(std::string program, std::string path);
  ~RenderRun();  // the signals' dispositions as they were
  RenderRun(const RenderRun&) = delete;
  RenderRun& operator=(const RenderRun&) = delete;

  // The sink to give the machine: passes the sound on to `sink` and asks `state` after each
  // write. The first write after a signal, or that leaves the output full or failed, ends the
  // run (throws RenderStopped); whatever comes after that is dropped.
  pc::AudioSink& Through(pc::AudioSink& sink, std::function<Output()> state);
  // The same into a sound file.
  pc::AudioSink& Through(AudioFile& file);

  // A line of progress, over the one before, when standard error is a terminal.
  void Progress(std::string_view text);

  // The file was not used after all (the module did not load): it goes if this run made it.
  void Discard();

  // After the run and the output's close (`closeError` empty when it closed well, else the
  // message): says what became of the file and returns the exit code, 0 or 1. After a signal
  // it raises the signal again instead. `seconds` is the sound the file holds; `fullReason`
  // says why a full file is full.
  int Finish(const std::string& closeError, double seconds, std::string_view fullReason);

  // The run was ended early: by a signal, a full file or a failed write.
  bool stopped() const { return stopped_; }
  int signal() const;

 private:
  class Sink : public pc::AudioSink {
   public:
    explicit Sink(RenderRun& run) : run_(run) {}
    void Write(const int16_t* stereo, size_t frames) override;
    pc::AudioSink* to = nullptr;
    std::function<Output()> state;

   private:
    RenderRun& run_;
  };
  // Removes the file if this run made it; the words to add to the message.
  std::string Remove();

  std::string program_;
  std::string path_;
  bool existed_ = false;  // something was there before this run
  bool stopped_ = false;
  bool full_ = false;
  bool progressShown_ = false;
  Sink sink_{*this};
  struct sigaction saved_[5] = {};
};

}  // namespace host
