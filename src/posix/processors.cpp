/*
 * Counts the processors set in the scheduler's affinity mask; a failed query gives 1.
 */
#include "posix/processors.h"

#include <sched.h>

namespace posix {

int availableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
}

} // namespace posix
