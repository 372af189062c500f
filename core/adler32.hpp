#pragma once
// Adler-32, the check a zlib stream ends with, over whole runs of a body at memory speed: the
// same value zlib's adler32_z gives, summed 32 bytes at a time in vector lanes where the
// x86-64 baseline has them (SSE2), byte by byte elsewhere.
//   std::uint32_t a = core::adler32(core::kAdler32Start, first);  a = core::adler32(a, second);
// Pure integer arithmetic: every build and host gives the same value.
#include <cstdint>
#include <span>

namespace zorvane::core {

// The check of no bytes, where every running check begins.
inline constexpr std::uint32_t kAdler32Start = 1;

// The check of the bytes already summed into `adler` (a check, both halves below 65,521),
// followed by `bytes`.
[[nodiscard]] std::uint32_t adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);

// The same check byte by byte, as a machine without the vector lanes takes it: the path a save
// written here is checked by elsewhere, callable here so that it is tested here.
[[nodiscard]] std::uint32_t adler32_portable(std::uint32_t adler, std::span<const std::uint8_t> bytes);

}  // namespace zorvane::core
