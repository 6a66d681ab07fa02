// GLUT's own fatal errors end the program as a video mode that can't be set.
// GLUT opens an X connection of its own at start-up, after the program's
// display check has passed; a preloaded library makes that one connection
// fail and passes every other through.
#include "tests/e2e/harness/program_fixture.h"
#include "tests/support/sanitizer_options.h"

#include <cstdlib>

namespace e2e {
namespace {

class GlutFailure : public ProgramTest {};

TEST_F(GlutFailure, EndsAsAVideoModeThatCannotBeSet)
{
    // Kept after whatever the test run preloads already (the GL driver in
    // the sanitizer build).
    const char* preloaded = std::getenv("LD_PRELOAD");
    std::string preload = REFUSE_GLUT_DISPLAY_LIBRARY;
    if (preloaded != nullptr && *preloaded != '\0') {
        preload = std::string(preloaded) + ":" + preload;
    }
    Launch refused;
    refused.environment = {{"LD_PRELOAD", preload}, {"ASAN_OPTIONS", NO_LEAK_CHECK_ON_FATAL_EXIT}};
    launch(refused);
    const std::optional<ExitStatus> status = program().wait_exit(START_TIMEOUT);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exited_with(2)) << status->text();
    EXPECT_EQ(output(), std::string(VIDEO_MODE_FAILURE_LINE) + "\n");
    // The refused connection was GLUT's: its complaint is passed on.
    EXPECT_NE(program().error_output().find("GLUT: failed to open display"), std::string::npos)
        << program().error_output();
}

}  // namespace
}  // namespace e2e
