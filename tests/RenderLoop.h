#pragma once

// The render loop the preset tests share: a processor played as a host plays it, in
// blocks, with each block's MIDI given just before it is processed.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane::test
{

/** Prepares the processor, then plays `total` samples of stereo in blocks of `blockSize`
    (the last one shorter). Before each block `fillMidi (midi, pos, n)` adds the block's
    messages (timed within the block), after it `listen (buffer, pos, n)` sees its n
    samples, `pos` being the block's first sample from the start. */
template <typename FillMidi, typename Listen>
void renderInBlocks (juce::AudioProcessor& processor, double sampleRate, int blockSize, int64_t total, FillMidi&& fillMidi,
                     Listen&& listen)
{
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int64_t pos = 0; pos < total; pos += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, total - pos);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        fillMidi (midi, pos, n);
        processor.processBlock (buffer, midi);
        listen (static_cast<const juce::AudioBuffer<float>&> (buffer), pos, n);
    }
}

/** renderInBlocks' MIDI for a stretch of a piece: the notes and controllers from `from` for
    `seconds` (a note's off where it falls), timed from `from`, then All Notes Off on every
    channel at the stretch's end. */
class PieceStretch
{
public:
    PieceStretch (const juce::MidiMessageSequence& pieceToPlay, double fromSeconds, double lengthSeconds, double sampleRate)
        : piece (pieceToPlay), from (fromSeconds), seconds (lengthSeconds), rate (sampleRate),
          next (pieceToPlay.getNextIndexAtTime (fromSeconds))
    {
    }

    void operator() (juce::MidiBuffer& midi, int64_t pos, int n)
    {
        for (; next < piece.getNumEvents(); ++next)
        {
            const auto& m = piece.getEventPointer (next)->message;
            const auto at = sampleOf (m.getTimeStamp());
            if (at >= pos + n)
                break;
            if (m.getTimeStamp() < from + seconds && (m.isNoteOnOrOff() || m.isController()))
                midi.addEvent (m, (int) (at - pos));
        }
        const auto end = sampleOf (from + seconds);
        if (pos <= end && end < pos + n)
            for (int ch = 1; ch <= 16; ++ch)
                midi.addEvent (juce::MidiMessage::allNotesOff (ch), (int) (end - pos));
    }

private:
    int64_t sampleOf (double t) const { return (int64_t) std::llround ((t - from) * rate); }

    const juce::MidiMessageSequence& piece;
    double from, seconds, rate;
    int next;
};

} // namespace corvane::test
