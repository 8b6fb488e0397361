/*
 * Defines the engine's log category, which by default drops debug messages.
 */
#include "logging.h"

#include "logging/categories.h"

Q_LOGGING_CATEGORY(lcSpeechd, logging::engine::speechd, QtInfoMsg)
