// Writes the fuzz targets' first inputs: small modules of each format built in code (every
// effect of each, loops, 16-bit and stereo samples, envelopes; the songs of the kept tick
// traces), the demo disk's files, and the
// modules named on the command line (cut to their first 64 KB), each with the option bytes
// its target reads first.
//
//   make_fuzz_seeds OUT_DIR DEMO_DIR [MODULE...]
// makes OUT_DIR/<target>/ for front_end_fuzz, playback_fuzz, ansi_view_fuzz and config_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/source_dir.h"
#include "tests/support/trace_songs.h"
#include "tests/support/xm_builder.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kLongestSeed = 0x10000;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteSeed(const fs::path& dir, const std::string& name, const Bytes& prefix,
               const Bytes& body) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(prefix.data()),
            static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(body.data()),
            static_cast<std::streamsize>(std::min(body.size(), kLongestSeed)));
}

std::vector<int8_t> Wave(size_t n) {
  std::vector<int8_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<int8_t>((i * 37) % 200 - 100);
  return w;
}

// Every command with a few parameters, a note on every other row.
Bytes EffectsMod(const std::string& signature, uint16_t channels) {
  test::ModModule m;
  m.signature = signature;
  m.channels = channels;
  m.orders = {0, 1, 0};
  m.restart = 1;
  m.patterns.resize(2);
  const uint8_t params[] = {0x00, 0x01, 0x37, 0xF0, 0x0F, 0xFF};
  int cell = 0;
  for (uint8_t command = 0; command < 16; ++command)
    for (uint8_t param : params) {
      const int row = cell % 64, pattern = cell / 64 % 2;
      const char* notes[] = {"C-4", "E-3", "G-5", "B-6", "C-3"};
      m.patterns[pattern].cells.push_back(test::ModCell{
          .row = static_cast<uint8_t>(row),
          .channel = static_cast<uint8_t>(cell % channels),
          .period = row % 2 ? uint16_t{0} : test::ModPeriod(notes[cell % 5]),
          .sample = static_cast<uint8_t>(cell % 3 + 1),
          .command = command,
          .param =
              command == 0xE ? static_cast<uint8_t>((cell % 16) << 4 | (param & 0x0F)) : param});
      ++cell;
    }
  m.samples = {test::ModSample{.name = "loop",
                               .data = Wave(512),
                               .finetune = 3,
                               .loopStartWords = 16,
                               .loopLengthWords = 64},
               test::ModSample{.name = "plain", .data = Wave(300), .volume = 40},
               test::ModSample{.name = "tune", .data = Wave(64), .finetune = 0x0F}};
  return test::BuildMod(m);
}

Bytes EffectsS3m(bool panTable, uint16_t flags) {
  test::S3mModule m;
  m.orders = {0, 0xFE, 1, 0, 0xFF};
  m.flags = flags;
  m.panTable = panTable;
  for (size_t i = 0; i < m.pans.size(); ++i) m.pans[i] = static_cast<uint8_t>(0x20 | (i % 16));
  m.patterns.resize(2);
  const uint8_t infos[] = {0x00, 0x01, 0x0F, 0xF1, 0x37, 0xFF, 0xE3, 0x1F};
  int event = 0;
  for (uint8_t command = 1; command <= 26; ++command)
    for (uint8_t info : infos) {
      const int row = event % 64, pattern = event / 64 % 2;
      m.patterns[pattern].events.push_back(test::S3mEvent{
          .row = static_cast<uint8_t>(row),
          .channel = static_cast<uint8_t>(event % 4),
          .note = row % 3 == 0 ? static_cast<uint8_t>(0x40 + event % 12) : uint8_t{0xFF},
          .instrument = static_cast<uint8_t>(event % 3 + 1),
          .volume = static_cast<uint8_t>(event % 5 == 0 ? 0xFF : event % 65),
          .command = command,
          .info = info});
      ++event;
    }
  Bytes sixteen(600);
  for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<uint8_t>(i * 13);
  m.instruments = {
      test::S3mSample{
          .name = "loop", .data = Bytes(400, 0x90), .loopBegin = 100, .loopEnd = 380, .flags = 1},
      test::S3mSample{.name = "sixteen", .data = sixteen, .flags = 4, .c2Speed = 22050},
      test::S3mSample{.name = "stereo", .data = Bytes(256, 0x70), .flags = 2, .c2Speed = 0}};
  return test::BuildS3m(m);
}

