#include "host/video/video_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/dynlib/ffmpeg.h"
#include "host/screen/frame_render.h"

namespace host {

namespace {

// Threads each encoder takes, whatever the machine: the bytes an encoder writes may depend on
// how it splits its work.
constexpr int kEncoderThreads = 8;
// A key frame every ten seconds: a text screen changes little, and a player seeks that far.
constexpr int kKeyFrameSeconds = 10;

struct Plan {
  const char* muxer;
  const char* videoCodec;
  AVPixelFormat pixels;
  const char* audioCodec;
  int64_t audioBitRate;  // 0: lossless
};

Plan PlanFor(VideoFormat format) {
  switch (format) {
    case VideoFormat::kMp4:
      return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", 192000};
    case VideoFormat::kWebm:
      return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", 160000};
    case VideoFormat::kMkv:
      break;
  }
  return {"matroska", "ffv1", AV_PIX_FMT_0RGB32, "flac", 0};
}

}  // namespace

std::optional<VideoFormat> VideoFormatFor(std::string_view path) {
  const std::string ending = FileEnding(path);
  if (ending == ".mp4") return VideoFormat::kMp4;
  if (ending == ".webm") return VideoFormat::kWebm;
  if (ending == ".mkv") return VideoFormat::kMkv;
  return std::nullopt;
}

uint32_t VideoAudioRate(VideoFormat format) {
  return format == VideoFormat::kWebm ? 48000 : 44100;
}

// The file: FFmpeg's muxer with one video and one audio encoder.
class VideoFile::Encoder {
 public:
  Encoder(const FfmpegFunctions& ff, VideoFormat format, const VideoOptions& options, uint32_t rate)
      : ff_(ff),
        format_(format),
        plan_(PlanFor(format)),
        fps_(static_cast<int>(options.fps)),
        rate_(static_cast<int>(rate)),
        picture_(options.font, options.narrow,
                 ShapeFor(options.narrow, options.size, /*defaultRepeat=*/2)) {}

  ~Encoder() {
    if (out_ != nullptr) {
      if (out_->pb != nullptr) ff_.avio_closep(&out_->pb);
      ff_.avformat_free_context(out_);
    }
    ff_.avcodec_free_context(&video_);
    ff_.avcodec_free_context(&audio_);
    ff_.av_frame_free(&picture_frame_);
    ff_.av_frame_free(&sound_frame_);
    ff_.av_packet_free(&packet_);
    ff_.av_packet_free(&repeat_);
    ff_.sws_freeContext(scaler_);
    ff_.swr_free(&converter_);
  }

