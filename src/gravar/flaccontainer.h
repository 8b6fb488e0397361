#pragma once

#include "containerwriter.h"
#include "fileoutput.h"

#include <QByteArray>

namespace gravar {

// A FLAC stream of frames of any size (its "variable block size" strategy), each frame
// numbered by its first sample: the stretches' frames, numbered from 0 each, are numbered
// again here, and the last frame of a stretch, shorter than the others, is as good as any.
// The stream's information block is written first with what is known, and again at the end
// with the sample count and the frames' sizes; room follows it for the tags TagLib writes.
class FlacContainer final : public ContainerWriter {
public:
    FlacContainer(QFileDevice& device, int sampleRate);

    void packet(qint64 samples, std::span<const char> frame) override;
    void finish() override;
    qint64 playedMilliseconds() const override { return samples_ * 1000 / sampleRate_; }

private:
    void writeStreamInfo();
    [[noreturn]] void fail() const;

    FileOutput output_;
    const int sampleRate_;
    qint64 samples_ = 0;
    qint64 smallestBlock_ = 0; // of the frames before the last
    qint64 largestBlock_ = 0;
    qint64 lastBlock_ = 0;
    qint64 smallestFrame_ = 0;
    qint64 largestFrame_ = 0;
    QByteArray frame_; // the frame being numbered again
};

} // namespace gravar
