#pragma once

#include <QtGlobal>

#include <sys/mman.h>

namespace text {

// Huge pages are this large on x86-64.
inline constexpr quintptr HugePageSize = quintptr(2) << 20;

// Asks the kernel to back the whole huge pages within [start, start + size) with transparent
// huge pages: filling fresh memory then faults once per 2 MiB instead of once per 4 KiB, which
// for hundreds of megabytes takes longer than copying them. This is advice: where the kernel
// has no huge pages to give, the memory fills as it would have, only slower.
inline void adviseHugePages(void* start, qsizetype size)
{
    const auto first = reinterpret_cast<quintptr>(start);
    const quintptr firstWhole = (first + HugePageSize - 1) & ~(HugePageSize - 1);
    const quintptr endWhole = (first + quintptr(size)) & ~(HugePageSize - 1);
    if (endWhole > firstWhole)
        madvise(reinterpret_cast<void*>(firstWhole), endWhole - firstWhole, MADV_HUGEPAGE);
}

} // namespace text