  // Empty when the encoders are open and the header is written, else why not.
  std::string Open(const std::string& path) {
    ff_.av_log_set_level(AV_LOG_ERROR);
    if (Failed(ff_.avformat_alloc_output_context2(&out_, nullptr, plan_.muxer, path.c_str()),
               "FFmpeg has no muxer for it"))
      return failure_;
    out_->flags |= AVFMT_FLAG_BITEXACT;
    if (!OpenVideo() || !OpenAudio()) return failure_;
    if (Failed(ff_.avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE), nullptr)) return failure_;
    AVDictionary* options = nullptr;
    if (format_ == VideoFormat::kMp4) {
      // The index before the samples, so that a player over the network starts at once; into
      // a pipe, which cannot be written again, an index with every key frame instead.
      const bool seekable = (out_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
      ff_.av_dict_set(&options, "movflags",
                      seekable ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int r = ff_.avformat_write_header(out_, &options);
    ff_.av_dict_free(&options);
    Failed(r, nullptr);
    return failure_;
  }

  bool failed() const { return !failure_.empty(); }

  void Sound(const int16_t* stereo, size_t frames) {
    if (failed()) return;
    pending_.insert(pending_.end(), stereo, stereo + 2 * frames);
    size_t used = 0;
    while (!failed() && pending_.size() - used >= 2 * static_cast<size_t>(soundFrameSize_)) {
      EncodeSound(pending_.data() + used, soundFrameSize_);
      used += 2 * static_cast<size_t>(soundFrameSize_);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used));
  }

  // Output frame `index` shows `frame`; `same` when it looks like the one before.
  void Picture(const pc::Frame& frame, uint64_t index, bool same) {
    if (failed()) return;
    if (same && repeatable_) {
      // An intra-only stream: the frame's packet is the last one again.
      if (Failed(ff_.av_packet_ref(packet_, repeat_), "cannot repeat a frame")) return;
      packet_->pts = packet_->dts = static_cast<int64_t>(index);
      WritePacket(video_, videoStream_);
      return;
    }
    if (!same) Draw(frame);
    if (failed()) return;
    picture_frame_->pts = static_cast<int64_t>(index);
    if (Failed(ff_.avcodec_send_frame(video_, picture_frame_), "the video encoder failed")) return;
    if (repeat_ != nullptr) ff_.av_packet_unref(repeat_);
    Drain(video_, videoStream_);
    // Only a packet that came out for this very frame can stand for the next ones.
    repeatable_ = repeat_ != nullptr && repeat_->size > 0 && repeat_->pts == picture_frame_->pts;
  }

  // Flushes both encoders and writes the file's end. Empty when all of it was written.
  std::string Finish() {
    if (!failed() && !pending_.empty()) {
      if ((audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) == 0)
        pending_.resize(2 * static_cast<size_t>(soundFrameSize_), 0);
      EncodeSound(pending_.data(), static_cast<int>(pending_.size() / 2));
      pending_.clear();
    }
    for (AVCodecContext* c : {video_, audio_}) {
      if (failed()) break;
      if (!Failed(ff_.avcodec_send_frame(c, nullptr), "an encoder failed at the end"))
        Drain(c, c == video_ ? videoStream_ : audioStream_);
    }
    if (!failed()) Failed(ff_.av_write_trailer(out_), nullptr);
    if (out_->pb != nullptr && ff_.avio_closep(&out_->pb) < 0 && !failed())
      failure_ = "cannot close the file";
    return failure_;
  }

 private:
  // False and nothing kept when `r` is fine; else the reason, with `what` before FFmpeg's.
  bool Failed(int r, const char* what) {
    if (r >= 0) return false;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff_.av_strerror(r, text, sizeof text);
    if (failure_.empty()) failure_ = what != nullptr ? std::string(what) + ": " + text : text;
    return true;
  }
  bool Missing(const void* p, std::string what) {
    if (p != nullptr) return false;
    if (failure_.empty()) failure_ = std::move(what);
    return true;
  }

  AVCodecContext* NewEncoder(const char* name, AVStream** stream) {
    const AVCodec* codec = ff_.avcodec_find_encoder_by_name(name);
    if (Missing(codec, std::string("FFmpeg's libavcodec has no ") + name + " encoder"))
      return nullptr;
    AVCodecContext* c = ff_.avcodec_alloc_context3(codec);
    if (Missing(c, "out of memory")) return nullptr;
    *stream = ff_.avformat_new_stream(out_, nullptr);
    if (Missing(*stream, "out of memory")) return c;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if ((out_->oformat->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return c;
  }

  bool Start(AVCodecContext* c, AVStream* stream, AVDictionary** options, const char* what) {
    const int r = ff_.avcodec_open2(c, c->codec, options);
    ff_.av_dict_free(options);
    if (Failed(r, what)) return false;
    stream->time_base = c->time_base;
    stream->sample_aspect_ratio = c->sample_aspect_ratio;
    if (c->codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = c->framerate;
    return !Failed(ff_.avcodec_parameters_from_context(stream->codecpar, c), what);
  }

  bool OpenVideo() {
    video_ = NewEncoder(plan_.videoCodec, &videoStream_);
    if (failed()) return false;
    const PictureShape& shape = picture_.shape();
    AVCodecContext* c = video_;
    c->width = shape.size.width;
    c->height = shape.size.height;
    c->sample_aspect_ratio = {shape.aspectNum, shape.aspectDen};
    c->pix_fmt = plan_.pixels;
    c->time_base = {1, fps_};
    c->framerate = {fps_, 1};
    c->thread_count = kEncoderThreads;
    c->gop_size = kKeyFrameSeconds * fps_;
    c->color_primaries = AVCOL_PRI_BT709;
    if (plan_.pixels == AV_PIX_FMT_YUV420P) {
      c->colorspace = AVCOL_SPC_BT709;
      c->color_range = AVCOL_RANGE_MPEG;
      c->color_trc = AVCOL_TRC_BT709;
    } else {
      c->colorspace = AVCOL_SPC_RGB;
      c->color_range = AVCOL_RANGE_JPEG;
      c->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    AVDictionary* options = nullptr;
    switch (format_) {
      case VideoFormat::kMp4:
        // The fastest of x264's presets: most frames of a text screen are the one before, and
        // the slower ones spend their time searching motion that is not there.
        ff_.av_dict_set(&options, "preset", "ultrafast", 0);
        ff_.av_dict_set(&options, "crf", "16", 0);
        break;
      case VideoFormat::kWebm:
        c->bit_rate = 0;  // constant quality
        ff_.av_dict_set(&options, "deadline", "realtime", 0);
        ff_.av_dict_set(&options, "cpu-used", "8", 0);
        ff_.av_dict_set(&options, "row-mt", "1", 0);
        ff_.av_dict_set(&options, "tile-columns", "2", 0);
        ff_.av_dict_set(&options, "crf", "24", 0);
        break;
      case VideoFormat::kMkv:
        // Every frame its own key frame, so an unchanged frame is the last packet again.
        c->gop_size = 1;
        c->level = 3;
        c->slices = 16;
        c->thread_type = FF_THREAD_SLICE;
        ff_.av_dict_set(&options, "slicecrc", "1", 0);
        break;
    }
    if (!Start(c, videoStream_, &options, "cannot start the video encoder")) return false;
    picture_frame_ = ff_.av_frame_alloc();
    packet_ = ff_.av_packet_alloc();
    if (Missing(picture_frame_, "out of memory") || Missing(packet_, "out of memory")) return false;
    picture_frame_->format = c->pix_fmt;
    picture_frame_->width = c->width;
    picture_frame_->height = c->height;
    picture_frame_->sample_aspect_ratio = c->sample_aspect_ratio;
    if (Failed(ff_.av_frame_get_buffer(picture_frame_, 0), "out of memory")) return false;
    Blank();
    if (format_ == VideoFormat::kMkv) {
      repeat_ = ff_.av_packet_alloc();
      if (Missing(repeat_, "out of memory")) return false;
    }
    const int flags = (shape.averaged ? SWS_AREA : SWS_POINT) | SWS_ACCURATE_RND | SWS_BITEXACT;
    scaler_ = ff_.sws_getContext(picture_.width(), picture_.height(), AV_PIX_FMT_0RGB32,
                                 shape.screen.width, shape.screen.height, c->pix_fmt, flags,
                                 nullptr, nullptr, nullptr);
    if (Missing(scaler_, "FFmpeg's libswscale cannot convert the picture")) return false;
    if (c->pix_fmt == AV_PIX_FMT_YUV420P) {
      const int* bt709 = ff_.sws_getCoefficients(SWS_CS_ITU709);
      ff_.sws_setColorspaceDetails(scaler_, bt709, /*srcRange=*/1, bt709, /*dstRange=*/0, 0,
                                   1 << 16, 1 << 16);
    }
    return true;
  }

  bool OpenAudio() {
    audio_ = NewEncoder(plan_.audioCodec, &audioStream_);
    if (failed()) return false;
    AVCodecContext* c = audio_;
    c->sample_fmt = c->codec->sample_fmts != nullptr ? c->codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = rate_;
    ff_.av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = plan_.audioBitRate;
    c->time_base = {1, rate_};
    c->thread_count = 1;
    AVDictionary* options = nullptr;
    // AAC's fast search: its default, two loops over every band, takes as long as all the
    // rest of a render.
    if (format_ == VideoFormat::kMp4) ff_.av_dict_set(&options, "aac_coder", "fast", 0);
    if (!Start(c, audioStream_, &options, "cannot start the sound encoder")) return false;
    soundFrameSize_ = c->frame_size > 0 ? c->frame_size : 4096;
    sound_frame_ = ff_.av_frame_alloc();
    if (Missing(sound_frame_, "out of memory")) return false;
    sound_frame_->format = c->sample_fmt;
    sound_frame_->sample_rate = rate_;
    sound_frame_->nb_samples = soundFrameSize_;
    ff_.av_channel_layout_default(&sound_frame_->ch_layout, 2);
    if (Failed(ff_.av_frame_get_buffer(sound_frame_, 0), "out of memory")) return false;
    AVChannelLayout stereo{};
    ff_.av_channel_layout_default(&stereo, 2);
    if (Failed(ff_.swr_alloc_set_opts2(&converter_, &stereo, c->sample_fmt, rate_, &stereo,
                                       AV_SAMPLE_FMT_S16, rate_, 0, nullptr),
               "FFmpeg's libswresample cannot convert the sound") ||
        Failed(ff_.swr_init(converter_), "FFmpeg's libswresample cannot convert the sound"))
      return false;
    return true;
  }

  // Black where the screen does not go.
  void Blank() {
    AVFrame* f = picture_frame_;
    if (f->format == AV_PIX_FMT_YUV420P) {
      for (int plane = 0; plane < 3; ++plane) {
        const int lines = plane == 0 ? f->height : (f->height + 1) / 2;
        std::memset(f->data[plane], plane == 0 ? 16 : 128,
                    static_cast<size_t>(f->linesize[plane]) * lines);
      }
    } else {
      std::memset(f->data[0], 0, static_cast<size_t>(f->linesize[0]) * f->height);
    }
  }

  void Draw(const pc::Frame& frame) {
    if (Failed(ff_.av_frame_make_writable(picture_frame_), "out of memory")) return;
    const std::vector<uint32_t>& pixels = picture_.Draw(frame);
    const PictureShape& shape = picture_.shape();
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    const int sourceStride[4] = {picture_.width() * 4};
    AVFrame* f = picture_frame_;
    uint8_t* target[4] = {};
    if (f->format == AV_PIX_FMT_YUV420P) {
      target[0] = f->data[0] + shape.y * f->linesize[0] + shape.x;
      for (int plane = 1; plane < 3; ++plane)
        target[plane] = f->data[plane] + shape.y / 2 * f->linesize[plane] + shape.x / 2;
    } else {
      target[0] = f->data[0] + shape.y * f->linesize[0] + 4 * shape.x;
    }
    ff_.sws_scale(scaler_, source, sourceStride, 0, picture_.height(), target, f->linesize);
  }

  void EncodeSound(const int16_t* stereo, int frames) {
    if (Failed(ff_.av_frame_make_writable(sound_frame_), "out of memory")) return;
    const auto* in = reinterpret_cast<const uint8_t*>(stereo);
    if (Failed(ff_.swr_convert(converter_, sound_frame_->data, frames, &in, frames),
               "cannot convert the sound"))
      return;
    sound_frame_->nb_samples = frames;
    sound_frame_->pts = soundFrames_;
    soundFrames_ += frames;
    if (Failed(ff_.avcodec_send_frame(audio_, sound_frame_), "the sound encoder failed")) return;
    Drain(audio_, audioStream_);
  }

  void Drain(AVCodecContext* c, AVStream* stream) {
    for (;;) {
      const int r = ff_.avcodec_receive_packet(c, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (Failed(r, "an encoder failed")) return;
      if (c == video_ && repeat_ != nullptr) {
        ff_.av_packet_unref(repeat_);
        if (Failed(ff_.av_packet_ref(repeat_, packet_), "out of memory")) return;
      }
      WritePacket(c, stream);
      if (failed()) return;
    }
  }

  void WritePacket(AVCodecContext* c, AVStream* stream) {
    // Every frame lasts one frame, the last one too.
    if (c == video_ && packet_->duration == 0) packet_->duration = 1;
    ff_.av_packet_rescale_ts(packet_, c->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    Failed(ff_.av_interleaved_write_frame(out_, packet_), nullptr);
  }

  const FfmpegFunctions& ff_;
  VideoFormat format_;
  Plan plan_;
  int fps_, rate_;
  host::Picture picture_;
  AVFormatContext* out_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* picture_frame_ = nullptr;
  AVFrame* sound_frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* repeat_ = nullptr;  // an intra-only stream's last packet
  bool repeatable_ = false;     // it is the picture of the last frame sent
  SwsContext* scaler_ = nullptr;
  SwrContext* converter_ = nullptr;
  int soundFrameSize_ = 0;
  int64_t soundFrames_ = 0;
  std::vector<int16_t> pending_;  // sound short of a whole encoder frame
  std::string failure_;
};

std::unique_ptr<VideoFile> VideoFile::Create(const std::string& path, const VideoOptions& options,
                                             uint32_t audioRate, std::string* error) {
  const std::optional<VideoFormat> format = VideoFormatFor(path);
  if (!format) {
    *error = "cannot tell the video's format from its name " + path + " (use .mp4, .mkv or .webm)";
    return nullptr;
  }
  const FfmpegFunctions* ff = Ffmpeg(error);
  if (ff == nullptr) {
    *error = "a video needs FFmpeg's libraries: " + *error;
    return nullptr;
  }
  auto encoder = std::make_unique<Encoder>(*ff, *format, options, audioRate);
  const std::string why = encoder->Open(path);
  if (!why.empty()) {
    *error = "cannot write " + path + ": " + why;
    return nullptr;
  }
  std::unique_ptr<VideoFile> v(new VideoFile());
  v->encoder_ = std::move(encoder);
  v->fps_ = options.fps;
  v->path_ = path;
  return v;
}

VideoFile::~VideoFile() = default;

void VideoFile::Write(const int16_t* stereo, size_t frames) {
  encoder_->Sound(stereo, frames);
}

pc::Time VideoFile::Instant(uint64_t outputFrame) const {
  return pc::EventTime(outputFrame, 1, fps_);
}

void VideoFile::EmitUntil(pc::Time until) {
  for (; Instant(framesOut_) < until; ++framesOut_) {
    const bool same = framesOut_ > 0 && lastLook_ && SameLook(*lastLook_, *shown_);
    encoder_->Picture(*shown_, framesOut_, same);
    if (!same) lastLook_ = shown_;
    if (progress_ && (framesOut_ + 1) % fps_ == 0)
      progress_(framesOut_ + 1, static_cast<double>(framesOut_ + 1) / fps_);
  }
}

void VideoFile::Show(const pc::Frame& frame) {
  // The frame before this one was shown up to this one's retrace.
  if (shown_) EmitUntil(pc::Vga::RetraceStart(frame.number));
  shown_ = frame;
}

bool VideoFile::Close(std::string* error) {
  if (encoder_ == nullptr) return true;
  if (shown_ && heldTo_) EmitUntil(*heldTo_);
  const std::string why = encoder_->Finish();
  encoder_.reset();
  if (!why.empty()) {
    *error = "writing " + path_ + " failed: " + why;
    return false;
  }
  return true;
}

void VideoFile::Attach(pc::Machine& machine) {
  Show(machine.vga.CurrentFrame());
  machine.vga.SetFrameObserver([this](const pc::Frame& f) { Show(f); });
}

void VideoFile::Hold(pc::Machine& machine) {
  // The first output frame's instant at least kVideoHold after the session's end.
  const pc::Time hold = machine.Now() + kVideoHold;
  uint64_t n = pc::PeriodsElapsed(hold, 1, fps_);
  if (Instant(n) < hold) ++n;
  machine.RunUntil(Instant(n));
  heldTo_ = Instant(n);
}

bool VideoFile::failed() const {
  return encoder_ != nullptr && encoder_->failed();
}

}  // namespace host
