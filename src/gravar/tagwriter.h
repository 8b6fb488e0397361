#pragma once

#include "audioformat.h"
#include "audiowriter.h"

#include <QByteArray>

namespace gravar {

// Writes the tags players show into a complete audio file at `path`, through TagLib: Vorbis
// comments in Ogg, Opus and FLAC (chapters as CHAPTER001= and CHAPTER001NAME=), an ID3v2.4
// tag in MP3 (chapters as CHAP frames under a CTOC). A WAV keeps the title and track number
// libsndfile wrote. `milliseconds` is the file's length, where the last chapter ends. Throws
// text::Error with the reason when the file cannot be read or written.
void writeTags(const QByteArray& path, AudioFormat format, const AudioTags& tags,
               qint64 milliseconds);

} // namespace gravar
