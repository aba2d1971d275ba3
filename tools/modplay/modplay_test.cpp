// modplay's parts in process (options, the song description, the timeline, the keys and the
// status screen) and the program itself as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/screen/key_layout.h"
#include "host/screen/terminal_keys.h"
#include "player/control/runtime_control.h"
#include "tests/support/child_process.h"
#include "tests/support/crowded_songs.h"
#include "tests/support/mod_builder.h"
#include "tests/support/mod_structure.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/s3m_structure.h"
#include "tests/support/shell.h"
#include "tests/support/song_in_memory.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/xm_builder.h"
#include "tests/support/xm_structure.h"
#include "tests/support/zip_builder.h"
#include "tools/modplay/display.h"
#include "tools/modplay/live_play.h"
#include "tools/modplay/modplay_options.h"
#include "tools/modplay/offline.h"
#include "tools/modplay/render.h"
#include "tools/modplay/session.h"
#include "tools/modplay/trace.h"

namespace modplay {
namespace {

const std::string kProgram = std::string(MUSICDISK_BINARY_DIR) + "/tools/modplay/modplay";

std::vector<std::string_view> Words(const std::vector<std::string>& w) {
  return {w.begin(), w.end()};
}

// A 4-channel XM: one sample, `rows` rows at speed 3, with the events given.
test::XmModule Fixture(uint16_t rows, std::vector<test::XmEvent> events) {
  test::XmModule m;
  m.name = "modplay fixture";
  m.speed = 3;
  m.patterns = {test::XmPattern{rows, std::move(events)}};
  test::XmSample s;
  s.name = "sine";
  s.data = test::SineWave(2000, 40, 60);
  s.loopType = 1;
  s.loopStart = 0;
  s.loopLength = 2000;
  s.volume = 48;
  test::XmInstrument i;
  i.name = "tone";
  i.samples = {s};
  m.instruments = {i};
  return m;
}

struct Loaded {
  explicit Loaded(const test::XmModule& m, Options o = {})
      : Loaded(test::BuildXm(m), "SONG.XM", o) {}
  Loaded(const std::vector<uint8_t>& bytes, const std::string& name, Options o = {}) {
    o.file = disk.Write(name, bytes).string();
    session = std::make_unique<Session>(o, 44100, std::vector<std::string>{});
    error = session->Load();
  }
  test::TempDisk disk;
  std::unique_ptr<Session> session;
  player::control::PlayerError error;
};

// The description --info prints of a loaded song, its length measured.
std::string Described(Session& session) {
  const std::string length = session.Start() ? LengthText(MeasureLength(session, 600), 600)
                                             : std::string("nothing to play (no channel is used)");
  return InfoText(session.player, length);
}

std::string Timeline(const std::vector<uint8_t>& bytes, const std::string& name,
                     uint32_t seconds = 600) {
  Loaded l(bytes, name);
  EXPECT_EQ(l.error, player::control::PlayerError::kLoaded);
  EXPECT_TRUE(l.session->Start());
  std::string out;
  RowWatch watch(*l.session);
  watch.onRow = [&](const RowMark& r) { out += TimelineLine(r); };
  RunToLoop(*l.session, watch, seconds);
  return out;
}

TEST(ModplayOptions, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: understood
    Mode mode = Mode::kPlay;
  };
  const Case cases[] = {
      {{"a.xm"}, ""},
      {{"--info", "a.xm"}, "", Mode::kInfo},
      {{"--timeline", "a.mod"}, "", Mode::kTimeline},
      {{"--render", "o.flac", "--seconds", "30", "a.s3m"}, "", Mode::kRender},
      {{"--render=o.wav", "a.xm"}, "", Mode::kRender},
      {{"--pit", "--amplify", "auto", "--separation", "-64", "--rate", "48000", "a.xm"}, ""},
      {{"--audio", "none", "--", "--odd-name.xm"}, ""},
      {{}, "no module named"},
      {{"a.xm", "SONGS/", "b.zip"}, ""},
      {{"--loop", "3", "--shuffle", "--seed", "7", "--start", "30.5", "a.xm"}, ""},
      {{"--loop", "inf", "a.xm"}, ""},
      {{"--render", "out/", "--stems", "stems", "--loop", "1", "--start", "0.001", "a.xm"},
       "",
       Mode::kRender},
      {{"--loop", "-1", "a.xm"}, "option --loop takes a number from 0 to 1000, or inf"},
      {{"--render", "o.wav", "--loop", "inf", "a.xm"},
       "--loop inf would render for ever; give a number"},
      {{"--info", "--loop", "1", "a.xm"}, "--loop goes with live play and --render"},
      {{"--timeline", "--start", "3", "a.xm"}, "--start goes with live play and --render"},
      {{"--start", "1.2345678901", "a.xm"},
       "option --start takes seconds from 0 to 86400, such as 30 or 90.5"},
      {{"--start", "86400.5", "a.xm"},
       "option --start takes seconds from 0 to 86400, such as 30 or 90.5"},
      {{"--start", "x", "a.xm"},
       "option --start takes seconds from 0 to 86400, such as 30 or 90.5"},
      {{"--stems", "d", "a.xm"}, "--stems goes with --render"},
      {{"--seed", "1", "a.xm"}, "--seed goes with --shuffle"},
      {{"--info", "--timeline", "a.xm"},
       "--info, --timeline, --trace and --render exclude each other"},
      {{"--amplify", "51", "a.xm"}, "option --amplify takes a number from 0 to 50, or auto"},
      {{"--separation", "65", "a.xm"}, "option --separation takes a number from -64 to 64"},
      {{"--rate", "44k", "a.xm"}, "option --rate takes a rate in Hz from 8000 to 192000"},
      {{"--seconds", "0", "a.xm"}, "option --seconds takes a number of seconds from 1 to 86400"},
      {{"--audio", "alsa", "a.xm"}, "option --audio takes sdl or none"},
      {{"--render"}, "option --render needs FILE"},
      {{"--pit=1", "a.xm"}, "option --pit takes no value"},
      {{"--solo", "33", "a.xm"}, "option --solo takes a channel from 1 to 32"},
      {{"--solo", "0", "a.xm"}, "option --solo takes a channel from 1 to 32"},
      {{"--placement", "all", "--mod-clock", "pal", "a.mod"}, ""},
      {{"--placement", "most", "a.xm"}, "option --placement takes all or played"},
      {{"--mod-clock=amiga", "a.mod"}, "option --mod-clock takes pc, pal or ntsc"},
      {{"--loud", "a.xm"}, "unknown option '--loud'"},
      {{"--gain", "-6", "a.xm"}, ""},
      {{"--gain=+12.5", "--render", "o.wav", "a.xm"}, "", Mode::kRender},
      {{"--normalize", "--render", "o.wav", "a.xm"}, "", Mode::kRender},
      {{"--gain", "50", "a.xm"}, "option --gain takes decibels from -40 to 40, not '50'"},
      {{"--normalize", "a.xm"}, "option --normalize is for --render"},
      {{"--normalize", "--gain", "1", "--render", "o.wav", "a.xm"},
       "options --gain and --normalize do not go together (--normalize finds the gain)"},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = ParseOptions(Words(c.args));
    EXPECT_EQ(p.error, c.error) << (c.args.empty() ? "" : c.args[0]);
    if (c.error.empty()) {
      EXPECT_EQ(p.options.mode, c.mode) << c.args[0];
    }
  }
  const ParsedOptions p = ParseOptions(
      Words({"--pit", "--amplify", "20", "--separation", "-10", "--rate", "48000", "x.xm"}));
  EXPECT_TRUE(p.options.pit);
  EXPECT_EQ(p.options.amplify, 20);
  EXPECT_EQ(p.options.separation, -10);
  EXPECT_EQ(p.options.rate, 48000u);
  EXPECT_EQ(p.options.file, "x.xm");
  EXPECT_EQ(p.options.placePlayedSamples, 1) << "modplay places the played samples first";
  EXPECT_EQ(p.options.modClock, player::core::kModClockPc);
  const ParsedOptions q = ParseOptions(Words({"--placement=all", "--mod-clock", "ntsc", "x.mod"}));
  EXPECT_EQ(q.options.placePlayedSamples, 0);
  EXPECT_EQ(q.options.modClock, player::core::kModClockNtsc);
  EXPECT_EQ(ParseOptions(Words({"--audio", "none", "--", "--odd-name.xm"})).options.file,
            "--odd-name.xm");
  const Options more = ParseOptions(Words({"--loop", "2", "--shuffle", "--seed", "99", "--start",
                                           "30.25", "a.xm", "SONGS.ZIP", "tunes"}))
                           .options;
  EXPECT_EQ(more.files, (std::vector<std::string>{"a.xm", "SONGS.ZIP", "tunes"}));
  EXPECT_EQ(more.loop, 2u);
  EXPECT_TRUE(more.shuffle);
  EXPECT_EQ(more.seed, 99u);
  EXPECT_EQ(more.startNanos, 30'250'000'000u);
  EXPECT_EQ(ParseOptions(Words({"--loop", "inf", "a.xm"})).options.loop, kLoopForever);
  EXPECT_EQ(ParseOptions(Words({"--start", ".000000001", "a.xm"})).options.startNanos, 1u);
}

TEST(ModplayInfo, DescribesSongAndSamples) {
  Loaded l(Fixture(8, {}));
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  const std::string info = Described(*l.session);
  for (const char* line : {
           "name          modplay fixture\n",
           "format        XM, 4 channels (0 used)\n",
           "length        nothing to play (no channel is used)\n",
           "orders        1, restart at 0: 0\n",
           "instruments   1, ",
           "instrument   1  1 sample   tone\n",
           "  sample  0  length 2000, loop forward 0..2000, volume 48, rate 8363 Hz, 8-bit  sine\n",
       })
    EXPECT_NE(info.find(line), std::string::npos) << line << "\nin\n" << info;
  EXPECT_NE(info.find("rows by order: 8\n"), std::string::npos) << info;
}

TEST(ModplayTimeline, OneLinePerRowTickWithRepeatsAndSpeedChanges) {
  const uint8_t c4 = test::XmNote("C-4");
  // Row 1 holds a pattern delay of one row, row 2 sets speed 2.
  const std::string out =
      Timeline(test::BuildXm(Fixture(
                   4, {{0, 0, c4, 1}, {1, 0, 0, 0, 0, 0x0E, 0xE1}, {2, 1, 0, 0, 0, 0x0F, 0x02}})),
               "SONG.XM");
  // Card timer: a tick every 25 interrupts of 0.8 ms, the first on the 26th.
  EXPECT_EQ(out,
            "0 0 0 3 125 0.061\n"
            "0 0 1 3 125 0.121\n"
            "0 0 1 3 125 0.181\n"
            "0 0 2 2 125 0.241\n"
            "0 0 3 2 125 0.281\n");
}

// A MOD: 64-row patterns, speed 6 until row 0 sets 3, a break from row 1 into row 10 of the
// next order.
std::vector<uint8_t> ModFixture() {
  test::ModModule m;
  m.name = "mod fixture";
  m.orders = {0, 1};
  m.patterns = {
      test::ModPattern{{{0, 0, test::ModPeriod("C-4"), 1, 0x0F, 0x03}, {1, 2, 0, 0, 0x0D, 0x10}}},
      test::ModPattern{{{10, 1, test::ModPeriod("G-4"), 1}}}};
  test::ModSample s;
  s.name = "square";
  for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<int8_t>(i < 32 ? 50 : -50));
  s.volume = 40;
  s.loopStartWords = 0;
  s.loopLengthWords = 32;
  m.samples = {s};
  return test::BuildMod(m);
}

TEST(ModplayTimeline, AModWithASpeedChangeAndABreak) {
  const std::string out = Timeline(ModFixture(), "SONG.MOD");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u + 54u) << out;
  EXPECT_EQ(lines[0], "0 0 0 3 125 0.121");
  EXPECT_EQ(lines[1], "0 0 1 3 125 0.181");
  EXPECT_EQ(lines[2], "1 1 10 3 125 0.241");
  EXPECT_EQ(lines.back(), "1 1 63 3 125 3.421");
}

