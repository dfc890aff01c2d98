#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr std::uint32_t FileAttributeReadOnly = 0x1;
constexpr std::uint32_t FileAttributeHidden = 0x2;
constexpr std::uint32_t FileAttributeDirectory = 0x10;
constexpr std::uint32_t FileAttributeNormal = 0x80;

// Attributes of an existing file, nullopt when it does not exist. The hidden bit is kept
// in a record below the state root, keyed by the file's canonical path.
std::optional<std::uint32_t> fileAttributes(const std::string &path);
bool setFileAttributes(const std::string &path, std::uint32_t attributes);

} // namespace platform
