// Rendering to a file through libsndfile: 16-bit stereo WAV or FLAC.
#include <sndfile.h>

#include <cctype>
#include <string>

#include "host/sound/audio.h"

namespace host {

namespace {
bool EndsWith(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i])
      return false;
  return true;
}
}  // namespace

std::string_view AudioFormatFor(std::string_view path) {
  if (EndsWith(path, ".flac")) return "flac";
  if (EndsWith(path, ".wav")) return "wav";
  return {};
}

std::unique_ptr<AudioFile> AudioFile::Create(const std::string& path, uint32_t rate,
                                             std::string* error) {
  const std::string_view format = AudioFormatFor(path);
  if (format.empty()) {
    *error = "cannot tell the sound file's format from its name " + path + " (use .wav or .flac)";
    return nullptr;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = (format == "flac" ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  std::unique_ptr<AudioFile> a(new AudioFile());
  a->file_ = f;
  a->rate_ = rate;
  a->path_ = path;
  return a;
}

AudioFile::~AudioFile() {
  std::string ignored;
  Close(&ignored);
}

void AudioFile::Write(const int16_t* stereo, size_t frames) {
  if (file_ == nullptr) return;
  const auto n = static_cast<sf_count_t>(frames);
  if (sf_writef_short(static_cast<SNDFILE*>(file_), stereo, n) != n) failed_ = true;
  frames_ += frames;
  if (progress_ && frames_ >= nextProgress_) {
    progress_(static_cast<double>(frames_) / rate_);
    nextProgress_ = frames_ + rate_;
  }
}

bool AudioFile::Close(std::string* error) {
  if (file_ == nullptr) return !failed_;
  const int rc = sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
  if (rc != 0 || failed_) {
    *error = "writing " + path_ + " failed";
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace host
