#include "shipped_sprite.h"

#include "descriptor.h"
#include "stream_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

// Generated from the asset at build time (shipped_sprite_bytes.cpp).
extern const unsigned char SHIPPED_SPRITE_BYTES[];
extern const std::size_t SHIPPED_SPRITE_SIZE;

std::optional<std::vector<unsigned char>> read_if_shipped_sprite(const char* file_name)
{
    // Non-blocking, so that a FIFO of that name cannot hold the program up
    // before it is seen not to be a regular file.
    const Descriptor file(open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) != SHIPPED_SPRITE_SIZE) {
        return std::nullopt;
    }
    // Only the bytes compared are used, so bytes a writer appends meanwhile
    // change nothing.
    std::vector<unsigned char> bytes(SHIPPED_SPRITE_SIZE);
    if (!read_all(file.get(), bytes.data(), bytes.size()) ||
        std::memcmp(bytes.data(), SHIPPED_SPRITE_BYTES, bytes.size()) != 0) {
        return std::nullopt;
    }
    return bytes;
}
