// Thread names in the browser: Emscripten 3.1.6's C library has no pthread_setname_np. A
// browser worker's name is fixed when it starts, so naming one later is accepted and does
// nothing; the engine's workers run the same as named ones.
#include <pthread.h>

extern "C" int pthread_setname_np(pthread_t, const char*) {
    return 0;
}
