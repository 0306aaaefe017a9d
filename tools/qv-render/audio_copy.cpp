/*
 * Works as a queue of one packet: Peek fills `waiting`, and CopyUntil moves it to the writer or
 * keeps it for the next call.
 */
#include "tools/qv-render/audio_copy.h"

namespace qvrender {

AudioCopy::AudioCopy(ClipReader& reader_, ClipWriter& writer_)
    : reader(reader_), writer(writer_), secondsPerTick(av_q2d(reader.AudioStream()->time_base)) {
    reader.KeepAudio();
}

bool AudioCopy::Peek() {
    return waiting || reader.TakeAudio(waiting);
}

void AudioCopy::CopyUntil(double outputTime) {
    // At 1/48000 s a tick, pts 96000 is 2.0 s and stays waiting for an `outputTime` of 2.0.
    while (Peek() && static_cast<double>(waiting->pts) * secondsPerTick < outputTime) {
        writer.WriteAudio(std::move(waiting));
    }
}

void AudioCopy::Finish(double endTime) {
    reader.ReadAudioUntil(endTime);
    CopyUntil(endTime);
}

} // namespace qvrender
