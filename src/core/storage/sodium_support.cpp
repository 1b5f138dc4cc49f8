#include "core/storage/sodium_support.h"

#include <sodium.h>

bool ensureSodium()
{
    // sodium_init() is itself thread-safe and returns 1 once it has already run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
