// The sprite image this program ships, known byte for byte when it is
// built. Decoding exactly those bytes cannot go astray (the tests decode
// them on every build), so they need neither a decoding child nor the
// decoder process that forks one: the usual start-up costs no second
// process at all.
#pragma once

#include <optional>
#include <vector>

// The file's bytes, read once, when they are exactly the shipped sprite's;
// nothing when they are not, or when the file is not a regular file that
// can be read. A file other than the one compared cannot slip in: the
// bytes returned are the ones compared.
std::optional<std::vector<unsigned char>> read_if_shipped_sprite(const char* file_name);