// A row that jumps back is printed as the row it is, not as the order it jumps to.
TEST(ModplayTimeline, AJumpBackRowIsPrintedAtItsOwnOrder) {
  test::ModModule m;
  m.orders = {0, 1};
  m.patterns = {test::ModPattern{{{0, 0, test::ModPeriod("C-4"), 1, 0x0D, 0x00}}},
                test::ModPattern{{{0, 0, 0, 0, 0x0B, 0x00}}}};
  test::ModSample s;
  s.data.assign(64, 20);
  m.samples = {s};
  std::istringstream in(Timeline(test::BuildMod(m), "SONG.MOD"));
  std::vector<std::string> rows;  // order, pattern and row of each line
  for (std::string line; std::getline(in, line);) rows.push_back(line.substr(0, 5));
  EXPECT_EQ(rows, (std::vector<std::string>{"0 0 0", "1 1 0"}));
}

TEST(ModplayInfo, DescribesAMod) {
  Loaded l(ModFixture(), "SONG.MOD");
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  const std::string info = Described(*l.session);
  for (const char* line : {
           "name          mod fixture\n",
           "format        MOD, 4 channels (3 used)\n",
           "length        0:03.481, to where it first loops\n",
           "instruments   31, ",
           "orders        2, restart at 0: 0 1\n",
           "rows by order: 64 64\n",
           "instrument   1  1 sample   square\n",
           "  sample  0  length 64, loop forward 0..64, volume 40, rate 8363 Hz, 8-bit\n",
       })
    EXPECT_NE(info.find(line), std::string::npos) << line << "\nin\n" << info;
  EXPECT_EQ(info.find("instrument   2"), std::string::npos) << "empty slots are left out";
}

// An S3M at tempo 150 (60 ticks a second by its rule), speed 4, a jump back to order 0 on
// row 2 that ends the first time through.
std::vector<uint8_t> S3mFixture() {
  test::S3mModule m;
  m.name = "s3m fixture";
  m.tempo = 150;
  m.speed = 4;
  m.patterns = {
      test::S3mPattern{{{0, 0, 0x40, 1, 50}, {2, 1, 0xFF, 0, 0xFF, test::S3mCommand('B'), 0}}}};
  test::S3mSample s;
  s.name = "ramp";
  for (int i = 0; i < 100; ++i) s.data.push_back(static_cast<uint8_t>(i * 2));
  s.flags = 1;
  s.loopBegin = 10;
  s.loopEnd = 100;
  s.volume = 33;
  s.c2Speed = 16726;
  m.instruments = {s};
  return test::BuildS3m(m);
}

TEST(ModplayTimeline, AnS3mAtItsOwnTickRate) {
  // Tick k on the interrupt where k carries out of the accumulator: the step is 2^32 * 60 /
  // 1250 rounded down, so tick 12 comes on interrupt 251, not 250. Row 2 jumps back: it is
  // the song's last row.
  EXPECT_EQ(Timeline(S3mFixture(), "SONG.S3M"),
            "0 0 0 4 150 0.067\n"
            "0 0 1 4 150 0.134\n"
            "0 0 2 4 150 0.201\n");
  // The song, and so a render, ends at the row tick after the jump: tick 16, interrupt 334.
  Loaded l(S3mFixture(), "SONG.S3M");
  ASSERT_TRUE(l.session->Start());
  RowWatch watch(*l.session);
  EXPECT_EQ(RunToLoop(*l.session, watch, 600), pc::Time{334} * 800000);
  EXPECT_TRUE(watch.looped);
}

