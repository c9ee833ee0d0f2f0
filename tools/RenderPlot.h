#pragma once

// The picture corvane-render draws with --plot: for each channel the waveform's
// envelope over time with its peak marked, the short-term loudness under it with
// the integrated loudness marked, and a spectrogram of the (mid) signal.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace corvane
{

class RenderPlot
{
public:
    struct Facts
    {
        double sampleRate = 48000.0;
        double integratedLufs = -200.0;
        std::vector<double> momentaryLufs; // one per step, 400 ms blocks
        double stepSeconds = 0.1;
        juce::String title;
    };

    /** Draws the render into an image of the given width. */
    static juce::Image draw (const juce::AudioBuffer<float>& audio, const Facts& facts, int width = 1600);

    /** Draws and writes a PNG; false when the file cannot be written. */
    static bool writePng (const juce::AudioBuffer<float>& audio, const Facts& facts, const juce::File& file);
};

} // namespace corvane
