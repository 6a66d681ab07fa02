// Failures below SDL that would end the process on their own, with status 1
// and a text that is not ours, while the first video mode is set up: an
// error of the window system (for instance an X error from creating a GL
// context when no GL driver can be loaded) and a fatal error of GLUT (for
// instance when its own display connection fails). Both are turned into the
// failure of the video mode.
#pragma once

// Arms the trap; call it before the first SDL_SetVideoMode. From then on an
// error of the window system is recorded instead of ending the process, and
// a fatal error of GLUT ends the process as a video mode that can't be set
// (its own text goes to standard error first).
void trap_video_mode_errors();

// Whether an error of the window system has been recorded since the trap
// was armed. Disarms that part of the trap: later errors go to the handler
// that was in place before.
bool video_mode_errors_seen();
