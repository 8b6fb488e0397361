#pragma once

#include "statistics.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <vector>

namespace bench {

// One line of the results: a figure as measured, what it is compared with, and the goal.
struct Row {
    QString figure;
    QString measured;
    QString baseline;
    QString ratio;
    QString goal;
    std::optional<bool> met; // empty where the row only shows how a figure grows
};

// The results, printed as a table with aligned columns.
class Table {
public:
    void add(Row row);
    void print(std::FILE* out) const;
    bool allGoalsMet() const;

private:
    std::vector<Row> rows_;
};

// "12.3 ms (11.9-13.0)": the median and the range of the runs.
QString inMilliseconds(const Summary& summary);
QString inMilliseconds(double milliseconds);
QString inMegabytes(const Summary& summary);
QString inMegabytes(double megabytes);
QString inMicroseconds(const Summary& summary);
QString inMicroseconds(double microseconds);
QString asRatio(double ratio);

} // namespace bench
