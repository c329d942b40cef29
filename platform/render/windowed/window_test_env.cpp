// The surroundings of the windowed tests, set inside the test program so that they hold however
// it is started: SDL's offscreen video driver on Mesa's software OpenGL where no display is named,
// SDL's dummy audio driver unless a test picks another, and the leak checker told about what
// Mesa's and SDL's libraries keep for the life of the process (our own code stays checked).
#include <cstdlib>

namespace {
const bool kEnvironment = [] {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The software rasteriser would start a thread per core in every test; two match the cores
    // each windowed test asks the test runner for.
    setenv("LP_NUM_THREADS", "2", 0);
    return true;
}();
}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}
