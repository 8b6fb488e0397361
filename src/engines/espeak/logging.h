#pragma once

#include <QLoggingCategory>

// The engine's diagnostics, off by default; QT_LOGGING_RULES="lorvik.engine.*.debug=true"
// turns them all on (their names are in logging/categories.h).
Q_DECLARE_LOGGING_CATEGORY(lcTexts)  // the texts and messages: queued, stopped, heard, failed
Q_DECLARE_LOGGING_CATEGORY(lcEspeak) // synthesis with espeak-ng
Q_DECLARE_LOGGING_CATEGORY(lcAudio)  // playback through PulseAudio
