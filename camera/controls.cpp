// PLACEHOLDER: to be replaced by the real implementation.
#include "camera/camera.h"
#include "scene/particles.h"
void process_controls() { step_particles(); }
