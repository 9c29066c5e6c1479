// Random identifiers: version-4 UUIDs from the operating system's random source (not the
// engine's seeded one, so that every installation gets its own even with the same seed).
#pragma once

#include <string>

namespace platform {

// A new random UUID in its 36-character text form: lowercase hexadecimal digits in groups of
// 8, 4, 4, 4 and 12, separated by hyphens.
std::string NewUuid();

}  // namespace platform
