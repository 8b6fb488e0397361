#include "documents/pdf/pagesource.h"

#include <poppler-page.h>

namespace documents::pdf {

PageSource::PageSource(std::vector<std::unique_ptr<poppler::document>> documents,
                       std::vector<int> ahead, std::map<int, PageText> alreadyRead)
    : pages_(documents.front()->pages())
    , ahead_(std::move(ahead))
    , aheadSet_(ahead_.begin(), ahead_.end())
    // Enough for every thread to have one page in hand and one done beside the reader's.
    , pagesBeyondTaken_(2 * int(documents.size()) + 1)
    , documents_(std::move(documents))
    , done_(std::move(alreadyRead))
{
    // One document is read on the caller's thread, page by page as it asks: handing pages
    // between two threads would cost more than it gains.
    if (documents_.size() > 1)
        for (const auto& document : documents_)
            threads_.emplace_back([this, &document] { read(*document); });
}

PageText PageSource::readPage(poppler::document& document, int page)
{
    // A page poppler cannot make has no text.
    if (const std::unique_ptr<poppler::page> made(document.create_page(page)); made)
        return readPageText(*made);
    return {};
}

PageSource::~PageSource()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    pageTaken_.notify_all();
    threads_.clear(); // joins them
}

int PageSource::nextPage(std::unique_lock<std::mutex>& lock)
{
    while (nextAhead_ < ahead_.size())
        if (const int page = ahead_[nextAhead_++]; !done_.contains(page))
            return page;
    while (nextInOrder_ < pages_ && aheadSet_.contains(nextInOrder_))
        ++nextInOrder_;
    pageTaken_.wait(lock, [&] {
        return stopping_ || failure_ || nextInOrder_ >= pages_ ||
               nextInOrder_ <= taken_ + pagesBeyondTaken_;
    });
    if (stopping_ || failure_ || nextInOrder_ >= pages_)
        return -1;
    return nextInOrder_++;
}

void PageSource::read(poppler::document& document)
{
    std::unique_lock lock(mutex_);
    for (int page = nextPage(lock); page >= 0; page = nextPage(lock)) {
        lock.unlock();
        PageText text;
        std::exception_ptr failure;
        try {
            text = readPage(document, page);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        done_.emplace(page, std::move(text));
        pageDone_.notify_all();
    }
}

std::map<int, PageText>::iterator PageSource::waitFor(int page, std::unique_lock<std::mutex>& lock)
{
    if (threads_.empty() && !done_.contains(page))
        done_.emplace(page, readPage(*documents_.front(), page));
    pageDone_.wait(lock, [&] { return failure_ || done_.contains(page); });
    if (failure_)
        std::rethrow_exception(failure_);
    return done_.find(page);
}

const PageText& PageSource::peek(int page)
{
    std::unique_lock lock(mutex_);
    return waitFor(page, lock)->second;
}

PageText PageSource::take(int page)
{
    std::unique_lock lock(mutex_);
    const auto done = waitFor(page, lock);
    PageText text = std::move(done->second);
    done_.erase(done);
    taken_ = page;
    lock.unlock();
    pageTaken_.notify_all();
    return text;
}

} // namespace documents::pdf
