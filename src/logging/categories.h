#pragma once

// The names of the program's logging categories, each spelled here and nowhere else: the
// program defines its categories with them, and the probe, the tests and the benchmarks pick
// messages out by them. Names nest by concern, so that one rule turns a whole concern on:
// QT_LOGGING_RULES="lorvik.engine.*.debug=true" shows everything the speech engine does.
namespace logging {

// Every call the reader makes on the speech component and every event it raises, one line
// each ("Speak \"...\"", "StopSpeech", "TextDataDone"...). The README documents it; the
// end-to-end tests and the benchmarks read it.
inline constexpr char speech[] = "lorvik.speech";
// Why the reader could not load its file.
inline constexpr char reader[] = "lorvik.reader";
// A large text file's move into the program's own memory after it was opened, should it fail
// or the file lose pages meanwhile.
inline constexpr char text[] = "lorvik.text";
// Where the listener stopped in each text: a place that could not be read, written or
// forgotten, a stored record that is damaged or another program's.
inline constexpr char places[] = "lorvik.places";
// Books and office files: what a document lacks or breaks that its reading goes round, what
// the conversion's process said, and why the rest of a book cannot be read.
inline constexpr char documents[] = "lorvik.documents";

// The application object and its message boxes.
namespace app {
// Every failure that reached the default error handler's box.
inline constexpr char errors[] = "lorvik.app.errors";
// Message boxes that could not be read aloud.
inline constexpr char messages[] = "lorvik.app.messages";
// Whether a screen reader runs, as the desktop's accessibility status tells.
inline constexpr char screenReader[] = "lorvik.app.screenreader";
// What a screen reader is shown and told: the accessible list, the keypad keys taken from
// the X events while Num Lock is on.
inline constexpr char accessibility[] = "lorvik.app.accessibility";
} // namespace app

// The speech engine behind the component.
namespace engine {
// The texts and messages the engine is given, stopped and told about, and its failures.
inline constexpr char texts[] = "lorvik.engine.texts";
// Synthesis with espeak-ng.
inline constexpr char espeak[] = "lorvik.engine.espeak";
// Playback through PulseAudio.
inline constexpr char audio[] = "lorvik.engine.audio";
// The desktop's speech service (speech-dispatcher): the connection, what is sent, its news.
inline constexpr char speechd[] = "lorvik.engine.speechd";
} // namespace engine

// lorvik-gravar: the voice and rate, the runs of lines and their workers, why a text could not
// be read.
inline constexpr char gravar[] = "lorvik.gravar";

// PDF files: what poppler says of a damaged one.
inline constexpr char pdf[] = "lorvik.documents.pdf";

// The terminal front end: a terminal that cannot be read or set, one that is gone.
inline constexpr char terminal[] = "lorvik.terminal";

} // namespace logging