Bytes EffectsXm(uint16_t channels, bool plain) {
  test::XmModule m;
  m.channels = channels;
  m.orders = {0, 1, 2, 1};
  m.restartPosition = 1;
  m.patterns = {test::XmPattern{.rows = 64, .plain = plain}, test::XmPattern{.rows = 32},
                test::XmPattern{.rows = 1}};
  int event = 0;
  for (uint8_t type = 0; type < 36; ++type)
    for (uint8_t param : {uint8_t{0x00}, uint8_t{0x0F}, uint8_t{0x31}, uint8_t{0xF2}}) {
      const int rows = event % 2 ? 32 : 64;
      m.patterns[event % 2].events.push_back(test::XmEvent{
          .row = static_cast<uint8_t>(event / 2 % rows),
          .channel = static_cast<uint8_t>(event % channels),
          .note = static_cast<uint8_t>(event % 7 == 6 ? 97 : 1 + event * 5 % 96),
          .instrument = static_cast<uint8_t>(event % 3),
          .volume = static_cast<uint8_t>(0x10 + event * 11 % 0xF0),
          .type = type,
          .param =
              type == 0x0E ? static_cast<uint8_t>((event % 16) << 4 | (param & 0x0F)) : param});
      ++event;
    }
  test::XmInstrument a{.name = "enveloped"};
  a.samples = {test::XmSample{.name = "loop",
                              .data = test::SineWave(500, 50, 100),
                              .loopStart = 100,
                              .loopLength = 300,
                              .loopType = 1,
                              .finetune = -20,
                              .relativeNote = -13},
               test::XmSample{.name = "pingpong",
                              .data = test::SineWave(300, 30, 8000),
                              .sixteenBit = true,
                              .loopStart = 40,
                              .loopLength = 200,
                              .loopType = 2,
                              .pan = 20}};
  for (size_t i = 0; i < a.keymap.size(); ++i) a.keymap[i] = static_cast<uint8_t>(i % 2);
  a.volumeEnvelope = {.points = {{0, 64}, {10, 20}, {30, 50}, {60, 0}},
                      .type = 7,
                      .sustain = 1,
                      .loopStart = 1,
                      .loopEnd = 2};
  a.panEnvelope = {.points = {{0, 0}, {20, 64}, {40, 32}}, .type = 5, .loopStart = 0, .loopEnd = 2};
  a.vibratoType = 1, a.vibratoSweep = 10, a.vibratoDepth = 8, a.vibratoRate = 20;
  a.fadeout = 0x400;
  test::XmInstrument b{.name = "empty"};
  test::XmInstrument c{.name = "short"};
  c.samples = {test::XmSample{.data = test::SineWave(64, 16, 60), .volume = 30}};
  m.instruments = {a, b, c};
  return test::BuildXm(m);
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

std::string TallText(int rows) {
  std::string s;
  for (int i = 0; i < rows; ++i)
    s += "\x1b[" + std::to_string(30 + i % 8) + ";" + std::to_string(40 + i / 8 % 8) + "mrow " +
         std::to_string(i) + "\x1b[0m\r\n";
  return s;
}

// The option bytes of a decoder's size.
Bytes SizeBytes(uint32_t size) {
  return {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
          static_cast<uint8_t>(size >> 16)};
}

uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n; i-- > 0;) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

