#include "tests/support/crowded_songs.h"

#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/xm_builder.h"

namespace test {

int8_t CrowdedByte(size_t i, int k) {
  return static_cast<int8_t>((i * 131 + static_cast<size_t>(k) * 17) ^ (i >> 9));
}

CrowdedSong CrowdedMod() {
  ModModule m;
  m.patterns = {ModPattern{}};
  for (int k = 0; k < 9; ++k) {
    ModSample s;
    for (size_t i = 0; i < 131070; ++i) s.data.push_back(CrowdedByte(i, k));
    m.samples.push_back(s);
    if (k > 0)
      m.patterns[0].cells.push_back(
          ModCell{static_cast<uint8_t>(k), 0, ModPeriod("C-4"), static_cast<uint8_t>(k + 1)});
  }
  return {"MOD", BuildMod(m), "SONG.MOD", 9, 131070};
}

CrowdedSong CrowdedS3m() {
  S3mModule m;
  m.patterns = {S3mPattern{}};
  for (int k = 0; k < 17; ++k) {
    S3mSample s;
    for (size_t i = 0; i < 64000; ++i)
      s.data.push_back(static_cast<uint8_t>(CrowdedByte(i, k) + 128));  // unsigned
    m.instruments.push_back(s);
    if (k > 0)
      m.patterns[0].events.push_back(
          S3mEvent{static_cast<uint8_t>(k), 0, 0x40, static_cast<uint8_t>(k + 1)});
  }
  return {"S3M", BuildS3m(m), "SONG.S3M", 17, 64000};
}

CrowdedSong CrowdedXm() {
  XmModule m;
  m.channels = 1;
  m.patterns = {XmPattern{.rows = 8}};
  for (int k = 0; k < 5; ++k) {
    XmInstrument in;
    XmSample s;
    for (size_t i = 0; i < 240000; ++i) s.data.push_back(CrowdedByte(i, k));
    in.samples = {s};
    m.instruments.push_back(in);
    if (k > 0)
      m.patterns[0].events.push_back(
          XmEvent{static_cast<uint8_t>(k), 0, XmNote("C-4"), static_cast<uint8_t>(k + 1)});
  }
  return {"XM", BuildXm(m), "SONG.XM", 5, 240000};
}

}  // namespace test
