#pragma once

#include <QLoggingCategory>

// Diagnostics of the speech-dispatcher engine, off by default; turn them on with
// QT_LOGGING_RULES="lorvik.engine.speechd.debug=true". Defined in logging.cpp alone.
Q_DECLARE_LOGGING_CATEGORY(lcSpeechd)
