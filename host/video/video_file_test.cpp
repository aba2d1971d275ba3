// Videos of a session read back with the same libraries: what the file says of itself, every
// frame against the frame renderer's picture of the screen at that frame's instant, the sound
// against what the machine played, the two in step, and the same bytes from the same run.
#include "host/video/video_file.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "driver/main_line.h"
#include "host/dynlib/ffmpeg.h"
#include "host/program/dos_prompt.h"
#include "host/screen/frame_render.h"
#include "host/sound/gain.h"
#include "host/video/still_picture.h"
#include "tests/support/audio_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/key_presses.h"
#include "tests/support/shell.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"

namespace host {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The disk: the demo's tune, and a text of 30 rows (a short intro) with a blinking word.
std::string Config() {
  std::string b(1024, '\0');
  const std::string fields[] = {"SONG.XM", "Somebody", "Somewhere", "INFO.ANS"};
  for (size_t f = 0; f < 4; ++f) {
    b[f * 256] = static_cast<char>(fields[f].size());
    b.replace(f * 256 + 1, fields[f].size(), fields[f]);
  }
  return b;
}

std::string Info() {
  std::string text = "\x1b[1;33mA disk \x1b[5;31mblinking\x1b[0m here\r\n";
  for (int row = 2; row <= 30; ++row)
    text += "\x1b[3" + std::to_string(row % 7 + 1) + "mrow " + std::to_string(row) + "\r\n";
  return text;
}

// Down at adapter frame 230, after the fade and the intro; the first frame showing the text
// three lines further is the next one.
constexpr uint64_t kDownFrame = 230;
constexpr uint64_t kScrolledFrame = 231;

class Tee : public pc::AudioSink {
 public:
  Tee(pc::AudioSink& a, pc::AudioSink& b) : a_(a), b_(b) {}
  void Write(const int16_t* stereo, size_t frames) override {
    a_.Write(stereo, frames);
    b_.Write(stereo, frames);
  }

 private:
  pc::AudioSink &a_, &b_;
};

// One run of the disk into a video, keeping what the machine showed and played.
struct Session {
  test::TempDisk disk;
  std::vector<pc::Frame> frames;  // the adapter's, by number
  test::AudioCapture sound;
  uint64_t outputFrames = 0;

  Session() {
    disk.Write("CONFIG.KTZ", Config());
    disk.Write("SONG.XM", ReadFile(test::SourceDir() / "demo" / "DEMO.XM"));
    disk.Write("INFO.ANS", Info());
  }

  void Render(const std::string& path, const VideoOptions& options) {
    frames.clear();
    sound.samples.clear();
    pc::MachineConfig config;
    config.diskRoot = disk.root().string();
    config.audioRate = VideoAudioRate(*VideoFormatFor(path));
    pc::Machine machine(config);
    machine.keyboard.SetScript(test::KeyPresses()
                                   .Frames(kDownFrame)
                                   .Press(pc::keys::kDown)
                                   .Frames(40)
                                   .Press(pc::keys::kEscape));
    ShowDosPrompt(machine, "DISK", "musicdisk");
    std::string error;
    auto file = VideoFile::Create(path, options, config.audioRate, &error);
    ASSERT_NE(file, nullptr) << error;
    file->Attach(machine);
    frames.push_back(machine.vga.CurrentFrame());
    machine.vga.SetFrameObserver([&](const pc::Frame& f) {
      ASSERT_EQ(f.number, frames.size());
      frames.push_back(f);
      file->Show(f);
    });
    Tee tee(*file, sound);
    machine.SetAudioSink(&tee);
    driver::Program program(machine.facade());
    program.RunMainLine([](std::string_view) {});
    machine.runtime.RunExitProcs();
    file->Hold(machine);
    ASSERT_TRUE(file->Close(&error)) << error;
    outputFrames = file->framesWritten();
  }

