#pragma once
// The songs a command line names: a file as it is; a folder by the modules in it and in the
// folders and archives below it, in name order; an archive by the modules inside, in the
// archive's order. Each song is a path a session can load: a host file, or a member named
// through its archives ("SONGS.ZIP/MORE/TWO.XM").
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace modplay {

struct Playlist {
  std::vector<std::string> songs;
  // For stderr: members left out of archives, archives in a folder that cannot be read.
  std::vector<std::string> notes;
};

// A folder or an archive that holds no module stays in the list as itself, so that it fails
// in its place with its reason.
Playlist MakePlaylist(std::span<const std::string> arguments);

// The order to play `count` songs in: as given, or shuffled (the same seed, the same order).
std::vector<size_t> PlayOrder(size_t count, bool shuffle, uint64_t seed);

// Whether the first bytes of a file are those of a module: one the player plays, or one of
// another format that it names.
bool LooksLikeModule(std::span<const uint8_t> start);

}  // namespace modplay
