#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Started from the desktop's menu with no file, Lorvik asks the listener for one; started from
// a command line with no file, it shows the usage text, as it always has. The desktop entry
// tells the two apart: it starts Lorvik with LORVIK_ESCOLHER=1, and its file (%f) is empty
// when the entry is opened from the menu. Reading in a terminal, nothing is asked.
//
// Once Qt runs: the command line with the chosen file added where the listener chose one, as if
// it had been named there; the command line unchanged where nothing was to be asked. Nothing
// when the listener cancelled.
std::optional<QList<QByteArray>> withChosenFile(QList<QByteArray> arguments);
