// Disks from archives: the decoders of PKZIP's old methods on the real archives of
// ../shared/archives (bytes made a second), and what finding the disk in a 1 MB archive adds to
// the start.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "host/archive/archive.h"
#include "host/archive/disk_finder.h"
#include "host/archive/pkzip_methods.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/zip_builder.h"

namespace {

namespace archive = host::archive;

// Decodes every member of a real archive; counts the bytes made.
void DecodeRealArchive(benchmark::State& state, const char* name) {
  std::string error;
  const archive::Blob blob = archive::MapFile((test::ArchivesDir() / name).string(), &error);
  if (!error.empty()) {
    state.SkipWithError(("needs " + (test::ArchivesDir() / name).string()).c_str());
    return;
  }
  uint64_t made = 0;
  for (auto _ : state) {
    archive::Opened o = archive::OpenArchive(blob, std::make_shared<archive::Budget>());
    for (size_t i = 0; i < o.archive->members().size(); ++i) {
      const archive::Extracted e = o.archive->Extract(i);
      if (!e.bytes) state.SkipWithError(e.error.c_str());
      made += e.bytes ? e.bytes->size() : 0;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(made));
}
// Shrink, Reduce with each factor, Implode (4 KB window, two trees), with the members they
// store (a few bytes) and Deflate for comparison.
BENCHMARK_CAPTURE(DecodeRealArchive, Shrink, "pkzip/PKZ110ES.ZIP");
BENCHMARK_CAPTURE(DecodeRealArchive, Reduce1, "pkzip/PKZ80B1.ZIP");
BENCHMARK_CAPTURE(DecodeRealArchive, Reduce2, "pkzip/PKZ80B2.ZIP");
BENCHMARK_CAPTURE(DecodeRealArchive, Reduce3, "pkzip/PKZ80B3.ZIP");
BENCHMARK_CAPTURE(DecodeRealArchive, Reduce4, "pkzip/PKZ80B4.ZIP");
BENCHMARK_CAPTURE(DecodeRealArchive, Implode, "pkzip/PKZ110.ZIP");
BENCHMARK_CAPTURE(DecodeRealArchive, Deflate, "pkzip/PKZ204EX.ZIP");

// Text that Shrink compresses by half and that fills its table many times over.
void BM_UnshrinkWords(benchmark::State& state) {
  std::string text;
  uint32_t x = 1;
  while (text.size() < (1u << 20)) {
    for (uint32_t n = 2 + (x = x * 1103515245 + 12345) % 8; n > 0; --n)
      text += static_cast<char>('a' + (x = x * 1103515245 + 12345) % 26);
    text += ' ';
  }
  const std::vector<uint8_t> data = test::Bytes(text);
  const std::vector<uint8_t> packed = test::Shrink(data);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (archive::Unshrink(packed, data.size(), out)) state.SkipWithError("did not decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_UnshrinkWords);

// A disk in a 1 MB ZIP: its three files beside 60 members of 16 KB that do not compress, and
// the archive named as the disk is, found as the program finds it at its start.
class OneMegabyteZip {
 public:
  explicit OneMegabyteZip(bool nested) {
    std::vector<test::ZipMember> members;
    uint32_t x = 1;
    for (int i = 0; i < 60; ++i) {
      std::vector<uint8_t> noise(16384);
      for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
      members.push_back(
          test::Member("DATA/F" + std::to_string(i) + ".BIN", noise, test::ZipMethod::kDeflated));
    }
    for (const char* name : {"CONFIG.KTZ", "INFO.ANS", "DEMO.XM"}) {
      std::ifstream in(test::SourceDir() / "demo" / name, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      members.push_back(
          test::Member(std::string("DISK/") + name, bytes, test::ZipMethod::kDeflated));
    }
    std::vector<uint8_t> zip = test::BuildZip(members);
    if (nested) zip = test::BuildZip({test::Member("DISK.ZIP", zip)});
    size = zip.size();
    path = disk.Write("DISKS.ZIP", zip).string();
  }
  test::TempDisk disk;
  std::string path;
  size_t size = 0;
};

void FindTheDisk(benchmark::State& state, bool nested) {
  const OneMegabyteZip zip(nested);
  for (auto _ : state) {
    const archive::Resolved r = archive::ResolvePath(zip.path);
    const archive::Search s = archive::FindDisks(*r.place);
    if (s.disks.size() != 1) state.SkipWithError("no disk found");
    // The main line's first read.
    const pc::MemoryFolder::Entry* config = pc::FindEntry(*s.disks[0].folder, "CONFIG.KTZ");
    std::string why;
    benchmark::DoNotOptimize(config->file->Contents(&why));
  }
  state.SetLabel(std::to_string(zip.size >> 10) + " KB archive");
}
BENCHMARK_CAPTURE(FindTheDisk, InAZip, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindTheDisk, InAZipInAZip, true)->Unit(benchmark::kMillisecond);

}  // namespace
