#pragma once

#include <QLoggingCategory>

// Diagnostics of the speech component, off by default; turn them on with
// QT_LOGGING_RULES="lorvik.espeak.debug=true;lorvik.audio.debug=true;lorvik.directss.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcEspeak)   // synthesis with espeak-ng
Q_DECLARE_LOGGING_CATEGORY(lcAudio)    // playback through PulseAudio
Q_DECLARE_LOGGING_CATEGORY(lcDirectSS) // the component: texts, stops, failures
