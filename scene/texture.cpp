// PLACEHOLDER: to be replaced by the real implementation.
#include "scene/texture.h"
GLuint load_texture(const char*) { return 0; }
