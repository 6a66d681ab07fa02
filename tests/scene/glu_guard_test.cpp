// The loader's pixel buffer against the real GLU: gluBuild2DMipmaps must
// find nothing but our own memory wherever it reads. Each buffer ends right
// before a page that may not be touched (a guard page), and each mipmap
// build runs in a child process, so a read past the end shows as the
// child's death by SIGSEGV instead of taking the test program down.
#include "scene/texture.h"
#include "tests/support/gl_context.h"

#include <GL/glu.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

// A buffer of `bytes` bytes whose last byte is followed by a guard page.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t bytes)
    {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        span_ = ((bytes + page - 1) / page + 1) * page;
        void* mapping = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            return;
        }
        base_ = static_cast<std::uint8_t*>(mapping);
        if (mprotect(base_ + span_ - page, page, PROT_NONE) != 0) {
            munmap(base_, span_);
            base_ = nullptr;
            return;
        }
        data_ = base_ + span_ - page - bytes;
    }
    ~GuardedBuffer()
    {
        if (base_ != nullptr) {
            munmap(base_, span_);
        }
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t span_ = 0;
};

// Runs `work` in a child process; the child's wait status.
int status_of_child(const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        // A fault must end the child by the signal itself, also where a
        // sanitizer has a handler of its own for it.
        signal(SIGSEGV, SIG_DFL);
        signal(SIGBUS, SIG_DFL);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string describe(int status)
{
    if (WIFEXITED(status)) {
        return "exited with " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// The mipmaps of a width x height image built from a guarded buffer of
// `bytes` bytes that starts with the image's pixels, as the loader does.
int build_mipmaps_in_child(int width, int height, std::size_t bytes)
{
    return status_of_child([=] {
        GuardedBuffer buffer(bytes);
        if (buffer.data() == nullptr) {
            _exit(3);
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            buffer.data()[i] = static_cast<std::uint8_t>(i * 7);
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        _exit(glGetError() == GL_NO_ERROR ? 0 : 4);
    });
}

class GluSourceBuffer : public GlTest {};

// Without this, a passing size table would prove nothing: a read of the
// first byte past the buffer must kill the child.
TEST_F(GluSourceBuffer, GuardPageStopsAReadPastTheEnd)
{
    const int status = status_of_child([] {
        GuardedBuffer buffer(4 * 48);
        if (buffer.data() == nullptr) {
            _exit(3);
        }
        volatile std::uint8_t past = buffer.data()[4 * 48];
        _exit(past == 0 ? 0 : 1);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << describe(status);
}

// Images GLU reads one pixel past (a power-of-two width with a height that is
// not) and some it reads exactly; the loader's buffer must be safe for all.
TEST_F(GluSourceBuffer, MipmapsBuildWithoutReadingPastTheLoadersBuffer)
{
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {
        {1, 3}, {1, 47}, {1, 48}, {1, 100}, {2, 48}, {4, 100}, {16, 33}, {256, 3},  // over-read by GLU
        {1, 64}, {48, 1}, {64, 64}, {3, 5}, {1, 1},                                 // read exactly
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        std::size_t bytes = 0;
        ASSERT_TRUE(glu_source_buffer_bytes(size.width, size.height, bytes));
        const int status = build_mipmaps_in_child(size.width, size.height, bytes);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    }
}

TEST(GluSourceBufferBytes, HoldsThePixelsAndOneRowMoreOrRefusesWhatDoesNotFit)
{
    const std::size_t max = static_cast<std::size_t>(-1);
    struct Case {
        std::size_t width;
        std::size_t height;
        bool fits;
        std::size_t bytes;
    };
    const Case cases[] = {
        {1, 48, true, 4 * 49},
        {64, 64, true, 64 * 65 * 4},
        {3, 0, true, 12},
        {0, 5, true, 0},
        {1, max, false, 0},                  // one row more does not fit
        {1, max / 4 - 1, true, max / 4 * 4},  // the last height that fits
        {1, max / 4, false, 0},
        {max / 8, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::size_t bytes = 12345;
        EXPECT_EQ(glu_source_buffer_bytes(c.width, c.height, bytes), c.fits);
        if (c.fits) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

}  // namespace
