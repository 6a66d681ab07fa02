// The loader where the address space runs out, in a child process under an
// address-space limit (setrlimit): POSIX systems only.
#include "scene/texture.h"
#include "tests/scene/image_files.h"
#include "tests/support/sanitizer_options.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// An image that decodes (4096 x 4096 at one byte per pixel, run-length
// coded in a few bytes) but whose RGBA copy, four times larger, cannot be had
// under an address-space limit: the loader says so and returns 0 instead of
// writing through a null buffer. Runs in a child process of its own, with no
// GL context, since the refusal comes before any GL call.
TEST(LoadTextureDeathTest, RefusesAnImageItCannotAllocate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = dir.file("huge.bmp");
    // A run of two, then the end of the image: the rest stays index 0.
    write_bmp8_rle(path, 4096, 4096, {{0, 0, 0, 255}, {255, 255, 255, 255}}, {2, 1, 0, 1});

    auto load_under_limit = [&path, &dir] {
        // Room for what is mapped now plus the decoded image (17 MB, as the
        // decoder's output is read and once more as the surface made of
        // it), not for its 67 MB RGBA copy.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (56ul << 20);
        const rlimit address_space{limit, limit};
        setrlimit(RLIMIT_AS, &address_space);
        dup2(2, 1);  // let the death test see standard output
        const GLuint texture = load_texture(path.c_str());
        std::fflush(stdout);
        dir.remove();
        std::_Exit(texture == 0 ? 0 : 1);
    };
    // Under AddressSanitizer the refused allocation must come back as null,
    // as it does from the C library, instead of ending the process.
    const ScopedAsanOption null_on_failure("allocator_may_return_null=1");
    EXPECT_EXIT(load_under_limit(), testing::ExitedWithCode(0),
                "Bad image -- not true color!\nImage of 4096 x 4096 pixels is too large to load\n$");
}
