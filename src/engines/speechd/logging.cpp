#include "logging.h"

Q_LOGGING_CATEGORY(lcSpeechd, "lorvik.engine.speechd", QtInfoMsg)
