#pragma once

#include "bench.h"

namespace bench {

// Each measures one of the listener's figures and adds its rows to the table.

// Launch to the first line handed to the voice, and peak memory, on files of 1 thousand,
// 1 million and 10 million lines of about 37 bytes, and 10 million of about 26 and 8 bytes,
// beyond a one-line file; against `wc -l` on the same file, and the file's size.
void measureOpening(Bench& bench);
// Launch to the first sample of speech played, against the espeak-ng command line.
void measureFirstSound(Bench& bench);
// A Space press reaching the program to the last sample of speech played.
void measureKeyToSilence(Bench& bench);
// The silence between lines, beyond the silence espeak-ng puts around a line spoken alone.
void measureLineGaps(Bench& bench);
// How long each key takes to handle on a file of 10 million lines, against 10 lines.
void measureKeyHandling(Bench& bench);
// The same on an EPUB of 100,000 sentences, against a book of 11 lines, once the whole book is in.
void measureBookKeyHandling(Bench& bench);
// The keys that type no character (by paragraph and chapter, from the chosen line, where am I,
// the sleep timer, the help) on that book and on 10 million lines, against `plus` on the same
// file; and key to the first sample of "where am I" spoken.
void measureCommandKeys(Bench& bench);
// The longest stall of the window's event loop during a minute of reading at top speed,
// against the same program with nothing to read.
void measureResponsiveness(Bench& bench);
// Opening a file of 10 million lines with its place remembered among 2,000 others, beyond a
// one-line file, against the same without remembering.
void measureRememberedOpening(Bench& bench);
// The longest stall of the window's event loop reading at top speed while the place is kept,
// against the same reading without remembering, at the same time.
void measureSavingStall(Bench& bench);
// Key to silence reading in a terminal, against the same presses in the window.
void measureTerminalKeyToSilence(Bench& bench);
// A screen reader's questions (the list's child count, the current line's name and position)
// on a file of 10 million lines, against 10 lines; and the memory they cost.
void measureScreenReaderQuestions(Bench& bench);
// The same on an EPUB of 100,000 sentences, against a book of 11 lines, once the whole book is in.
void measureBookScreenReaderQuestions(Bench& bench);

// The speech-dispatcher engine (LORVIK_SPEECH=speech-dispatcher) against the service's own
// clients on one speech service of the benchmarks' own:
// a Space press reaching the program to the last sample played, against `spd-say -C` run
// while `spd-say` speaks;
void measureServiceKeyToSilence(Bench& bench);
// the silence between lines, against a plain libspeechd client that says each line when the
// one before has ended;
void measureServiceLineGaps(Bench& bench);
// launch to the first sample played, against `spd-say`.
void measureServiceFirstSound(Bench& bench);

// lorvik-gravar: audio seconds per second on one worker and on two, against espeak-ng's own
// command line writing a WAV file of the same text; its memory on a million lines against
// five thousand; launch to its first progress line on a terminal.
void measureGravar(Bench& bench);
// lorvik-gravar on each format (WAV, FLAC, Ogg Vorbis, Opus, MP3): audio seconds per second on
// 1, 2 and all workers, against espeak-ng writing a WAV file and the format's reference encoder
// then encoding it at its defaults; its file's size against that encoder's; SIGTERM to its end
// on all workers in the middle of the encoding, against the same on one worker.
void measureGravarFormats(Bench& bench);

// The PDF reader, in a process of its own as the conversion runs: a book of 1,000 pages read
// into blocks on one processor and on two, against pdftotext on the same book; launch to its
// first block, against a one-page PDF, and on all processors, against one.
void measurePdfReading(Bench& bench);
// A book of that many pages, under a running header and numbered pages, a chapter every 20
// pages, as LibreOffice prints it: made once in the folder and kept.
QString printedBookPdf(const QString& folder, int pages);

// Books in the reader: launch to the first sentence handed to the voice on a PDF of 1,000
// pages against a one-page PDF, and on an EPUB of 400 chapters against a one-chapter EPUB; the
// reader's peak memory once the 1,000-page PDF is in, beyond the one-page one, and that of the
// reader with its conversion and the conversion's workers, against the converted text's size.
void measureBookOpening(Bench& bench);

} // namespace bench