// The order column numbers the file's order list, as other players do: an S3M's markers
// count. A row that stops the song with F00 shows the speed it played at.
TEST(ModplayTimeline, TheOrderIsTheFilesPositionAndAStopKeepsItsSpeed) {
  test::S3mModule m = test::S3mModule{};
  m.speed = 4;
  m.tempo = 150;
  m.orders = {0, 0xFE, 0xFE, 1, 0xFF};
  m.patterns = {
      test::S3mPattern{{{0, 0, 0x40, 1, 50, test::S3mCommand('C'), 0}}},
      test::S3mPattern{{{0, 0, 0x40, 1, 50}, {1, 1, 0xFF, 0, 0xFF, test::S3mCommand('B'), 0}}}};
  test::S3mSample sample;
  sample.data.assign(100, 0x90);
  m.instruments = {sample};
  std::istringstream s3m(Timeline(test::BuildS3m(m), "SONG.S3M"));
  std::vector<std::string> rows;  // order, pattern and row of each line
  for (std::string line; std::getline(s3m, line);) rows.push_back(line.substr(0, 5));
  EXPECT_EQ(rows, (std::vector<std::string>{"0 0 0", "3 1 0", "3 1 1"}));

  const uint8_t c4 = test::XmNote("C-4");
  EXPECT_EQ(
      Timeline(test::BuildXm(Fixture(4, {{0, 0, c4, 1}, {1, 0, 0, 0, 0, 0x0F, 0x00}})), "SONG.XM"),
      "0 0 0 3 125 0.061\n"
      "0 0 1 3 125 0.121\n");
}

