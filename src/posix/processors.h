#pragma once

namespace posix {

// How many processors this process may run on (its affinity mask, which a container or
// `taskset` narrows), at least one.
int availableProcessors();

} // namespace posix
