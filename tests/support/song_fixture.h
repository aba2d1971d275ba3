#pragma once
// A player whose disk holds one module file, loaded through the player's entry point.
#include <string>
#include <vector>

#include "player/control/entry_points.h"
#include "tests/support/mod_builder.h"
#include "tests/support/player_harness.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/temp_disk.h"
#include "tests/support/xm_builder.h"

namespace test {

class SongFixture {
 public:
  explicit SongFixture(pc::MachineConfig config = {})
      : harness(WithDisk(std::move(config), disk)) {}

  player::control::PlayerError Load(const std::vector<uint8_t>& bytes,
                                    const std::string& name = "SONG.XM") {
    disk.Write(name, bytes);
    return player::control::LoadModule(harness.player, name, 0, 1);
  }
  player::control::PlayerError Load(const XmModule& module) { return Load(BuildXm(module)); }
  player::control::PlayerError Load(const ModModule& module) {
    return Load(BuildMod(module), "SONG.MOD");
  }
  player::control::PlayerError Load(const S3mModule& module) {
    return Load(BuildS3m(module), "SONG.S3M");
  }

  player::Player& p() { return harness.player; }
  pc::Machine& machine() { return *harness.machine; }

  TempDisk disk;
  PlayerHarness harness;

 private:
  static pc::MachineConfig WithDisk(pc::MachineConfig c, const TempDisk& d) {
    c.diskRoot = d.root().string();
    return c;
  }
};

}  // namespace test