// A song whose played samples fit only when the unplayed one stays out: --info names the
// samples without a place, and a channel that plays one is marked in the status snapshot the
// display reads.
TEST(ModplayInfo, NamesTheSamplesWithoutAPlaceAndTheStatusMarksTheirChannel) {
  const test::CrowdedSong song = test::CrowdedMod();
  Options all;
  all.placePlayedSamples = 0;
  {
    Loaded l(song.file, song.name);
    ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
    const std::string info = InfoText(l.session->player, "");
    EXPECT_NE(info.find("no place      1 sample, silent: instrument 1 sample 0\n"),
              std::string::npos)
        << info;
  }
  Loaded l(song.file, song.name, all);
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  const std::string info = InfoText(l.session->player, "");
  EXPECT_NE(info.find("no place      1 sample, silent: instrument 9 sample 0\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find("8-bit, no place in sound memory\n"), std::string::npos) << info;
  ASSERT_TRUE(l.session->Start());
  std::vector<bool> marked;  // by row: channel 1 plays sample r + 1 from row r
  RowWatch watch(*l.session);
  watch.onRow = [&](const RowMark& r) {
    if (r.row >= 1 && r.row <= 8)
      marked.push_back(player::control::GetChannelStatus(l.session->player, 0).withoutPlace);
  };
  RunToLoop(*l.session, watch, 10);
  EXPECT_EQ(marked, (std::vector<bool>{false, false, false, false, false, false, false, true}));
}

TEST(ModplayInfo, DescribesAnS3m) {
  Loaded l(S3mFixture(), "SONG.S3M");
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  const std::string info = Described(*l.session);
  for (const char* line : {
           "name          s3m fixture\n",
           "format        S3M, ",
           "length        0:00.267, to where it first loops\n",
           "orders        1, restart at 0: 0\n",
           "instrument   1  1 sample   ",
           "  sample  0  length 100, loop forward 10..100, volume 33, rate 16726 Hz, 8-bit\n",
       })
    EXPECT_NE(info.find(line), std::string::npos) << line << "\nin\n" << info;
}

TEST(ModplayTimeline, TheIntervalTimerAndTheTimeLimit) {
  Options o;
  o.pit = true;
  Loaded l(Fixture(64, {{0, 0, 49, 1}}), o);
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  ASSERT_TRUE(l.session->Start());
  std::vector<RowMark> rows;
  RowWatch watch(*l.session);
  watch.onRow = [&](const RowMark& r) { rows.push_back(r); };
  const pc::Time played = RunToLoop(*l.session, watch, 1);
  EXPECT_FALSE(watch.looped);
  EXPECT_EQ(played, pc::kNanosPerSecond);
  // 50 ticks a second from about 1000 interrupts: a row of 3 ticks every 60 ms or so.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.back().row, 15);
  EXPECT_NEAR(static_cast<double>(rows[15].time - rows[0].time) / 15, 60e6, 0.5e6);
}

TEST(ModplayKeys, KeysSteerThePlayingSong) {
  using test::Cell;
  test::SongLayout layout;
  layout.channels = 12;
  layout.patterns = {test::Pattern(4), test::Pattern(4), test::Pattern(4)};
  layout.instruments.push_back({});
  const auto key = [](char c) { return host::KeyForChar(c); };
  struct Case {
    const char* name;
    std::function<void(player::Player&, DisplayState&)> before;
    pc::Key key;
    std::function<bool(player::Player&, const DisplayState&)> after;
    Command command = Command::kNone;
  };
  namespace ctl = player::control;
  using P = player::Player;
  using D = DisplayState;
  const auto nothing = [](P&, D&) {};
  const auto mask = [](uint32_t m) {
    return [m](P& p, const D&) { return p.seq.channelEnableMask == m; };
  };
  const Case cases[] = {
      {"+ to the top", [](P& p, D&) { ctl::ChangeMasterVolume(p, 62); }, key('+'),
       [](P& p, const D&) { return ctl::GetMasterVolume(p) == 64; }},
      {"+ at the top", nothing, key('+'),
       [](P& p, const D&) { return ctl::GetMasterVolume(p) == 64; }},
      {"- to the bottom", [](P& p, D&) { ctl::ChangeMasterVolume(p, 3); }, key('-'),
       [](P& p, const D&) { return ctl::GetMasterVolume(p) == 0; }},
      {"- at the bottom", [](P& p, D&) { ctl::ChangeMasterVolume(p, 0); }, key('-'),
       [](P& p, const D&) { return ctl::GetMasterVolume(p) == 0; }},
      {"- a step", nothing, key('-'), [](P& p, const D&) { return ctl::GetMasterVolume(p) == 60; }},
      {"> to the top", [](P& p, D&) { ctl::ChangeTempo(p, 253); }, key('>'),
       [](P& p, const D&) { return ctl::GetTempo(p) == 255; }},
      {"> a step", nothing, key('>'), [](P& p, const D&) { return ctl::GetTempo(p) == 130; }},
      {"< to the bottom", [](P& p, D&) { ctl::ChangeTempo(p, 34); }, key('<'),
       [](P& p, const D&) { return ctl::GetTempo(p) == 32; }},
      {"< below the range", [](P& p, D&) { ctl::ChangeTempo(p, 20); }, key('<'),
       [](P& p, const D&) { return ctl::GetTempo(p) == 20; }},
      {"> below the range", [](P& p, D&) { ctl::ChangeTempo(p, 20); }, key('>'),
       [](P& p, const D&) { return ctl::GetTempo(p) == 32; }},
      {"r", [](P& p, D&) { ctl::ChangeTempo(p, 90), ctl::ChangeSpeed(p, 2); }, key('r'),
       [](P& p, const D&) { return ctl::GetTempo(p) == 125 && ctl::GetSpeed(p) == 6; }},
      {"1 mutes channel 1", nothing, key('1'), mask(~1u)},
      {"0 mutes channel 10", nothing, key('0'), mask(~(1u << 9))},
      {"9 unmutes channel 9", [](P& p, D&) { ctl::SetChannelMute(p, 8, 1); }, key('9'), mask(~0u)},
      {"m mutes the cursor's channel", [](P&, D& d) { d.cursor = 11; }, key('m'),
       mask(~(1u << 11))},
      {"m unmutes it", [](P& p, D& d) { d.cursor = 2, ctl::SetChannelMute(p, 2, 1); }, key('m'),
       mask(~0u)},
      {"s: the cursor's channel alone", [](P&, D& d) { d.cursor = 3; }, key('s'), mask(1u << 3)},
      {"s again: every channel",
       [](P& p, D& d) {
         d.cursor = 3;
         for (uint16_t c = 0; c < 32; ++c) ctl::SetChannelMute(p, c, c != 3);
       },
       key('s'), mask(~0u)},
      {"s on a muted channel: it alone",
       [](P& p, D& d) { d.cursor = 4, ctl::SetChannelMute(p, 4, 1); }, key('s'), mask(1u << 4)},
      {"u unmutes all",
       [](P& p, D&) { ctl::SetChannelMute(p, 0, 1), ctl::SetChannelMute(p, 30, 1); }, key('u'),
       mask(~0u)},
      {"Space pauses", nothing, pc::keys::kSpace, [](P& p, const D&) { return p.seq.paused == 1; }},
      {"Space resumes", [](P& p, D&) { ctl::TogglePause(p); }, pc::keys::kSpace,
       [](P& p, const D&) { return p.seq.paused == 0; }},
      {"Right", nothing, host::kRightKey, [](P& p, const D&) { return p.seq.orderCounter == 2; }},
      {"Right at the end", [](P& p, D&) { ctl::JumpToOrder(p, 2); }, host::kRightKey,
       [](P& p, const D&) { return p.seq.orderCounter == 3; }},
      {"Left", [](P& p, D&) { ctl::JumpToOrder(p, 2); }, host::kLeftKey,
       [](P& p, const D&) { return p.seq.orderCounter == 2; }},
      {"Left at order 0 stays", [](P& p, D&) { p.seq.rowCounter = 3; }, host::kLeftKey,
       [](P& p, const D&) { return p.seq.orderCounter == 1 && p.seq.decodeOrder == 0; }},
      {"Down", nothing, pc::keys::kDown, [](P&, const D& d) { return d.cursor == 1; }},
      {"Up at the top", nothing, pc::keys::kUp, [](P&, const D& d) { return d.cursor == 0; }},
      {"Down at the last channel", [](P&, D& d) { d.cursor = 11; }, pc::keys::kDown,
       [](P&, const D& d) { return d.cursor == 11; }},
      {"End", nothing, pc::keys::kEnd, [](P&, const D& d) { return d.cursor == 11; }},
      {"PgDn in the help scrolls", [](P&, D& d) { d.view = View::kHelp; }, pc::keys::kPageDown,
       [](P&, const D& d) { return d.scroll == 8 && d.cursor == 0; }},
      {"Tab", nothing, host::kTabKey, [](P&, const D& d) { return d.view == View::kPattern; }},
      {"Tab back", [](P&, D& d) { d.view = View::kPattern; }, host::kTabKey,
       [](P&, const D& d) { return d.view == View::kChannels; }},
      {"i", [](P&, D& d) { d.view = d.back = View::kPattern; }, key('i'),
       [](P&, const D& d) { return d.view == View::kInstruments; }},
      {"i back", [](P&, D& d) { d.view = View::kInstruments, d.back = View::kPattern; }, key('i'),
       [](P&, const D& d) { return d.view == View::kPattern; }},
      {"h", nothing, key('h'), [](P&, const D& d) { return d.view == View::kHelp; }},
      {"? back", [](P&, D& d) { d.view = View::kHelp; }, key('?'),
       [](P&, const D& d) { return d.view == View::kChannels; }},
      {"n", nothing, key('n'), [](P&, const D&) { return true; }, Command::kNextSong},
      {"p", nothing, key('p'), [](P&, const D&) { return true; }, Command::kPreviousSong},
      {"[", nothing, key('['), [](P&, const D&) { return true; }, Command::kBack},
      {"]", nothing, key(']'), [](P&, const D&) { return true; }, Command::kForward},
      {"q", nothing, key('q'), [](P&, const D&) { return true; }, Command::kQuit},
      {"Escape", nothing, pc::keys::kEscape, [](P&, const D&) { return true; }, Command::kQuit},
  };
  for (const Case& c : cases) {
    test::SongPlayer s(layout);
    DisplayState d;
    c.before(s.player, d);
    EXPECT_EQ(ApplyKey(s.player, s.harness.machine->cpu, c.key, d), c.command) << c.name;
    EXPECT_TRUE(c.after(s.player, d)) << c.name;
  }
}

TEST(ModplaySolo, MutesEveryOtherChannelFromTheStart) {
  const uint8_t c4 = test::XmNote("C-4");
  const test::XmModule m = Fixture(8, {{0, 0, c4, 1}, {0, 2, c4, 1}});
  for (const uint8_t solo : {0, 1, 3, 32}) {
    Options o;
    o.solo = solo;
    Loaded l(m, o);
    ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
    ASSERT_TRUE(l.session->Start());
    const uint32_t expected = solo == 0 ? ~0u : 1u << (solo - 1);
    EXPECT_EQ(l.session->player.seq.channelEnableMask, expected) << int(solo);
  }
}

// The display drawn at a size: its rows as text.
struct Drawn {
  host::TextGrid grid;
  std::string Row(int r) const { return grid.Row(r); }
  std::string All() const {
    std::string s;
    for (int r = 0; r < grid.rows(); ++r) s += grid.Row(r) + "\n";
    return s;
  }
  bool Shows(std::string_view text) const { return All().find(text) != std::string::npos; }
};
Drawn Draw(Session& session, const DisplayState& d, int columns, int rows) {
  Drawn out;
  out.grid.Reset(columns, rows, 0x07);
  DrawDisplay(session.player, ReadSongFacts(session.player), d, out.grid);
  return out;
}

TEST(ModplayStatus, ShowsTheSongAndEveryChannel) {
  const uint8_t c4 = test::XmNote("C-4"), e5 = test::XmNote("E-5");
  test::XmModule m = Fixture(8, {{0, 0, c4, 1, 0, 0x0A, 0x05}, {0, 19, e5, 1, 0x50}});
  m.channels = 20;
  Loaded l(m);
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  ASSERT_TRUE(l.session->Start());
  pc::Machine& machine = *l.session->machine;
  machine.RunUntil(machine.Now() + 70 * pc::kNanosPerMilli);  // the first row
  player::control::SetChannelMute(l.session->player, 1, 1);
  DisplayState d;
  d.file = "SONG.XM";
  d.position = 62300 * pc::kNanosPerMilli;
  d.lengthKnown = true;
  d.length = 173200 * pc::kNanosPerMilli;
  const Drawn s = Draw(*l.session, d, 80, 25);
  EXPECT_NE(s.Row(0).find("modplay  modplay fixture"), std::string::npos) << s.Row(0);
  EXPECT_NE(s.Row(0).find("XM  20 channels"), std::string::npos) << s.Row(0);
  EXPECT_NE(s.Row(1).find("SONG.XM"), std::string::npos) << s.Row(1);
  EXPECT_NE(s.Row(2).find("order   0/1  pattern   0  row   0/8  speed  3  tempo 125  volume 64/64"),
            std::string::npos)
      << s.Row(2);
  EXPECT_EQ(s.Row(3).substr(0, 18), " 1:02.3 / 2:53.2  ") << s.Row(3);
  // Twenty channels in two columns: the row's effect in the tracker's notation, the
  // instrument's name, a level bar.
  EXPECT_EQ(s.Row(5).substr(0, 23), "\x10 1\x07 C-4 01 48 A05 tone") << s.Row(5);
  EXPECT_EQ(s.Row(6).substr(0, 19), "  2M ... .. .. ... ") << s.Row(6);
  EXPECT_EQ(s.Row(14).substr(40, 23), " 20\x07 E-5 01 64 ... tone") << s.Row(14);
  EXPECT_NE(s.Row(5).find('\xDB'), std::string::npos);
  EXPECT_EQ(s.Row(6).find('\xDB'), std::string::npos);
  EXPECT_NE(s.Row(24).find("h help"), std::string::npos);
}

// The views at the sizes a terminal may have: the least, the classic and a large one; a
// resize is the same state drawn at another size.
TEST(ModplayStatus, ViewsAtEverySize) {
  const uint8_t c4 = test::XmNote("C-4");
  test::XmModule m = Fixture(32, {{0, 0, c4, 1, 0x50, 0x0A, 0x0F}, {1, 5, c4, 1}, {0, 19, c4, 1}});
  m.channels = 20;
  m.instruments[0].name = "warm tone";
  m.instruments[0].samples.push_back(test::XmSample{});  // an empty slot, as XMs keep them
  Loaded l(m);
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  ASSERT_TRUE(l.session->Start());
  pc::Machine& machine = *l.session->machine;
  machine.RunUntil(machine.Now() + 130 * pc::kNanosPerMilli);  // row 1 plays
  DisplayState d;
  d.file = "SONG.XM";
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{60, 15}, Size{80, 25}, Size{132, 40}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    d.view = View::kChannels;
    d.cursor = 0;
    Drawn s = Draw(*l.session, d, size.columns, size.rows);
    EXPECT_EQ(s.grid.columns(), size.columns);
    EXPECT_TRUE(s.Shows("modplay  modplay fixture")) << s.All();
    EXPECT_TRUE(s.Shows("h help")) << s.All();
    EXPECT_TRUE(s.Shows(" 1  C-4 01 ")) << s.All();
    // The cursor on the last channel brings it into a short view.
    d.cursor = 19;
    s = Draw(*l.session, d, size.columns, size.rows);
    EXPECT_TRUE(
        s.Shows("\x10"
                "20"))
        << s.All();
    // The pattern: row 1 playing, between rows 0 and 2, as many channels as fit, the cursor's
    // among them.
    d.view = View::kPattern;
    d.cursor = 0;
    s = Draw(*l.session, d, size.columns, size.rows);
    EXPECT_TRUE(
        s.Shows("  0\xB3"
                "C-4 01 40 A0F\xB3"))
        << s.All();
    d.cursor = 5;
    s = Draw(*l.session, d, size.columns, size.rows);
    const int cell = 14, visible = (size.columns - 4) / cell;
    EXPECT_TRUE(s.Shows("  1\xB3")) << s.All();
    EXPECT_TRUE(s.Shows("C-4 01 .. ...")) << s.All();  // channel 6, row 1
    EXPECT_FALSE(s.Shows(" 32\xB3"));                  // past the pattern's end
    // One cell a channel on the playing row, as many as fit.
    const std::string playing =
        s.Row(s.All().substr(0, s.All().find("  1\xB3")).size() / (size.columns + 1));
    EXPECT_EQ(std::count(playing.begin(), playing.end(), '\xB3'), std::min(visible, 20)) << playing;
    d.view = View::kInstruments;
    s = Draw(*l.session, d, size.columns, size.rows);
    EXPECT_TRUE(s.Shows("  1 warm tone")) << s.All();
    // Each sample's figures whole at every width, its name after them.
    EXPECT_TRUE(s.Shows(" 8363 Hz 8-bit  sine")) << s.All();
    EXPECT_TRUE(s.Shows("2 samples")) << s.All();
    EXPECT_FALSE(s.Shows("      0 bytes")) << s.All();  // the empty slot
    d.view = View::kHelp;
    s = Draw(*l.session, d, size.columns, size.rows);
    EXPECT_TRUE(s.Shows("Keys")) << s.All();
    EXPECT_TRUE(s.Shows("pause and go on")) << s.All();
  }
  // Every line of the help fits the least display, so none is cut.
  for (const std::string& line : HelpLines())
    EXPECT_LE(line.size(), size_t{kLeastColumns - 2}) << line;
  // The status line shows the last message.
  d.view = View::kChannels;
  d.message = "no sound device (none): playing silently, in time";
  EXPECT_NE(Draw(*l.session, d, 60, 15).Row(13).find("no sound device"), std::string::npos);
  // One too long for it takes the line above too, from a space, none of it cut.
  d.message =
      "cannot load /home/someone/music/SONG.XM: not a module of a known format; "
      "modplay plays MOD, S3M and XM";
  const Drawn s = Draw(*l.session, d, 60, 15);
  EXPECT_EQ(s.Row(12), " cannot load /home/someone/music/SONG.XM: not a module of a ") << s.All();
  EXPECT_EQ(s.Row(13).substr(0, 45), " known format; modplay plays MOD, S3M and XM ") << s.All();
}

// A channel that plays a sample without a place in sound memory is marked, and so is the
// sample in the instrument view.
TEST(ModplayStatus, MarksWhatHasNoPlaceInSoundMemory) {
  const test::CrowdedSong song = test::CrowdedMod();
  Options all;
  all.placePlayedSamples = 0;
  Loaded l(song.file, song.name, all);
  ASSERT_EQ(l.error, player::control::PlayerError::kLoaded);
  ASSERT_TRUE(l.session->Start());
  DisplayState d;
  std::vector<std::string> marks;  // channel 1 plays sample r + 1 from row r; the ninth has none
  RowWatch watch(*l.session);
  watch.onRow = [&](const RowMark& r) {
    if (r.row == 7 || r.row == 8) marks.push_back(Draw(*l.session, d, 80, 25).Row(5).substr(0, 4));
  };
  RunToLoop(*l.session, watch, 10);
  EXPECT_EQ(marks, (std::vector<std::string>{"\x10 1\x07", "\x10 1!"}));
  d.view = View::kInstruments;
  const Drawn s = Draw(*l.session, d, 132, 40);
  const std::string text = s.All();
  size_t marked = 0;
  for (size_t at = 0; (at = text.find("no place in sound memory", at)) != std::string::npos; ++at)
    ++marked;
  EXPECT_EQ(marked, 1u) << text;
}

// Every module of the corpus: described, and traced row by row to its first loop as the
// file's own structure says (a walk of its orders, rows, breaks, jumps and loops), the row
// that counts the loop included when it still belongs to the song.
TEST(ModplayCorpus, EveryModuleIsDescribedAndTracedToItsLoop) {
  namespace fs = std::filesystem;
  const fs::path modules = test::CorpusDir() / "modules";
  if (!fs::is_directory(modules)) GTEST_SKIP() << test::CorpusMissing(modules);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(modules)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && (ext == ".mod" || ext == ".s3m" || ext == ".xm"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int traced = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    Options o;
    o.file = path.string();
    Session session(o, 44100, {});
    ASSERT_EQ(session.Load(), player::control::PlayerError::kLoaded);
    player::Player& p = session.player;
    const std::string info = InfoText(p, "");
    EXPECT_NE(info.find("format        "), std::string::npos);
    const uint8_t format = player::control::GetFormat(p);
    const auto walk = format == 1   ? test::WalkModSong(bytes)
                      : format == 2 ? test::WalkS3mSong(bytes)
                                    : test::WalkXmSong(bytes);
    ASSERT_TRUE(walk.has_value());
    ASSERT_TRUE(session.Start());
    std::vector<RowMark> rows;
    RowWatch watch(session);
    watch.onRow = [&](const RowMark& r) { rows.push_back(r); };
    RunToLoop(session, watch, 3600);
    EXPECT_TRUE(watch.looped);
    ASSERT_GE(rows.size(), walk->rowsBeforeLoop);
    EXPECT_LE(rows.size(), walk->rowsBeforeLoop + 1);
    const player::control::SongStatus song = player::control::GetSongStatus(p);
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_LT(rows[i].index, song.songLength) << i;
      EXPECT_EQ(rows[i].order, song.fileOrders[rows[i].index]) << i;
      if (i > 0) {
        EXPECT_GT(rows[i].time, rows[i - 1].time) << i;
      }
    }
    // A speed-0 stop ends the song at the row that freezes; any other loop after the last row.
    if (!rows.empty() && walk->stopped) {
      EXPECT_EQ(watch.loopedAt, rows.back().time);
    } else if (!rows.empty()) {
      EXPECT_GT(watch.loopedAt, rows.back().time);
    }
    ++traced;
  }
  EXPECT_GT(traced, 0);
}