// Each member's compressed data of a real ZIP, for the decoder of its method, found through the
// local headers.
void DecoderSeeds(const fs::path& out, const std::string& name, const Bytes& zip) {
  for (size_t at = 0; at + 30 <= zip.size() && Le(zip, at, 4) == 0x04034b50;) {
    const uint32_t flags = Le(zip, at + 6, 2), method = Le(zip, at + 8, 2);
    const uint32_t packed = Le(zip, at + 18, 4), size = Le(zip, at + 22, 4);
    const size_t data = at + 30 + Le(zip, at + 26, 2) + Le(zip, at + 28, 2);
    if (data + packed > zip.size()) return;
    const Bytes body(zip.begin() + static_cast<ptrdiff_t>(data),
                     zip.begin() + static_cast<ptrdiff_t>(data + packed));
    const std::string seed = name + "-" + std::to_string(at);
    Bytes options = SizeBytes(std::min<uint32_t>(size, 1u << 20));
    if (method == 1) WriteSeed(out / "shrink_fuzz", seed, options, body);
    if (method >= 2 && method <= 5) {
      options.insert(options.begin(), static_cast<uint8_t>(method - 2));
      WriteSeed(out / "reduce_fuzz", seed, options, body);
    }
    if (method == 6) {
      options.insert(options.begin(), static_cast<uint8_t>(flags));
      WriteSeed(out / "implode_fuzz", seed, options, body);
    }
    at = data + packed;
  }
}

