#pragma once

#include "bench.h"

#include <QString>

#include <initializer_list>

namespace bench {

// The EPUBs the key and screen reader figures read, pandoc writes in the scratch folder's
// epub/ on the run's first call and the run's later calls reuse.

// 100,000 sentences in 826 chapters.
QString hundredThousandSentenceBook(const Bench& bench);
// Eleven lines: a title, a heading and three paragraphs of three sentences.
QString elevenLineBook(const Bench& bench);

// Waits until a book's conversion has ended in each program: what is measured then is measured
// on the whole book.
void waitUntilAllIn(std::initializer_list<const ProgramRun*> runs);

} // namespace bench