// ---- the program ----

TEST(ModplayProgram, RendersTheSongOnceThrough) {
  test::TempDisk disk;
  const auto song = disk.Write("song.xm", test::BuildXm(Fixture(16, {{0, 0, 49, 1}})));
  struct Case {
    std::string file;
    std::vector<std::string> extra;
    uint32_t rate;
    double seconds;
  };
  // 17 row ticks of 3 ticks of 20 ms, plus the interrupt the first tick waits for.
  const double once = (17 * 3 * 25 + 1) * 0.0008;
  for (const Case& c :
       {Case{"out.wav", {}, 44100, once}, Case{"out.flac", {"--rate", "48000"}, 48000, once},
        Case{"cut.wav", {"--seconds", "1"}, 44100, 1.0}}) {
    const std::string out = (disk.root() / c.file).string();
    std::vector<std::string> args = {"--render", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(song.string());
    // The loader names every library it opens: a render opens none for sound devices or
    // windows, and libsndfile only to write FLAC.
    const auto r = test::RunChild(kProgram, args, {"LD_DEBUG=libs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("times real time"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "the loader reports";
    EXPECT_EQ(r.err.find("libSDL2"), std::string::npos) << c.file;
    EXPECT_EQ(r.err.find("libasound"), std::string::npos) << c.file;
    EXPECT_EQ(r.err.find("libsndfile") != std::string::npos, c.file.ends_with(".flac")) << c.file;
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << c.file;
    EXPECT_EQ(info.samplerate, static_cast<int>(c.rate));
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(static_cast<double>(info.frames), c.seconds * c.rate, 1.0) << c.file;
    std::vector<short> frames(static_cast<size_t>(info.frames) * 2);
    sf_readf_short(f, frames.data(), info.frames);
    sf_close(f);
    int peak = 0;
    for (short s : frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 100) << c.file;  // the note sounds
  }
}

TEST(ModplayProgram, InfoTimelineAndFailures) {
  test::TempDisk disk;
  const auto song = disk.Write("song.xm", test::BuildXm(Fixture(2, {{0, 0, 49, 1}})));
  const auto empty = disk.Write("empty.xm", test::BuildXm(Fixture(2, {})));
  const auto bad = disk.Write("bad.xm", std::string(2000, 'x'));
  const std::vector<uint8_t> whole = test::BuildXm(Fixture(2, {{0, 0, 49, 1}}));
  const auto cut = disk.Write("cut.xm", std::vector<uint8_t>(whole.begin(), whole.end() - 10));
  auto r = test::RunChild(kProgram, {"--info", song.string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("name          modplay fixture\n", 0), 0u) << r.out;
  r = test::RunChild(kProgram, {"--timeline", song.string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(kTimelineHeader) + "\n0 0 0 3 125 0.061\n0 0 1 3 125 0.121\n");
  r = test::RunChild(kProgram, {"--trace", song.string()});
  EXPECT_EQ(r.exitCode, 0);
  // Two ticks before the first row (at speed 3), then the two rows of three ticks each.
  EXPECT_EQ(r.out.rfind(std::string(kTraceHeader) + "\n0 0 0 3 125 64 | ", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 2 + 6) << r.out;
  struct Failure {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  for (const Failure& f : {
           Failure{{"--info", bad.string()}, 4, "not a module of a known format"},
           Failure{{"--timeline", (disk.root() / "none.xm").string()}, 1, "cannot be opened"},
           Failure{{"--render", (disk.root() / "o.wav").string(), bad.string()}, 4, "known format"},
           Failure{
               {"--render", (disk.root() / "o.mp3").string(), song.string()}, 1, ".wav or .flac"},
           Failure{{"--timeline", empty.string()}, 1, "uses no channel"},
           Failure{{"--info"}, 64, "no module named"},
           Failure{{"--info", "--strict", cut.string()}, 6, "read error: the file is cut short"},
           // Without --strict a cut file plays; it is said once, and the exit is 0.
           Failure{{"--info", cut.string()},
                   0,
                   "modplay: " + cut.string() + " ends 10 bytes early; playing what is there\n"},
       }) {
    r = test::RunChild(kProgram, f.args);
    EXPECT_EQ(r.exitCode, f.code) << f.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(f.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(disk.root() / "o.wav"));
  r = test::RunChild(kProgram, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--separation N"), std::string::npos);
  r = test::RunChild(kProgram, {"--version"});
  EXPECT_EQ(r.out.rfind("modplay ", 0), 0u);
}

// Modules from an archive: every one of SONGS.ZIP in the archive's order; one by its path
// inside; a member that does not decode, and one that is not there, named with why.
TEST(ModplayProgram, ModulesFromAnArchive) {
  test::TempDisk disk;
  const auto tune = test::BuildXm(Fixture(2, {{0, 0, 49, 1}}));
  test::XmModule quiet = Fixture(3, {{0, 0, 49, 1}});
  quiet.name = "second tune";
  std::vector<test::ZipMember> members = {
      test::Member("README.TXT", test::Bytes("not a module")),
      test::Member("ONE.XM", tune, test::ZipMethod::kShrunk),
      test::Member("MORE/TWO.XM", test::BuildXm(quiet), test::ZipMethod::kDeflated)};
  const std::string songs = disk.Write("SONGS.ZIP", test::BuildZip(members)).string();
  auto r = test::RunChild(kProgram, {"--info", songs});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("file          " + songs + "/ONE.XM\nname          modplay fixture\n", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\n\nfile          " + songs + "/MORE/TWO.XM\nname          second tune\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
  r = test::RunChild(kProgram, {"--info", songs + "/more\\two.xm"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("name          second tune\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");

  // The member that does not decode fails in its place; the other is described.
  members[1].crc = 1;
  const std::string bad = disk.Write("BAD.ZIP", test::BuildZip(members)).string();
  r = test::RunChild(kProgram, {"--info", bad});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "modplay: cannot load " + bad +
                       "/ONE.XM: the file cannot be opened (ONE.XM in " + bad +
                       ": its CRC-32 does not match (the data is damaged))\n");
  EXPECT_NE(r.out.find("name          second tune\n"), std::string::npos) << r.out;
  r = test::RunChild(kProgram, {"--info", songs + "/NONE.XM"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "modplay: cannot load " + songs + "/NONE.XM: no NONE.XM in " + songs + "\n");
  const std::string none = disk.Write("NONE.ZIP", test::BuildZip({})).string();
  r = test::RunChild(kProgram, {"--info", none});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "modplay: cannot load " + none + ": it holds no module\n");
}

// Several songs: each that loads is described, rendered or timed in turn; each that does not
// says so in a line and the exit code is that of the first that failed.
TEST(ModplayProgram, AListOfSongs) {
  test::TempDisk disk;
  const std::string one =
      disk.Write("list/1.xm", test::BuildXm(Fixture(2, {{0, 0, 49, 1}}))).string();
  const std::string bad = disk.Write("list/2.xm", std::string(2000, 'x')).string();
  std::vector<uint8_t> it(1200, 0);
  std::copy_n("IMPM", 4, it.begin());
  const std::string impulse = disk.Write("list/3.it", it).string();
  test::XmModule longer = Fixture(4, {{0, 0, 49, 1}});
  longer.name = "longer";
  const std::string four = disk.Write("list/4.xm", test::BuildXm(longer)).string();
  const std::string none = (disk.root() / "none.xm").string();
  const std::string list = (disk.root() / "list").string();

  // The folder's modules in name order (2.xm is no module: the folder leaves it out), then
  // the files named after it.
  auto r = test::RunChild(kProgram, {"--info", list, bad, none});
  EXPECT_EQ(r.exitCode, 4) << r.err;  // 3.it, the first that failed
  EXPECT_EQ(r.err, "modplay: " + impulse +
                       ": an Impulse Tracker module; modplay plays MOD, S3M and XM\n"
                       "modplay: cannot load " +
                       bad +
                       ": not a module of a known format; modplay plays MOD, S3M and XM\n"
                       "modplay: cannot load " +
                       none + ": the file cannot be opened (there is no such file)\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') > 10, true);
  EXPECT_NE(r.out.find("file          " + one + "\nname          modplay fixture\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("file          " + four + "\nname          longer\n"), std::string::npos);

  r = test::RunChild(kProgram, {"--timeline", one, four});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("# file " + one + "\n" + kTimelineHeader + "\n0 0 0 3 125 0.061\n", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("# file " + four + "\n"), std::string::npos);

  // Into one file, one after another: the two songs' lengths together; into a folder, a file
  // each, named after the module.
  const std::string all = (disk.root() / "all.wav").string();
  r = test::RunChild(kProgram, {"--render", all, one, bad, four});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.out.find("(2 songs) to " + all), std::string::npos) << r.out;
  SF_INFO info{};
  SNDFILE* f = sf_open(all.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  const double once2 = (3 * 3 * 25 + 1) * 0.0008, once4 = (5 * 3 * 25 + 1) * 0.0008;
  EXPECT_NEAR(static_cast<double>(info.frames), (once2 + once4) * 44100, 2.0);
  const std::string folder = (disk.root() / "each").string() + "/";
  r = test::RunChild(kProgram, {"--render", folder, one, four, one});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"1.wav", "4.wav", "1-2.wav"})
    EXPECT_TRUE(std::filesystem::exists(folder + name)) << name << "\n" << r.out;
}

std::vector<short> ReadWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<short> frames(static_cast<size_t>(info.frames) * 2);
  sf_readf_short(f, frames.data(), info.frames);
  sf_close(f);
  return frames;
}

// One stem a channel that plays (a channel without a note has none): each channel alone with
// the song's channel count and amplification, so the stems add up to the mix. Sixteen
// channels: the card's frames are resampled, within half a step a stem and half the mix's.
TEST(ModplayProgram, StemsAddUpToTheMix) {
  test::TempDisk disk;
  test::XmModule m = Fixture(32, {});
  m.channels = 16;
  const uint8_t notes[] = {37, 44, 49, 56, 61, 68};
  const uint8_t channels[] = {0, 2, 3, 7, 11, 15};
  for (int i = 0; i < 6; ++i) {
    m.patterns[0].events.push_back({static_cast<uint8_t>(2 * i), channels[i], notes[i], 1,
                                    static_cast<uint8_t>(0x20 + 6 * i)});
    m.patterns[0].events.push_back(
        {static_cast<uint8_t>(20 + i), channels[i], 0, 0, 0, 0x0A, 0x04});
  }
  const std::string song = disk.Write("six.xm", test::BuildXm(m)).string();
  const std::string mix = (disk.root() / "mix.wav").string();
  const std::string stems = (disk.root() / "stems").string();
  const auto r = test::RunChild(kProgram, {"--render", mix, "--stems", stems, song});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("wrote 6 stems of " + song + " to " + stems), std::string::npos) << r.out;
  const std::vector<short> whole = ReadWav(mix);
  ASSERT_FALSE(whole.empty());
  std::vector<int> sum(whole.size(), 0);
  for (const uint8_t c : channels) {
    char name[32];
    std::snprintf(name, sizeof name, "/six.ch%02u.wav", c + 1u);
    const std::vector<short> stem = ReadWav(stems + name);
    ASSERT_EQ(stem.size(), whole.size()) << name;
    int peak = 0;
    for (size_t i = 0; i < stem.size(); ++i) {
      sum[i] += stem[i];
      peak = std::max(peak, std::abs(static_cast<int>(stem[i])));
    }
    EXPECT_GT(peak, 100) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(stems + "/six.ch02.wav")) << "no note: no stem";
  int worst = 0;
  size_t unclipped = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == 32767 || whole[i] == -32768) continue;
    ++unclipped;
    worst = std::max(worst, std::abs(sum[i] - whole[i]));
  }
  EXPECT_GT(unclipped, whole.size() / 2);
  EXPECT_LE(worst, 6 / 2);
}

// --loop N plays the song N times more; the pass after a loop starts where the song goes back.
TEST(ModplayRender, LoopsAndStart) {
  const test::XmModule m = Fixture(16, {{0, 0, 49, 1}, {8, 1, 61, 1}});
  struct Counter : pc::AudioSink {
    void Write(const int16_t* stereo, size_t frames) override {
      samples.insert(samples.end(), stereo, stereo + 2 * frames);
    }
    std::vector<int16_t> samples;
  };
  const auto render = [&](uint32_t loop, uint64_t start) {
    Options o;
    o.loop = loop;
    o.startNanos = start;
    Loaded l(m, o);
    EXPECT_EQ(l.error, player::control::PlayerError::kLoaded);
    EXPECT_TRUE(l.session->Start());
    Counter c;
    const SongRendered r = RenderSong(*l.session, c);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.frames * 2, c.samples.size());
    return c.samples;
  };
  const std::vector<int16_t> once = render(0, 0), thrice = render(2, 0);
  // One pass is 16 rows of 3 ticks of 25 interrupts of 0.8 ms, the first pass one interrupt
  // and a row more (the ticks before the first row).
  const size_t pass = static_cast<size_t>(16 * 3 * 25 * 0.0008 * 44100 + 0.5) * 2;
  EXPECT_NEAR(static_cast<double>(thrice.size()), static_cast<double>(once.size() + 2 * pass), 4);
  EXPECT_TRUE(std::equal(once.begin(), once.end(), thrice.begin()));
  // From 0.5 s on: the tail of the render from the start, sample for sample.
  const std::vector<int16_t> late = render(2, 500 * pc::kNanosPerMilli);
  ASSERT_LT(late.size(), thrice.size());
  EXPECT_TRUE(
      std::equal(late.begin(), late.end(), thrice.end() - static_cast<ptrdiff_t>(late.size())));
  EXPECT_EQ(thrice.size() - late.size(), 2 * static_cast<size_t>(0.5 * 44100));
}

using test::Slurp;
using test::WaitFor;

// The live display in a real terminal, steered by keys and ended by each way out.
TEST(ModplayProgram, LiveStatusUnderTmuxAndTheTerminalRestored) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  const auto song =
      disk.Write("song.xm", test::BuildXm(Fixture(64, {{0, 0, 49, 1}, {0, 3, 61, 1}})));
  const std::string root = disk.root().string();

  const auto shell = [](const std::string& c) { return std::system(c.c_str()); };
  std::string tmux;
  const auto pane = [&] {
    shell(tmux + "capture-pane -p > " + root + "/pane.txt");
    return Slurp(disk.root() / "pane.txt");
  };
  struct Way {
    const char* name;
    std::string quit;  // a tmux command
  };
  for (const Way& way : {Way{"q", "send-keys q"}, Way{"Ctrl-C", "send-keys C-c"},
                         Way{"SIGTERM", "run-shell 'kill -TERM $(cat " + root + "/pid)'"}}) {
    // A server of its own for each run, so none meets the last one's shutting down; its
    // socket lies in the test's folder, so nothing is left behind.
    tmux = "tmux -S " + root + "/tmux-" + way.name + ".sock ";
    std::filesystem::remove(disk.root() / "rc.txt");
    // The program's own process id, for the signal, then its exit code once it is done.
    ASSERT_EQ(shell(tmux + "new-session -d -x 100 -y 30 \"sh -c 'echo \\$\\$ > " + root +
                    "/pid; ASAN_OPTIONS=detect_leaks=0 exec " + kProgram + " --audio none " +
                    song.string() + "'; echo rc=\\$? > " + root + "/rc.txt; sleep 30\""),
              0);
    EXPECT_TRUE(WaitFor([&] { return pane().find("modplay fixture") != std::string::npos; }, 30))
        << pane();
    shell(tmux + "send-keys - - 1");
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::string p = pane();
          return p.find("volume 64/56") != std::string::npos &&
                 p.find(" 1M C-4") != std::string::npos && p.find(" 4  C-5") != std::string::npos;
        },
        10))
        << way.name << "\n"
        << pane();
    EXPECT_NE(pane().find("order   0/1"), std::string::npos);
    shell(tmux + way.quit);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(disk.root() / "rc.txt"); }, 20))
        << way.name;
    EXPECT_TRUE(WaitFor([&] { return Slurp(disk.root() / "rc.txt") == "rc=0\n"; }, 5))
        << way.name << " " << Slurp(disk.root() / "rc.txt");
    shell(tmux + "display -p '#{alternate_on}' > " + root + "/alt.txt");
    EXPECT_EQ(Slurp(disk.root() / "alt.txt"), "0\n") << way.name;  // back on the normal screen
    EXPECT_EQ(pane().find("modplay fixture"), std::string::npos) << way.name;
    shell(tmux + "kill-server 2>/dev/null");
  }
}

