// The sprite decoder's sandbox left out: for the decoder that the tests run
// under qemu-user, where no sandbox can be made and the real decoder refuses
// to decode (tests/CMakeLists.txt). Never part of the program.
#include "scene/decoder_sandbox.h"

std::string confine_decoder()
{
    return {};
}