void ArchiveSeeds(const fs::path& out, const fs::path& demo) {
  const fs::path archives = out / "archive_fuzz";
  std::vector<test::ArchiveFile> files;
  for (const char* name : {"CONFIG.KTZ", "INFO.ANS", "DEMO.XM"})
    files.push_back({std::string("DISK/") + name, ReadFile(demo / name)});
  const auto zip = [&](test::ZipMethod method) {
    std::vector<test::ZipMember> members;
    for (const auto& f : files) members.push_back(test::Member(f.name, f.data, method));
    return test::BuildZip(members);
  };
  WriteSeed(archives, "stored.zip", {}, zip(test::ZipMethod::kStored));
  WriteSeed(archives, "deflated.zip", {}, zip(test::ZipMethod::kDeflated));
  WriteSeed(archives, "shrunk.zip", {}, zip(test::ZipMethod::kShrunk));
  WriteSeed(archives, "nested.zip", {},
            test::BuildZip({test::Member("IN.ZIP", zip(test::ZipMethod::kDeflated))}));
  WriteSeed(archives, "demo.7z", {}, test::WriteArchive(test::WrittenFormat::k7z, files));
  WriteSeed(archives, "demo.tar", {}, test::WriteArchive(test::WrittenFormat::kTar, files));
  WriteSeed(archives, "demo.tgz", {}, test::WriteArchive(test::WrittenFormat::kTarGzip, files));
  WriteSeed(archives, "config.iso", {}, test::WriteArchive(test::WrittenFormat::kIso, {files[0]}));
  for (int method : {0, 1, 4})
    if (const auto arj = test::MakeArj(files, method))
      WriteSeed(archives, "demo" + std::to_string(method) + ".arj", {}, *arj);

  // Each decoder starts from something even without the real archives: zeros, which make empty
  // follower sets and a literal, and trees of all lengths 16 (invalid: too many codes).
  WriteSeed(out / "reduce_fuzz", "zeros", Bytes{3, 100, 0, 0}, Bytes(300, 0));
  WriteSeed(out / "implode_fuzz", "zeros", Bytes{6, 100, 0, 0}, Bytes(300, 0));

  // A Shrink stream that clears its table in part.
  Bytes noise(24000);
  uint32_t x = 7;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24 & 0x3F);
  WriteSeed(out / "shrink_fuzz", "clears", SizeBytes(static_cast<uint32_t>(noise.size())),
            test::Shrink(noise));

  const fs::path real = test::ArchivesDir();
  std::error_code ec;
  for (fs::recursive_directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() == ".md" ||
        it->path().extension() == ".tsv")
      continue;
    const Bytes bytes = ReadFile(it->path());
    const std::string name = "real-" + it->path().filename().string();
    WriteSeed(archives, name, {}, bytes);
    DecoderSeeds(out, name, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR DEMO_DIR [MODULE...]\n");
    return 64;
  }
  const fs::path out = argv[1], demo = argv[2];
  const fs::path frontEnd = out / "front_end_fuzz", playback = out / "playback_fuzz",
                 ansiView = out / "ansi_view_fuzz", config = out / "config_fuzz";

  std::vector<std::pair<std::string, Bytes>> modules = {
      {"effects4.mod", EffectsMod("M.K.", 4)}, {"effects8.mod", EffectsMod("OCTA", 8)},
      {"effects6.mod", EffectsMod("6CHN", 6)}, {"effects32.mod", EffectsMod("32CH", 32)},
      {"effects.s3m", EffectsS3m(false, 0)},   {"pantable.s3m", EffectsS3m(true, 0x50)},
      {"effects4.xm", EffectsXm(4, false)},    {"plain8.xm", EffectsXm(8, true)},
      {"demo.xm", ReadFile(demo / "DEMO.XM")},
  };
  for (const test::TraceSong& s : test::TraceSongs())
    if (!s.pit) modules.emplace_back("trace-" + s.file, s.bytes);
  for (int i = 3; i < argc; ++i) {
    const fs::path p = argv[i];
    modules.emplace_back("corpus-" + std::to_string(i - 3) + "-" + p.filename().string(),
                         ReadFile(p));
  }
  for (const auto& [name, bytes] : modules) {
    // Front end: plain, without upload over a file of holes, by DMA, with little memory below
    // the staging buffer, with little memory in all.
    WriteSeed(frontEnd, name + ".plain", {0, 0}, bytes);
    WriteSeed(frontEnd, name + ".noupload", {5, 0}, bytes);
    if (name.rfind("corpus", 0) == 0) continue;
    WriteSeed(frontEnd, name + ".dma", {2, 0}, bytes);
    WriteSeed(frontEnd, name + ".room", {0, 6}, bytes);
    WriteSeed(frontEnd, name + ".little", {0x20, 3}, bytes);
    WriteSeed(frontEnd, name + ".offset", {0x08, 0}, Bytes(1, 0x55));
  }
  for (const auto& [name, bytes] : modules) {
    WriteSeed(playback, name + ".holes", {0x40, 1}, bytes);
    if (name.rfind("corpus", 0) == 0) continue;
    WriteSeed(playback, name + ".upload", {0x01, 0}, bytes);
    WriteSeed(playback, name + ".pit", {0x3E, 0}, bytes);
  }

  const Bytes info = ReadFile(demo / "INFO.ANS");
  const std::vector<std::pair<std::string, Bytes>> texts = {
      {"demo", info},
      {"tall", Text(TallText(300))},
      {"controls",
       Text("\x1b[2J\x1b[10;20Hplace\x1b[s\x1b[5A\x1b[3Bup\x1b[40Cright\x1b[80Dleft\x1b[u"
            "\x1b[Kback\x1b[1;5;7;33;44mblink\x1b[m\x1b[?7h\t\ttab\b\b\x0b\x0chome\a\r\n"
            "\x1b[255;255H\x1b[0;0f\x1b[99999999999m\x1b\x1b[\x1a after")},
      {"lines", Text(std::string(300, '\n') + std::string(2000, 'x'))},
  };
  for (const auto& [name, bytes] : texts)
    for (uint8_t keys = 0; keys < 8; ++keys)
      WriteSeed(ansiView, name + "." + std::to_string(keys), {keys}, bytes);
  WriteSeed(ansiView, "draw", {8}, info);

  WriteSeed(config, "demo", {}, ReadFile(demo / "CONFIG.KTZ"));
  WriteSeed(config, "ultrasnd", {}, Text("220,1,1,11,7"));
  WriteSeed(config, "ultrasnd-high", {}, Text("260,7,5,15,5"));

  ArchiveSeeds(out, demo);
  return 0;
}