// Every key of the live display, pressed while the music plays on the sound thread (SDL's
// dummy device) or the pacer's, with seeks and a move to the next song and back: the
// ThreadSanitizer build runs this.
TEST(ModplayProgram, LiveStatusUnderTmuxTakesEveryKey) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  // Ten times a pattern of 3.8 s: long enough for the seeks.
  test::XmModule first = Fixture(64, {{0, 0, 49, 1}, {8, 3, 61, 1}});
  first.orders.assign(10, 0);
  const auto song = disk.Write("song.xm", test::BuildXm(first));
  test::XmModule second = Fixture(64, {{0, 1, 49, 1}});
  second.orders.assign(10, 0);
  second.name = "second tune";
  const auto other = disk.Write("other.xm", test::BuildXm(second));
  const std::string root = disk.root().string();
  const auto shell = [](const std::string& c) { return std::system(c.c_str()); };
  for (const std::string audio : {"none", "sdl"}) {
    SCOPED_TRACE(audio);
    // A server of its own for each run, so that none meets the last one's shutting down.
    const std::string tmux = "tmux -S " + root + "/tmux-" + audio + ".sock ";
    const auto pane = [&] {
      shell(tmux + "capture-pane -p > " + root + "/pane.txt");
      return Slurp(disk.root() / "pane.txt");
    };
    std::filesystem::remove(disk.root() / "rc.txt");
    ASSERT_EQ(shell(tmux + "new-session -d -x 100 -y 30 \"sh -c 'SDL_AUDIODRIVER=dummy " +
                    "ASAN_OPTIONS=detect_leaks=0 " + kProgram + " --audio " + audio + " " +
                    song.string() + " " + other.string() + "; echo rc=\\$? > " + root +
                    "/rc.txt; sleep 30'\""),
              0);
    ASSERT_TRUE(WaitFor([&] { return pane().find("modplay fixture") != std::string::npos; }, 30))
        << pane();
    // Each key a little apart, so that each meets the music at another moment.
    for (const char* key :
         {"Space", "Space", "Right", "Left", "+",    "-",   "-",     "<",     ">",  ">",    "r",
          "1",     "2",     "3",     "4",    "5",    "6",   "7",     "8",     "9",  "0",    "1",
          "=",     ",",     ".",     "Tab",  "Up",   "Tab", "i",     "NPage", "Up", "i",    "h",
          "?",     "Down",  "Down",  "m",    "s",    "s",   "u",     "Up",    "Up", "m",    "]",
          "]",     "[",     "]",     "BTab", "BTab", "n",   "Space", "p",     "[",  "Home", "End"})
      shell(tmux + "send-keys '" + key + "'; sleep 0.05");
    // The first song again, the master volume kept from song to song, its own mutes anew.
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::string p = pane();
          return p.find("modplay fixture") != std::string::npos &&
                 p.find("song 1 of 2") != std::string::npos &&
                 p.find("volume 64/60") != std::string::npos &&
                 p.find(" 1  C-4") != std::string::npos;
        },
        10))
        << pane();
    shell(tmux + "send-keys q");
    EXPECT_TRUE(WaitFor([&] { return Slurp(disk.root() / "rc.txt") == "rc=0\n"; }, 20))
        << Slurp(disk.root() / "rc.txt");
    shell(tmux + "kill-server 2>/dev/null");
  }
}

