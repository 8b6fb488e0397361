#pragma once

#include <QStringList>

#include <chrono>

namespace bench {

// What a figure may leave behind for the next: a program still reading plays into the next
// figure's sink, and a server still running loads the machine it measures on.

// The processes the benchmark started, directly or through others, that still run after
// `grace`, each named with its id ("lorvik 1234"); they are killed before this returns.
QStringList endLeftoverProcesses(std::chrono::milliseconds grace);

// The streams playing on the sound server in PULSE_SERVER after `grace`, each named by the
// program that plays it ("lorvik 1234"). Throws std::runtime_error when the server cannot be
// asked.
QStringList playingStreams(std::chrono::milliseconds grace);

} // namespace bench