  // The adapter's frame an output frame shows.
  const pc::Frame& ShownBy(uint64_t outputFrame, uint32_t fps) const {
    return frames.at(pc::Vga::FrameShownAt(pc::EventTime(outputFrame, 1, fps)));
  }
};

// What a reader finds in the file: its streams' description, each picture as 0x00RRGGBB and
// the sound as 16-bit stereo.
struct Decoded {
  int width = 0, height = 0;
  AVRational aspect{0, 1}, rate{0, 1};
  int64_t frames = 0;
  // Times in seconds as the file gives them (a muxer may move both streams alike).
  double firstFrame = -1, lastFrame = 0;
  uint32_t sampleRate = 0;
  double soundStart = 0;  // the first sample's time
  std::vector<int16_t> sound;
};

using PictureCheck = std::function<void(int64_t index, const std::vector<uint32_t>& pixels)>;

Decoded Decode(const std::string& path, const PictureCheck& check) {
  Decoded d;
  AVFormatContext* in = nullptr;
  EXPECT_EQ(avformat_open_input(&in, path.c_str(), nullptr, nullptr), 0) << path;
  if (in == nullptr) return d;
  EXPECT_GE(avformat_find_stream_info(in, nullptr), 0);
  struct Track {
    int index = -1;
    AVCodecContext* codec = nullptr;
  } video, audio;
  for (Track* t : {&video, &audio}) {
    const AVMediaType type = t == &video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    t->index = av_find_best_stream(in, type, -1, -1, nullptr, 0);
    EXPECT_GE(t->index, 0) << "a stream of each kind";
    if (t->index < 0) return d;
    const AVStream* s = in->streams[t->index];
    t->codec = avcodec_alloc_context3(avcodec_find_decoder(s->codecpar->codec_id));
    avcodec_parameters_to_context(t->codec, s->codecpar);
    t->codec->thread_count = 8;
    EXPECT_EQ(avcodec_open2(t->codec, t->codec->codec, nullptr), 0);
  }
  const AVStream* vs = in->streams[video.index];
  const AVStream* as = in->streams[audio.index];
  d.width = vs->codecpar->width;
  d.height = vs->codecpar->height;
  d.aspect = av_guess_sample_aspect_ratio(in, const_cast<AVStream*>(vs), nullptr);
  d.rate = vs->avg_frame_rate;
  d.sampleRate = static_cast<uint32_t>(as->codecpar->sample_rate);
  SwsContext* toRgb = nullptr;
  SwrContext* toS16 = nullptr;
  std::vector<uint32_t> pixels(static_cast<size_t>(d.width) * d.height);
  bool soundStarted = false;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto take = [&](Track& t) {
    while (avcodec_receive_frame(t.codec, frame) == 0) {
      if (&t == &video) {
        if (toRgb == nullptr) {
          toRgb = sws_getContext(frame->width, frame->height,
                                 static_cast<AVPixelFormat>(frame->format), d.width, d.height,
                                 AV_PIX_FMT_0RGB32, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT,
                                 nullptr, nullptr, nullptr);
          const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
          if (frame->format == AV_PIX_FMT_YUV420P)
            sws_setColorspaceDetails(toRgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        }
        uint8_t* target[4] = {reinterpret_cast<uint8_t*>(pixels.data())};
        const int stride[4] = {d.width * 4};
        sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, target, stride);
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        const double at = static_cast<double>(frame->pts) * av_q2d(vs->time_base);
        if (d.frames == 0) d.firstFrame = at;
        d.lastFrame = at;
        check(d.frames++, pixels);
      } else {
        if (!soundStarted) {
          d.soundStart = static_cast<double>(frame->pts) * av_q2d(as->time_base);
          soundStarted = true;
          AVChannelLayout stereo{};
          av_channel_layout_default(&stereo, 2);
          swr_alloc_set_opts2(&toS16, &stereo, AV_SAMPLE_FMT_S16, frame->sample_rate,
                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                              frame->sample_rate, 0, nullptr);
          swr_init(toS16);
        }
        const size_t at = d.sound.size();
        d.sound.resize(at + 2 * static_cast<size_t>(frame->nb_samples));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(d.sound.data() + at)};
        swr_convert(toS16, out, frame->nb_samples, const_cast<const uint8_t**>(frame->data),
                    frame->nb_samples);
      }
    }
  };
  while (av_read_frame(in, packet) >= 0) {
    for (Track* t : {&video, &audio})
      if (packet->stream_index == t->index) {
        avcodec_send_packet(t->codec, packet);
        take(*t);
      }
    av_packet_unref(packet);
  }
  for (Track* t : {&video, &audio}) {
    avcodec_send_packet(t->codec, nullptr);
    take(*t);
    avcodec_free_context(&t->codec);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  sws_freeContext(toRgb);
  swr_free(&toS16);
  avformat_close_input(&in);
  return d;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const double e = static_cast<double>((a[i] >> shift) & 0xFF) - ((b[i] >> shift) & 0xFF);
      sum += e * e;
    }
  const double mse = sum / (3.0 * static_cast<double>(a.size()));
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Loudness in 50 ms windows, dB of the mono mix, floored at -80.
std::vector<double> Envelope(const std::vector<int16_t>& stereo, uint32_t rate, size_t frames) {
  const size_t window = rate / 20;
  std::vector<double> db;
  for (size_t start = 0; start + window <= frames; start += window) {
    double sum = 0;
    for (size_t i = start; i < start + window; ++i) {
      const double m = (stereo[2 * i] + stereo[2 * i + 1]) / 65536.0;
      sum += m * m;
    }
    db.push_back(std::max(-80.0, 10 * std::log10(sum / static_cast<double>(window) + 1e-12)));
  }
  return db;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

double LevelDb(const std::vector<int16_t>& stereo, size_t frames) {
  double sum = 0;
  for (size_t i = 0; i < 2 * frames; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  return 10 * std::log10(sum / (2.0 * static_cast<double>(frames)));
}

// The first frame louder than a quiet floor: where the music starts.
size_t Onset(const std::vector<int16_t>& stereo) {
  for (size_t i = 0; i < stereo.size(); ++i)
    if (std::abs(stereo[i]) > 1000) return i / 2;
  return stereo.size();
}

struct FormatCase {
  const char* file;
  uint32_t fps;
  std::optional<PictureSize> size;
  bool lossless;
  int aspectNum, aspectDen;  // 0: WebM's display size in whole pixels, 1067 x 800
};

class EveryFormat : public testing::TestWithParam<FormatCase> {};

// Each kind of file, with the adapter's rate, a lower one and a size of square pixels.
INSTANTIATE_TEST_SUITE_P(VideoFile, EveryFormat,
                         testing::Values(FormatCase{"out.mkv", 70, std::nullopt, true, 20, 27},
                                         FormatCase{"out.mkv", 30, PictureSize{1440, 1080}, true, 1,
                                                    1},
                                         FormatCase{"out.mp4", 70, std::nullopt, false, 20, 27},
                                         FormatCase{"out.webm", 50, std::nullopt, false, 0, 0}));

TEST_P(EveryFormat, EveryFrameIsTheScreenAtItsInstantAndTheSoundIsTheMachines) {
  const FormatCase& c = GetParam();
  Session session;
  {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.fps));
    const std::string path = (session.disk.root() / c.file).string();
    VideoOptions options;
    options.fps = c.fps;
    options.size = c.size;
    session.Render(path, options);
    ASSERT_GT(session.frames.size(), kScrolledFrame);

    // The run shows what the checks below are about: fade steps, a scroll by a pixel offset
    // at its known frame, a blinking cell in both phases.
    const pc::Frame& scrolled = session.frames[kScrolledFrame];
    EXPECT_EQ(scrolled.presetRowScan, 3);
    EXPECT_EQ(session.frames[kScrolledFrame - 1].presetRowScan, 0);
    bool fadeStep = false, blinkOn = false, blinkOff = false;
    for (const pc::Frame& f : session.frames) {
      fadeStep |= f.dac[7].red > 0 && f.dac[7].red < 42;
      blinkOn |= Blinks(f) && f.blinkVisible;
      blinkOff |= Blinks(f) && !f.blinkVisible;
    }
    EXPECT_TRUE(fadeStep && blinkOn && blinkOff);

    const PictureShape shape = ShapeFor(false, c.size, 2);
    double worst = 99;
    int64_t checked = 0;
    std::optional<pc::Frame> drawnFrom;
    std::vector<uint32_t> expected;
    const Decoded d = Decode(path, [&](int64_t i, const std::vector<uint32_t>& pixels) {
      if (static_cast<uint64_t>(i) >= session.outputFrames) return;
      const pc::Frame& shown = session.ShownBy(static_cast<uint64_t>(i), c.fps);
      if (!drawnFrom || !SameLook(*drawnFrom, shown)) {
        std::string error;
        const auto picture = DrawPicture(shown, BuiltinFont(), false, shape, &error);
        ASSERT_TRUE(picture) << error;
        expected = *picture;
        drawnFrom = shown;
      }
      if (c.lossless) {
        if (pixels != expected) ADD_FAILURE() << "frame " << i << " is not the screen's";
      } else {
        worst = std::min(worst, Psnr(pixels, expected));
      }
      ++checked;
    });
    EXPECT_EQ(d.width, shape.size.width);
    EXPECT_EQ(d.height, shape.size.height);
    if (c.aspectNum != 0) {
      EXPECT_EQ(d.aspect.num, c.aspectNum);
      EXPECT_EQ(d.aspect.den, c.aspectDen);
    }
    EXPECT_NEAR(av_q2d(d.aspect) * d.width / d.height, 4.0 / 3.0, 1e-3) << "shown at 4:3";
    EXPECT_EQ(d.rate.num, static_cast<int>(c.fps));
    EXPECT_EQ(d.rate.den, 1);
    EXPECT_EQ(static_cast<uint64_t>(d.frames), session.outputFrames);
    EXPECT_EQ(checked, d.frames);
    if (!c.lossless) {
      EXPECT_GE(worst, 40.0) << "the worst frame's PSNR";
    }
    // The credits stay a second: picture and sound last to the same frame.
    const double seconds = static_cast<double>(session.outputFrames) / c.fps;
    EXPECT_NEAR(d.lastFrame - d.firstFrame + 1.0 / c.fps, seconds, 1e-3);
    const uint32_t rate = VideoAudioRate(*VideoFormatFor(c.file));
    EXPECT_EQ(d.sampleRate, rate);
    ASSERT_EQ(session.sound.frames(),
              pc::FramesBy(pc::EventTime(session.outputFrames, 1, c.fps), rate));
    const double soundStart = d.soundStart - d.firstFrame;
    const double soundEnd = soundStart + static_cast<double>(d.sound.size() / 2) / rate;
    EXPECT_NEAR(soundEnd, seconds, 1.0 / c.fps);

    // In step: the music starts in the file where it started on the machine, within a frame.
    const double onset = static_cast<double>(Onset(session.sound.samples)) / rate;
    ASSERT_LT(onset, seconds - 1.5) << "the tune sounds before the end";
    EXPECT_NEAR(soundStart + static_cast<double>(Onset(d.sound)) / rate, onset, 1.0 / c.fps);
    if (c.lossless) {
      EXPECT_EQ(soundStart, 0.0);
      EXPECT_TRUE(d.sound == session.sound.samples) << "the sound is the machine's exactly";
    } else {
      const size_t n = std::min(d.sound.size(), session.sound.samples.size()) / 2;
      EXPECT_GE(Correlation(Envelope(d.sound, rate, n), Envelope(session.sound.samples, rate, n)),
                0.99);
      EXPECT_NEAR(LevelDb(d.sound, n), LevelDb(session.sound.samples, n), 0.5);
    }
  }
}

TEST(VideoFile, TheSameRunGivesTheSameBytes) {
  Session session;
  for (const char* name : {"a.mp4", "a.mkv", "a.webm"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path first = session.disk.root() / name;
    const std::filesystem::path second = session.disk.root() / (std::string("b") + name);
    session.Render(first.string(), {});
    session.Render(second.string(), {});
    const std::string bytes = ReadFile(first);
    EXPECT_GT(bytes.size(), 10000u);
    EXPECT_TRUE(bytes == ReadFile(second));
  }
}

// A normalized video is made twice as a sound file is: its sound is the card's, every sample
// scaled by the gain that puts the loudest at -1 dBFS.
TEST(VideoFile, ANormalizedVideosSoundPeaksAtMinusOneDbfs) {
  test::TempDisk out;
  const std::string program = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";
  const std::string demo = (test::SourceDir() / "demo").string();
  std::vector<int16_t> sound[2];
  for (const bool normalize : {false, true}) {
    const std::string path = (out.root() / (normalize ? "normal.mkv" : "own.mkv")).string();
    std::vector<std::string> args = {"-C", demo, "--render", path, "--keys", "wait 3s; Esc"};
    if (normalize) args.push_back("--normalize");
    const auto r = test::RunChild(program, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    sound[normalize] = Decode(path, [](int64_t, const std::vector<uint32_t>&) {}).sound;
  }
  uint32_t peak[2] = {0, 0};
  for (const int i : {0, 1})
    for (const int16_t v : sound[i]) peak[i] = std::max<uint32_t>(peak[i], std::abs(v));
  ASSERT_GT(peak[0], 1000u);
  const int32_t factor = NormalizingGain(peak[0]);
  ASSERT_EQ(sound[0].size(), sound[1].size());
  for (size_t i = 0; i < sound[0].size(); ++i)
    ASSERT_EQ(sound[1][i], (int64_t{sound[0][i]} * factor + pc::kUnityOutputGain / 2) >> 16) << i;
  EXPECT_NEAR(PeakDecibels(peak[1]), -1.0, 0.01);
}

// A render stopped by a signal is closed as at a normal end: an MP4, whose index comes last,
// plays what was written, picture and sound alike, and the program says how long it is.
TEST(VideoFile, ASignalLeavesAVideoThatPlaysToWhereItStopped) {
  test::TempDisk out;
  const std::string path = (out.root() / "stopped.mp4").string();
  test::RunningChild child(
      std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk",
      {"-C", (test::SourceDir() / "demo").string(), "--render", path, "--keys", "wait 3600s; Esc"});
  ASSERT_TRUE(test::WaitFor(
      [&] {
        std::error_code ec;
        return std::filesystem::file_size(path, ec) > 300000 && !ec;
      },
      60));
  ::kill(child.pid(), SIGINT);
  const test::ChildResult r = child.Wait();
  EXPECT_EQ(r.signal, SIGINT) << r.err;
  const std::string said = "musicdisk: stopped by SIGINT; " + path + " holds ";
  const size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  const double seconds = std::atof(r.err.c_str() + at + said.size());
  const Decoded d = Decode(path, [](int64_t, const std::vector<uint32_t>&) {});
  EXPECT_GT(d.frames, 70);
  EXPECT_NEAR(static_cast<double>(d.frames) / 70, seconds, 1.0 / 70);
  EXPECT_NEAR(static_cast<double>(d.sound.size() / 2) / d.sampleRate, seconds, 0.05);
}

// What the user reads when FFmpeg is not there.
TEST(VideoFile, AMissingLibraryIsNamed) {
  FfmpegLibraries libraries;
  libraries.swscale = {"libswscale", "libswscale-musicdisk-none.so.0"};
  FfmpegFunctions functions;
  std::string error;
  EXPECT_FALSE(LoadFfmpeg(libraries, &functions, &error));
  EXPECT_EQ(error.rfind("libswscale (libswscale-musicdisk-none.so.0): ", 0), 0u) << error;
  EXPECT_EQ(functions.av_frame_alloc, nullptr) << "nothing half filled";
  EXPECT_TRUE(LoadFfmpeg({}, &functions, &error)) << error;
}

TEST(VideoFile, AFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
  std::string error;
  EXPECT_EQ(VideoFile::Create("/nonexistent/folder/out.mp4", {}, 44100, &error), nullptr);
  EXPECT_EQ(error.rfind("cannot write /nonexistent/folder/out.mp4: ", 0), 0u) << error;
  EXPECT_EQ(VideoFile::Create("out.avi", {}, 44100, &error), nullptr);
  EXPECT_NE(error.find("use .mp4, .mkv or .webm"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
