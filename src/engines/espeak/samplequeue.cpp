/*
 * Passes samples from one thread to another under a single mutex, keeping text ends as absolute
 * stream positions that stay valid while samples leave the front. The next sample queued gets
 * position takenCount_ plus the queue's size. append() advances audibleEnd_, endText() files it,
 * and takeReachedEnd() releases it once takenCount_ gets that far. Texts share one audibleEnd_, so
 * each must finish before the next begins.
 */
#include "samplequeue.h"

#include <algorithm>
#include <cstdlib>

namespace engines::espeak {

SampleQueue::SampleQueue(qsizetype capacity, qint16 audibleThreshold)
    : capacity_(capacity)
    , audibleThreshold_(audibleThreshold)
{
}

void SampleQueue::beginText(TextId id)
{
    std::lock_guard lock(mutex_);
    // A text with no audible sample thus ends where it began, not at the previous text's end.
    if (!isDroppedLocked(id))
        audibleEnd_ = takenCount_ + qsizetype(samples_.size());
}

bool SampleQueue::append(TextId id, std::span<const qint16> samples)
{
    std::unique_lock lock(mutex_);
    // A block larger than the whole queue still goes in once the queue is empty.
    roomOrDrop_.wait(lock, [&] {
        return isDroppedLocked(id) || samples_.empty() ||
               qsizetype(samples_.size() + samples.size()) <= capacity_;
    });
    if (isDroppedLocked(id))
        return false;
    const auto audible = [this](qint16 sample) { return std::abs(sample) > audibleThreshold_; };
    const auto lastAudible = std::find_if(samples.rbegin(), samples.rend(), audible);
    // With 100 taken, 50 queued and the last audible sample at index 6 of the block, the end is
    // 100 + 50 + 7 = 157.
    if (lastAudible != samples.rend())
        audibleEnd_ =
            takenCount_ + qsizetype(samples_.size()) + qsizetype(samples.rend() - lastAudible);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    return true;
}

void SampleQueue::endText(TextId id)
{
    std::lock_guard lock(mutex_);
    if (!isDroppedLocked(id))
        ends_.push_back({id, audibleEnd_});
}

qsizetype SampleQueue::take(std::span<qint16> out)
{
    std::lock_guard lock(mutex_);
    const auto count = std::min(out.size(), samples_.size());
    std::copy_n(samples_.begin(), count, out.begin());
    samples_.erase(samples_.begin(), samples_.begin() + qsizetype(count));
    takenCount_ += qsizetype(count);
    if (count > 0)
        roomOrDrop_.notify_all();
    return qsizetype(count);
}

std::optional<TextEnd> SampleQueue::takeReachedEnd()
{
    std::lock_guard lock(mutex_);
    // Ends are filed in stream order, so checking the front one is enough.
    if (ends_.empty() || ends_.front().position > takenCount_)
        return std::nullopt;
    const TextEnd end = ends_.front();
    ends_.pop_front();
    return end;
}

qint64 SampleQueue::takenCount() const
{
    std::lock_guard lock(mutex_);
    return takenCount_;
}

void SampleQueue::dropBefore(TextId firstKept)
{
    {
        std::lock_guard lock(mutex_);
        // A smaller number arriving later cannot revive dropped texts.
        firstKept_ = std::max(firstKept_, firstKept);
        // Discarded samples count as taken, so a kept text's end lying among them is still
        // reached.
        takenCount_ += qsizetype(samples_.size());
        samples_.clear();
        std::erase_if(ends_, [this](const TextEnd& end) { return isDroppedLocked(end.id); });
    }
    roomOrDrop_.notify_all();
}

bool SampleQueue::isDropped(TextId id) const
{
    std::lock_guard lock(mutex_);
    return isDroppedLocked(id);
}

TextId SampleQueue::firstKept() const
{
    std::lock_guard lock(mutex_);
    return firstKept_;
}

} // namespace engines::espeak
