// Orvane::Rand::Get: random text from the kernel's random source.
//
// getranddata() makes `length` characters drawn from a character set (session
// tokens, security codes, salts), or raw bytes. Bytes come from getrandom(2)
// while that works, else from the random device; they are mapped to the set
// without bias (bytes at or above the largest multiple of the set's size are
// dropped, the rest taken modulo the size). Surplus characters stay in a
// per-process pool per set so short calls are cheap; a process that did not
// fill the pool (a forked child) empties it before use.
//
// There is no fallback to a predictable generator: when no source gives
// bytes, the call throws Exception::Rand::Unavailable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::Rand {
// Neither getrandom(2) nor the random device gave random bytes.
ORVANE_EXCEPTION_CLASS(Unavailable, Error, "Rand::Unavailable");
}  // namespace Orvane::Exception::Rand

namespace Orvane::Rand::Get {

// The default set: digits, upper-case letters, "_" and lower-case letters;
// safe in a cookie, a file name and the first line of a session file.
inline constexpr std::string_view DEFAULT_CHARACTERS =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
inline constexpr int NUMBER_OF_ASCII_CHARS = 256;
// Length when the caller gives none (or 0).
inline constexpr std::size_t DEFAULT_LENGTH = 16;
// Pool size per set, in units of 16 bytes, when the caller gives none.
inline constexpr std::size_t DEFAULT_PRELOAD = 4;
// Failed (would-block) reads of the random device before it is given up;
// each waits RANDOM_DEVICE_WAIT seconds for the device to become readable.
inline constexpr int MAX_FAILED_READS = 40;
inline constexpr double RANDOM_DEVICE_WAIT = 0.0125;
inline constexpr const char* RANDOM_DEVICE = "/dev/urandom";

// Asks for raw bytes (all 256 values, no mapping) instead of a set.
struct Binary {};
inline constexpr Binary BINARY{};

// `length` random characters of `characters` (each byte one character; 1 to
// 256 of them), DEFAULT_LENGTH for 0. `preload`: pool size in units of 16
// bytes (DEFAULT_PRELOAD when unset). Throws Exception::InvalidParameter for
// an empty set or one of more than 256 characters,
// Exception::Rand::Unavailable when no random source works.
std::string getranddata(std::size_t length = 0, std::string_view characters = DEFAULT_CHARACTERS,
                        std::optional<std::size_t> preload = std::nullopt);
// `length` raw random bytes.
std::string getranddata(std::size_t length, Binary, std::optional<std::size_t> preload = std::nullopt);
// The length given as text: empty takes the default; anything but decimal
// digits throws Exception::InvalidParameter.
std::string getranddata(std::string_view length, std::string_view characters = DEFAULT_CHARACTERS,
                        std::optional<std::size_t> preload = std::nullopt);

// Empties every pool.
void clear_pool();

// The mapping of random bytes to a set of n characters: bytes of value
// 256 - (256 mod n) or more are dropped (none when n divides 256), each other
// byte b becomes characters[b mod n].
std::string map_bytes(std::string_view characters, std::string_view bytes);

// getrandom(2) by its system call number, non-blocking: the number of bytes
// written to `buffer`, or -1 with errno set.
long _getrandom(std::size_t count, void* buffer);

// Seams for tests. The getrandom call to use (unset: _getrandom); setting
// it also forgets that an earlier call found getrandom unusable. The random
// device's path (unset: RANDOM_DEVICE).
void set_getrandom(std::function<long(std::size_t count, void* buffer)> fn);
void set_random_device(std::optional<std::string> path);

}  // namespace Orvane::Rand::Get
