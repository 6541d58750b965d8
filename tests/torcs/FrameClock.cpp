// Preloaded into the game: writes the wall clock (ms since the epoch, as `date +%s%3N`) of
// every frame the game shows, one line per glXSwapBuffers, to the file named by
// KORVANTA_FRAME_LOG. A game that reads its keys once per frame sees a press and release only
// when a frame boundary lies between them: this log tells where the boundaries were.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using SwapBuffers = void (*)(void* display, unsigned long drawable);

extern "C" void glXSwapBuffers(void* display, unsigned long drawable) {
    static SwapBuffers real;
    static std::FILE* log;
    if (!real) {
        real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
        const char* name = getenv("KORVANTA_FRAME_LOG");
        if (name) log = std::fopen(name, "w");
    }
    real(display, drawable);
    if (log) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(log, "%lld\n", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        std::fflush(log);
    }
}
