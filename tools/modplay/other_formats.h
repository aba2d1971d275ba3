#pragma once
// Modules of the formats the player does not play, known by their signatures, so that a
// refusal can say what the file is.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace modplay {

// What the file's first bytes say it is ("an Impulse Tracker module"), or nothing.
std::optional<std::string_view> OtherFormat(std::span<const uint8_t> start);

// The words every refusal of a format ends with.
inline constexpr std::string_view kFormatsPlayed = "modplay plays MOD, S3M and XM";

}  // namespace modplay
