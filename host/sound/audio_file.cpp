// Rendering to a file: 16-bit stereo WAV written here, FLAC through libsndfile.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dynlib/sndfile.h"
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

constexpr uint32_t kFrameBytes = 4;  // two channels of 16 bits
static_assert(kMaxWavFrames * kFrameBytes + kWavHeaderBytes - 8 <= 0xFFFFFFFF);

void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::string_view AudioFormatFor(std::string_view path) {
  if (EndsWith(path, ".flac")) return "flac";
  if (EndsWith(path, ".wav")) return "wav";
  return {};
}

std::array<uint8_t, kWavHeaderBytes> WavHeader(uint32_t rate, uint64_t frames) {
  const auto data = static_cast<uint32_t>(std::min(frames, kMaxWavFrames) * kFrameBytes);
  std::array<uint8_t, kWavHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  PutLe(&h[4], data + kWavHeaderBytes - 8, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutLe(&h[16], 16, 4);  // the format chunk's size
  PutLe(&h[20], 1, 2);   // integer PCM
  PutLe(&h[22], 2, 2);   // channels
  PutLe(&h[24], rate, 4);
  PutLe(&h[28], rate * kFrameBytes, 4);  // bytes a second
  PutLe(&h[32], kFrameBytes, 2);
  PutLe(&h[34], 16, 2);  // bits a sample
  std::memcpy(&h[36], "data", 4);
  PutLe(&h[40], data, 4);
  return h;
}

// Where the frames go: a WAV file of our own writing or libsndfile's FLAC.
class AudioFile::Encoder {
 public:
  virtual ~Encoder() = default;
  // Writes what fits of the frames and returns how many went in: fewer once the file is full
  // or a write failed (whose reason is kept for Close).
  virtual size_t Write(const int16_t* stereo, size_t frames) = 0;
  virtual bool failed() const = 0;
  // Empty when the whole file is written, else why not.
  virtual std::string Close() = 0;
};

namespace {

class WavEncoder : public AudioFile::Encoder {
 public:
  WavEncoder(std::FILE* file, uint32_t rate, uint64_t maxFrames)
      : file_(file), rate_(rate), maxFrames_(maxFrames) {}
  ~WavEncoder() override { Close(); }
  // The header with no samples yet, so the file is a WAV file from the start. A pipe cannot
  // be written again: its header says "as long as a WAV file can be", as streams do.
  bool Begin() {
    seekable_ = std::fseek(file_, 0, SEEK_CUR) == 0;
    return Put(WavHeader(rate_, seekable_ ? 0 : kMaxWavFrames).data(), kWavHeaderBytes);
  }
  size_t Write(const int16_t* stereo, size_t frames) override {
    if (!failure_.empty()) return 0;
    // At the size limit the file keeps the frames that fit.
    frames = static_cast<size_t>(std::min<uint64_t>(frames, maxFrames_ - frames_));
    if constexpr (std::endian::native == std::endian::little) {
      if (!Put(stereo, frames * kFrameBytes)) return 0;
    } else {
      for (size_t i = 0; i < 2 * frames; ++i) {
        const auto s = static_cast<uint16_t>(stereo[i]);
        const uint8_t bytes[2] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)};
        if (!Put(bytes, 2)) return 0;
      }
    }
    frames_ += frames;
    return frames;
  }
  bool failed() const override { return !failure_.empty(); }
  std::string Close() override {
    if (file_ == nullptr) return failure_;
    // The sizes are known only now: the header is written again over the first.
    if (failure_.empty() && seekable_) {
      if (std::fseek(file_, 0, SEEK_SET) == 0)
        Put(WavHeader(rate_, frames_).data(), kWavHeaderBytes);
      else
        failure_ = std::strerror(errno);
    }
    if (std::fclose(file_) != 0 && failure_.empty()) failure_ = std::strerror(errno);
    file_ = nullptr;
    return failure_;
  }

 private:
  bool Put(const void* bytes, size_t n) {
    if (!failure_.empty()) return false;
    if (std::fwrite(bytes, 1, n, file_) != n) {
      failure_ = std::strerror(errno);
      return false;
    }
    return true;
  }

  std::FILE* file_;
  uint32_t rate_;
  uint64_t maxFrames_;
  uint64_t frames_ = 0;
  bool seekable_ = true;
  std::string failure_;
};

class FlacEncoder : public AudioFile::Encoder {
 public:
  FlacEncoder(const SndfileFunctions& sndfile, SNDFILE* file) : sndfile_(sndfile), file_(file) {}
  ~FlacEncoder() override { Close(); }
  size_t Write(const int16_t* stereo, size_t frames) override {
    if (failed_) return 0;
    const auto n = static_cast<sf_count_t>(frames);
    const sf_count_t written = sndfile_.writef_short(file_, stereo, n);
    if (written != n) failed_ = true;
    return written > 0 ? static_cast<size_t>(written) : 0;
  }
  bool failed() const override { return failed_; }
  std::string Close() override {
    if (file_ != nullptr && sndfile_.close(file_) != 0) failed_ = true;
    file_ = nullptr;
    return failed_ ? "libsndfile could not write it all" : "";
  }

 private:
  const SndfileFunctions& sndfile_;
  SNDFILE* file_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<AudioFile> AudioFile::Create(const std::string& path, uint32_t rate,
                                             std::string* error, uint64_t wavFrames) {
  const std::string_view format = AudioFormatFor(path);
  if (format.empty()) {
    *error = "cannot tell the sound file's format from its name " + path + " (use .wav or .flac)";
    return nullptr;
  }
  std::unique_ptr<Encoder> encoder;
  if (format == "wav") {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    auto wav = std::make_unique<WavEncoder>(f, rate, std::min(wavFrames, kMaxWavFrames));
    if (!wav->Begin()) {
      *error = "cannot write " + path + ": " + wav->Close();
      return nullptr;
    }
    encoder = std::move(wav);
  } else {
    const SndfileFunctions* sndfile = Sndfile(error);
    if (sndfile == nullptr) {
      *error = "FLAC files need " + *error;
      return nullptr;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sndfile->open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
      *error = "cannot write " + path + ": " + sndfile->strerror(nullptr);
      return nullptr;
    }
    encoder = std::make_unique<FlacEncoder>(*sndfile, f);
  }
  std::unique_ptr<AudioFile> a(new AudioFile());
  a->encoder_ = std::move(encoder);
  a->rate_ = rate;
  a->path_ = path;
  return a;
}

AudioFile::~AudioFile() {
  std::string ignored;
  Close(&ignored);
}

void AudioFile::Write(const int16_t* stereo, size_t frames) {
  if (encoder_ == nullptr || state_ != State::kWriting) return;
  const size_t taken = encoder_->Write(stereo, frames);
  frames_ += taken;
  if (encoder_->failed()) {
    state_ = State::kFailed;
  } else if (taken < frames) {
    state_ = State::kFull;
  }
  if (progress_ && frames_ >= nextProgress_) {
    progress_(static_cast<double>(frames_) / rate_);
    nextProgress_ = frames_ + rate_;
  }
}

bool AudioFile::Close(std::string* error) {
  if (encoder_ == nullptr) return state_ != State::kFailed;
  const std::string why = encoder_->Close();
  encoder_.reset();
  if (!why.empty() || state_ == State::kFailed) {
    *error = "writing " + path_ + " failed" + (why.empty() ? "" : ": " + why);
    state_ = State::kFailed;
    return false;
  }
  return true;
}

}  // namespace host
