#pragma once
// The compression methods of PKZIP 0.8 to 1.1, which no library reads any more: Shrink
// (method 1), Reduce (methods 2 to 5) and Implode (method 6), after PKWARE's description of the
// ZIP format (its APPNOTE: "UnShrinking", "Expanding", "Imploding").
//
// None of the three streams marks its end: each decoder makes `size` bytes (the member's size
// from its header, or fewer to look at the start only) and stops. Each returns the reason in
// words when the data cannot be decoded, and never makes more than `size` bytes nor reads
// outside `in`; its work is bounded by the bytes it makes and the bits it reads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host::archive {

using DecodeError = std::optional<std::string>;

// Shrink: LZW of 9 to 13 bits with partial clearing.
DecodeError Unshrink(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>& out);

// Reduce with compression factor 1 to 4 (methods 2 to 5): follower sets, then runs and copies
// behind the DLE byte 144.
DecodeError Expand(std::span<const uint8_t> in, int factor, size_t size, std::vector<uint8_t>& out);

// Implode with a 4 KB or 8 KB window and two or three Shannon-Fano trees (bits 1 and 2 of the
// member's general purpose flags).
DecodeError Explode(std::span<const uint8_t> in, bool largeWindow, bool literalTree, size_t size,
                    std::vector<uint8_t>& out);

}  // namespace host::archive