// A list live: each song once through and once more (--loop 1), from 0.5 s in, a file that
// does not load said in the status line and skipped, then the next song, and the end of the
// list ends the program with the failed file's code; the skipped file is said again on
// stderr once the terminal is back.
TEST(ModplayProgram, LiveStatusUnderTmuxPlaysTheList) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  const auto first = disk.Write("a.xm", test::BuildXm(Fixture(16, {{0, 0, 49, 1}})));
  test::XmModule m = Fixture(16, {{0, 1, 49, 1}});
  m.name = "third song";
  const auto third = disk.Write("c.xm", test::BuildXm(m));
  const std::string missing = (disk.root() / "b.xm").string();
  const std::string root = disk.root().string();
  const std::string tmux = "tmux -S " + root + "/tmux.sock ";
  const auto shell = [](const std::string& c) { return std::system(c.c_str()); };
  const auto pane = [&] {
    shell(tmux + "capture-pane -p > " + root + "/pane.txt");
    return Slurp(disk.root() / "pane.txt");
  };
  ASSERT_EQ(shell(tmux + "new-session -d -x 80 -y 25 \"sh -c 'ASAN_OPTIONS=detect_leaks=0 " +
                  kProgram + " --audio none --loop 1 --start 0.5 " + first.string() + " " +
                  missing + " " + third.string() + " 2> " + root + "/err.txt; echo rc=\\$? > " +
                  root + "/rc.txt; sleep 30'\""),
            0);
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string p = pane();
        return p.find("modplay fixture") != std::string::npos &&
               p.find("song 1 of 3") != std::string::npos &&
               p.find(" / 0:01.0 ") != std::string::npos;  // the length, once known
      },
      20))
      << pane();
  EXPECT_TRUE(WaitFor([&] { return pane().find("pass 2 of 2") != std::string::npos; }, 20))
      << pane();
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string p = pane();
        return p.find("third song") != std::string::npos &&
               p.find("song 3 of 3") != std::string::npos &&
               p.find("cannot load " + missing) != std::string::npos;
      },
      20))
      << pane();
  EXPECT_TRUE(WaitFor([&] { return Slurp(disk.root() / "rc.txt") == "rc=1\n"; }, 20))
      << Slurp(disk.root() / "rc.txt");
  EXPECT_EQ(
      Slurp(disk.root() / "err.txt"),
      "modplay: cannot load " + missing + ": the file cannot be opened (there is no such file)\n");
  shell(tmux + "kill-server 2>/dev/null");
}

}  // namespace
}  // namespace modplay
