#include "tests/support/s3m_builder.h"

#include <algorithm>

#include "tests/support/byte_writer.h"

namespace test {

namespace {

std::vector<uint8_t> PackedRows(const S3mPattern& p) {
  std::vector<uint8_t> d;
  for (uint8_t r = 0; r < 64; ++r) {
    for (const S3mEvent& e : p.events) {
      if (e.row != r) continue;
      const bool note = e.note != 0xFF || e.instrument != 0;
      const bool volume = e.volume != 0xFF;
      const bool command = e.command != 0 || e.info != 0;
      d.push_back(static_cast<uint8_t>((e.channel & 31) | (note ? 0x20 : 0) | (volume ? 0x40 : 0) |
                                       (command ? 0x80 : 0)));
      if (note) {
        d.push_back(e.note);
        d.push_back(e.instrument);
      }
      if (volume) d.push_back(e.volume);
      if (command) {
        d.push_back(e.command);
        d.push_back(e.info);
      }
    }
    d.push_back(0);
  }
  return d;
}

}  // namespace

std::vector<uint8_t> BuildS3m(const S3mModule& m) {
  ByteWriter w;
  w.Text(m.name, 28);
  w.U8(0x1A);
  w.U8(16);
  w.U16(0);
  w.U16(static_cast<uint32_t>(m.orders.size()));
  w.U16(m.instrumentCountWord >= 0 ? static_cast<uint32_t>(m.instrumentCountWord)
                                   : static_cast<uint32_t>(m.instruments.size()));
  w.U16(m.patternCountWord >= 0 ? static_cast<uint32_t>(m.patternCountWord)
                                : static_cast<uint32_t>(m.patterns.size()));
  w.U16(m.flags);
  w.U16(m.createdWith);
  w.U16(m.fileFormat);
  w.Text("SCRM", 4);
  w.U8(m.globalVolume);
  w.U8(m.speed);
  w.U8(m.tempo);
  w.U8(m.masterVolume);
  w.U8(0);
  w.U8(m.panTable ? 0xFC : 0);
  while (w.bytes.size() < 0x40) w.U8(0);
  for (uint8_t c : m.channelSettings) w.U8(c);

  for (uint8_t o : m.orders) w.U8(o);
  const size_t instrumentPointers = w.bytes.size();
  for (size_t i = 0; i < m.instruments.size(); ++i) w.U16(0);
  const size_t patternPointers = w.bytes.size();
  for (size_t i = 0; i < m.patterns.size(); ++i) w.U16(0);
  if (m.panTable)
    for (uint8_t p : m.pans) w.U8(p);

  w.Align();
  w.bytes.resize(w.bytes.size() + m.gapBeforeInstruments, 0);
  std::vector<size_t> headers;
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const S3mSample& s = m.instruments[i];
    const uint16_t para = w.Align();
    w.PutU16(instrumentPointers + 2 * i, para);
    headers.push_back(w.bytes.size());
    w.U8(s.type);
    w.Text("", 12);
    w.U8(0);
    w.U16(0);  // data parapointer, below
    const uint32_t perFrame = ((s.flags & 4) ? 2u : 1u) * ((s.flags & 2) ? 2u : 1u);
    w.U32(s.length >= 0 ? static_cast<uint32_t>(s.length)
                        : static_cast<uint32_t>(s.data.size() / perFrame));
    w.U32(s.loopBegin);
    w.U32(s.loopEnd);
    w.U8(s.volume);
    w.U8(0);
    w.U8(0);
    w.U8(s.flags);
    w.U32(s.c2Speed);
    w.Text("", 12);
    w.Text(s.name, 28);
    w.Text(s.type == 1 ? "SCRS" : "", 4);
  }
  for (size_t j = 0; j < m.patterns.size(); ++j) {
    const S3mPattern& p = m.patterns[j];
    if (p.noPointer) continue;
    std::vector<uint8_t> rows = PackedRows(p);
    // A longer length word comes with that many bytes: the rows, then zeros.
    if (p.lengthWord > static_cast<int>(rows.size()))
      rows.resize(static_cast<size_t>(p.lengthWord), 0);
    w.PutU16(patternPointers + 2 * j, w.Align());
    w.U16(static_cast<uint32_t>(p.lengthWord >= 0 ? p.lengthWord : static_cast<int>(rows.size())));
    w.bytes.insert(w.bytes.end(), rows.begin(), rows.end());
  }
  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const uint16_t para = w.Align();
    w.PutU16(headers[i] + 0x0E, para);
    w.bytes.insert(w.bytes.end(), m.instruments[i].data.begin(), m.instruments[i].data.end());
  }
  if (m.padded && w.bytes.size() < 1084) w.bytes.resize(1084, 0);
  return std::move(w.bytes);
}

}  // namespace test
