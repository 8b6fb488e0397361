#pragma once

#include "documents/pdf/pagetext.h"

#include <poppler-document.h>

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace documents::pdf {

// Reads a document's pages: given one copy of the document, on the caller's thread as they
// are asked for; given several, on threads of their own, one copy each (a document is not to
// be shared between threads), first the pages asked for ahead, then all in order, a few pages
// ahead of the reader at the most, so that memory stays bounded on any length.
class PageSource {
public:
    // `documents` are the same file opened once per thread; `ahead` the pages wanted first;
    // `read` pages already read.
    PageSource(std::vector<std::unique_ptr<poppler::document>> documents, std::vector<int> ahead,
               std::map<int, PageText> read = {});
    // Stops the threads, at the end of the page each is reading.
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    // Waits for the page's text; it stays here until taken. Rethrows what a thread failed with.
    const PageText& peek(int page);
    // Waits for the page's text and hands it over; pages are taken in order, each once.
    PageText take(int page);

private:
    const int pages_;
    const std::vector<int> ahead_;
    const std::set<int> aheadSet_;
    const int pagesBeyondTaken_;
    std::vector<std::unique_ptr<poppler::document>> documents_;

    std::mutex mutex_;
    std::condition_variable pageDone_;
    std::condition_variable pageTaken_;
    size_t nextAhead_ = 0;
    int nextInOrder_ = 0;
    int taken_ = -1; // the last page taken
    std::map<int, PageText> done_;
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;

public:
    static PageText readPage(poppler::document& document, int page);

private:
    void read(poppler::document& document);
    // The next page for a thread to read, waiting for room; -1 when there is none.
    int nextPage(std::unique_lock<std::mutex>& lock);
    std::map<int, PageText>::iterator waitFor(int page, std::unique_lock<std::mutex>& lock);
};

} // namespace documents::pdf
