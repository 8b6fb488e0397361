#pragma once

#include "documents/pdf/pagetext.h"

#include <vector>

namespace documents::pdf {

// A run of lines read one after the other from top to bottom: one column of a band of
// columns, or lines that span the page's width.
using LineRun = std::vector<TextLine>;

// The page's lines in reading order. Columns are found by a vertical gap that the page's
// lines share; a band of columns is read column after column, and a line that spans the gap
// (a title above the columns, a full-width paragraph) ends the band.
std::vector<LineRun> readingOrder(std::vector<TextLine> lines);

} // namespace documents::pdf
