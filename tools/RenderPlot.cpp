/*
 * Draws an audio buffer and its loudness facts as one image and can save it as a PNG. From the
 * top, the image holds a title line with peak, clipped-sample count and integrated loudness, then
 * one waveform panel per channel, a strip of momentary loudness, a log-frequency spectrogram of
 * the channel mean, and a time axis. draw stacks the panels by moving a running offset y0 past
 * each one, so the height computed up front must equal the sum of those steps. All panels share
 * one time-to-column mapping, so a moment lines up vertically across them, and writePng wraps draw
 * with draw's default width.
 */
#include "RenderPlot.h"

#include "resources/EmbeddedFonts.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
    // Pixel layout: left and right are margins for the labels, and the heights are per panel, with
    // gap between stacked panels.
    constexpr int left = 78, right = 24, titleHeight = 34, waveHeight = 170, loudnessHeight = 130,
                  spectrumHeight = 300, axisHeight = 34, gap = 10;
    // Span of the loudness strip below its top, so it always shows 60 LU.
    constexpr double loudnessFloor = -60.0;
    // Spectrogram level that maps to the bottom of the heat scale, while 0 dB maps to its top.
    constexpr double spectrumFloorDb = -110.0;
    constexpr double lowestFrequency = 20.0;
    // Frames of 4096 samples, which at 48 kHz is about 85 ms with bins 11.7 Hz apart.
    constexpr int fftOrder = 12;

    const juce::Colour background (0xff15171c), panel (0xff1e2128), grid (0xff3a3f4a), text (0xffd8dbe2),
        wave (0xff7fc8f8), peakColour (0xffff6b5b), loudnessColour (0xfff5c054);

    // Zero or negative gain gives -999 instead of log10's minus infinity, so the labels stay
    // printable.
    double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -999.0; }

    juce::String secondsLabel (double t)
    {
        // One minute or more is shown as minutes:seconds, for example 125.0 becomes "2:05".
        if (t >= 60.0)
            return juce::String ((int) (t / 60.0)) + ":" + juce::String ((int) std::fmod (t, 60.0)).paddedLeft ('0', 2);
        // Whole seconds get no decimal: 2.0 gives "2 s" and 2.5 gives "2.5 s".
        return juce::String (t, t == std::floor (t) ? 0 : 1) + " s";
    }

    /** A tick spacing giving at least minPixels between ticks. */
    double tickStep (double seconds, int pixels, int minPixels)
    {
        // step / seconds * pixels is the pixel distance between ticks. For 7.5 s over 800 px with
        // minPixels 90, 0.5 gives 53 px and 1.0 gives 107 px, so 1.0 is chosen. 1200 is the
        // fallback for very long renders.
        for (double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
            if (step / seconds * pixels >= minPixels)
                return step;
        return 1200.0;
    }

    juce::ColourGradient heatScale()
    {
        // Position 0 is the dark end used for the spectrum floor, and 1 is the light end used for
        // 0 dB.
        juce::ColourGradient g (juce::Colour (0xff000004), 0.0f, 0.0f, juce::Colour (0xfffcfdbf), 1.0f, 0.0f, false);
        g.addColour (0.25, juce::Colour (0xff3b0f70));
        g.addColour (0.5, juce::Colour (0xff8c2981));
        g.addColour (0.7, juce::Colour (0xffde4968));
        g.addColour (0.85, juce::Colour (0xfffe9f6d));
        return g;
    }
}

juce::Image RenderPlot::draw (const juce::AudioBuffer<float>& audio, const Facts& facts, int width)
{
    juce::SharedResourcePointer<EmbeddedFonts> fonts;
    const auto labelFont = fonts->makeFont (EmbeddedFonts::Face::medium, 13.0f);
    const auto titleFont = fonts->makeFont (EmbeddedFonts::Face::bold, 16.0f);

    // At least one channel, so the height and the channel mean never use zero. A buffer with no
    // channels still reserves one empty waveform slot.
    const int numChannels = std::max (1, audio.getNumChannels());
    const int numSamples = audio.getNumSamples();
    const double sr = facts.sampleRate > 0.0 ? facts.sampleRate : 48000.0;
    // At least one sample period, so the time mapping and tickStep never divide by zero on an
    // empty buffer.
    const double seconds = std::max (1.0 / sr, numSamples / sr);
    const int plotWidth = width - left - right;
    // Must match the y0 steps below, including the extra slot for a buffer with no channels.
    const int height = titleHeight + numChannels * (waveHeight + gap) + loudnessHeight + gap + spectrumHeight + axisHeight;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const auto xOfTime = [&] (double t) { return (float) (left + t / seconds * plotWidth); };
    const auto samplesOfColumn = [&] (int x)
    {
        // Column x covers samples [a, b), computed in 64 bits so x * numSamples cannot overflow.
        // With fewer samples than columns b can equal a, so b is raised to a + 1, capped at
        // numSamples: 100 samples over 400 px give x = 5 → a = 1, b = 2.
        const auto a = (int) ((juce::int64) x * numSamples / plotWidth);
        const auto b = (int) ((juce::int64) (x + 1) * numSamples / plotWidth);
        return std::make_pair (a, std::max (b, std::min (a + 1, numSamples)));
    };

    // Overall peak, where it is, and how many samples exceed full scale.
    float peak = 0.0f;
    int peakChannel = 0, peakSample = 0, clipped = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float a = std::abs (audio.getSample (ch, i));
            // Only magnitudes strictly above 1.0 count as clipped.
            clipped += a > 1.0f ? 1 : 0;
            // Strict comparison keeps the first sample that reaches the peak.
            if (a > peak)
            {
                peak = a;
                peakChannel = ch;
                peakSample = i;
            }
        }

    g.setColour (text);
    g.setFont (titleFont);
    juce::String title = facts.title;
    title << "   peak " << juce::String (toDb (peak), 1) << " dBFS";
    if (clipped > 0)
        title << " (clipped: " << clipped << " samples)";
    // Values at or below -199 are printed as -inf.
    title << "   integrated " << (facts.integratedLufs > -199.0 ? juce::String (facts.integratedLufs, 1) : juce::String ("-inf"))
          << " LUFS";
    g.drawText (title, left, 6, plotWidth, titleHeight - 10, juce::Justification::centredLeft);
    g.setFont (labelFont);

    // Waveform envelope per channel: the smallest and largest sample of each column.
    const float scale = std::max (1.0f, peak);
    int y0 = titleHeight;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch, y0 += waveHeight + gap)
    {
        const float mid = (float) y0 + waveHeight * 0.5f;
        // A 4 px margin is kept at the top and bottom of the panel.
        const auto yOf = [&] (float v) { return mid - v / scale * (waveHeight * 0.5f - 4.0f); };

        g.setColour (panel);
        g.fillRect (left, y0, plotWidth, waveHeight);
        g.setColour (grid);
        for (float level : { 1.0f, -1.0f, 0.5f, -0.5f })
            g.drawHorizontalLine ((int) yOf (level), (float) left, (float) (left + plotWidth));
        g.drawHorizontalLine ((int) mid, (float) left, (float) (left + plotWidth));

        const float* d = audio.getReadPointer (ch);
        for (int x = 0; x < plotWidth && numSamples > 0; ++x)
        {
            const auto [a, b] = samplesOfColumn (x);
            // Both start at zero, so every column's line touches the centre line.
            float lo = 0.0f, hi = 0.0f;
            for (int i = a; i < b; ++i)
            {
                lo = std::min (lo, d[i]);
                hi = std::max (hi, d[i]);
            }
            // Columns whose samples go past full scale are drawn in the peak colour.
            g.setColour (hi > 1.0f || lo < -1.0f ? peakColour : wave);
            g.drawVerticalLine (left + x, yOf (hi), yOf (lo) + 1.0f);
        }

        // The peak level as dashed lines, and a ring where the peak is.
        g.setColour (peakColour);
        const float dashes[] = { 6.0f, 4.0f };
        for (float level : { peak, -peak })
            g.drawDashedLine (juce::Line<float> ((float) left, yOf (level), (float) (left + plotWidth), yOf (level)), dashes, 2);
        if (ch == peakChannel && peak > 0.0f)
        {
            const float px = xOfTime (peakSample / sr);
            // The ring sits at the peak sample's signed value, so it lands on the upper or lower
            // edge of the envelope.
            const float py = yOf (audio.getSample (ch, peakSample));
            g.drawEllipse (px - 6.0f, py - 6.0f, 12.0f, 12.0f, 2.0f);
            g.drawText ("peak " + juce::String (toDb (peak), 1) + " dBFS at " + juce::String (peakSample / sr, 2) + " s",
                        left + 8, y0 + 4, 400, 16, juce::Justification::centredLeft);
        }

        g.setColour (text);
        // Channel 0 is labelled left and every other channel right.
        const auto name = audio.getNumChannels() == 1 ? juce::String ("mono") : juce::String (ch == 0 ? "left" : "right");
        g.drawText (name, 4, y0, left - 10, 16, juce::Justification::centredRight);
        // The +1 line drops more than 20 px below the panel top only when scale exceeds about 1.25
        // (about +1.9 dBFS). Only then is there room for this label beside the channel name.
        if (yOf (1.0f) > (float) y0 + 20.0f)
            g.drawText ("0 dBFS", 4, (int) yOf (1.0f) - 8, left - 10, 16, juce::Justification::centredRight);
    }
    // Skips the slot reserved by the std::max (1, …) channel count.
    if (audio.getNumChannels() == 0)
        y0 += waveHeight + gap;

    // Loudness of 400 ms blocks over time, with the integrated loudness; 60 LU shown,
    // from 0 LUFS down unless the render is louder still.
    {
        // Top is the smallest multiple of 20 at or above the loudest block, never below 0: a block
        // at +3 gives 20, and -10 gives 0.
        double top = 0.0;
        for (double l : facts.momentaryLufs)
            top = std::max (top, 20.0 * std::ceil (l / 20.0));
        const double bottom = top + loudnessFloor;
        const auto yOf = [&] (double lufs)
        {
            // Values below the floor sit on the bottom edge.
            const double v = juce::jlimit (bottom, top, lufs);
            return (float) (y0 + 4 + (top - v) / (top - bottom) * (loudnessHeight - 8));
        };
        g.setColour (panel);
        g.fillRect (left, y0, plotWidth, loudnessHeight);
        // Grid every 20 LU, for example 0, -20, -40, -60.
        for (double level = top; level >= bottom; level -= 20.0)
        {
            g.setColour (grid);
            g.drawHorizontalLine ((int) yOf (level), (float) left, (float) (left + plotWidth));
            g.setColour (text);
            g.drawText (juce::String ((int) level) + " LUFS", 4, (int) yOf (level) - 8, left - 10, 16,
                        juce::Justification::centredRight);
        }

        juce::Path curve;
        for (size_t k = 0; k < facts.momentaryLufs.size(); ++k)
        {
            // Adding 0.2 s puts each block's point at the middle of its 400 ms window.
            const auto p = juce::Point<float> (xOfTime ((double) k * facts.stepSeconds + 0.2), yOf (facts.momentaryLufs[k]));
            if (k == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }
        g.setColour (loudnessColour.withAlpha (0.8f));
        g.strokePath (curve, juce::PathStrokeType (1.5f));

        // Drawn only when inside the strip, which also hides the -inf placeholder.
        if (facts.integratedLufs > bottom)
        {
            const float dashes[] = { 8.0f, 4.0f };
            g.setColour (loudnessColour);
            g.drawDashedLine (juce::Line<float> ((float) left, yOf (facts.integratedLufs), (float) (left + plotWidth),
                                                 yOf (facts.integratedLufs)), dashes, 2, 2.0f);
            g.drawText ("integrated " + juce::String (facts.integratedLufs, 1) + " LUFS", left + 8,
                        (int) yOf (facts.integratedLufs) - 18, 300, 16, juce::Justification::centredLeft);
        }
        y0 += loudnessHeight + gap;
    }

    // Spectrogram of the channels' mean, log frequency from 20 Hz to half the rate.
    {
        const int fftSize = 1 << fftOrder;
        juce::dsp::FFT fft (fftOrder);
        juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
        std::vector<float> frame ((size_t) fftSize * 2);
        const double nyquist = sr * 0.5;
        // A Hann window's mean is 0.5, so a sine of amplitude 1 gives a bin magnitude of N/2 × 0.5
        // = N/4, and a full-scale sine reads 0 dB.
        const double windowGain = fftSize * 0.25; // a full-scale sine's bin under a Hann window
        const auto heat = heatScale();

        std::vector<double> rowLow ((size_t) spectrumHeight), rowHigh ((size_t) spectrumHeight);
        for (int row = 0; row < spectrumHeight; ++row)
        {
            const auto fAt = [&] (double r) { return lowestFrequency * std::pow (nyquist / lowestFrequency, r / spectrumHeight); };
            // Row 0 is the top and highest band. Each row's frequency edges are turned into
            // fractional bin indices by f * fftSize / sr, with the bottom edge of the last row at
            // 20 Hz.
            rowLow[(size_t) row] = fAt (spectrumHeight - row - 1) * fftSize / sr;
            rowHigh[(size_t) row] = fAt (spectrumHeight - row) * fftSize / sr;
        }

        juce::Image::BitmapData pixels (image, left, y0, plotWidth, spectrumHeight, juce::Image::BitmapData::writeOnly);
        for (int x = 0; x < plotWidth; ++x)
        {
            // The frame is centred on the column's middle sample. Positions outside the buffer
            // stay zero, so the spectrum fades at both ends.
            const auto centre = (juce::int64) ((x + 0.5) * numSamples / plotWidth);
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < fftSize; ++i)
            {
                const auto s = centre - fftSize / 2 + i;
                if (s < 0 || s >= numSamples)
                    continue;
                float sum = 0.0f;
                for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                    sum += audio.getSample (ch, (int) s);
                frame[(size_t) i] = sum / (float) numChannels;
            }
            window.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
            // The second argument limits the work to the non-negative bins, whose magnitudes are
            // left at the start of frame.
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);

            for (int row = 0; row < spectrumHeight; ++row)
            {
                // Skips the DC bin and clamps to the Nyquist bin fftSize / 2. Every row reads at
                // least one bin, so low rows narrower than a bin repeat a bin. Taking the maximum
                // keeps a narrow tone from being averaged away.
                const int a = std::max (1, (int) std::floor (rowLow[(size_t) row]));
                const int b = std::min (fftSize / 2, std::max (a, (int) std::ceil (rowHigh[(size_t) row])));
                float m = 0.0f;
                for (int k = a; k <= b; ++k)
                    m = std::max (m, frame[(size_t) k]);
                const double db = toDb (m / windowGain);
                // -110 dB maps to 0, -55 dB to 0.5, and 0 dB or more to 1.
                const auto position = juce::jlimit (0.0, 1.0, (db - spectrumFloorDb) / -spectrumFloorDb);
                pixels.setPixelColour (x, row, heat.getColourAtPosition (position));
            }
        }

        g.setColour (text.withAlpha (0.8f));
        for (double f : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            // Ticks at or above Nyquist are dropped: at 44.1 kHz the 20 kHz tick stays, and at 32
            // kHz it goes.
            if (f >= nyquist)
                break;
            // Same log mapping as the rows, so the ticks match the spectrogram bands.
            const float y = (float) y0 + spectrumHeight * (float) (1.0 - std::log (f / lowestFrequency) / std::log (nyquist / lowestFrequency));
            g.drawHorizontalLine ((int) y, (float) left - 5.0f, (float) left);
            g.drawText (f >= 1000.0 ? juce::String (f / 1000.0, 0) + " kHz" : juce::String ((int) f) + " Hz", 4, (int) y - 8,
                        left - 10, 16, juce::Justification::centredRight);
        }
        y0 += spectrumHeight;
    }

    // Time axis.
    g.setColour (text);
    // Tick labels are at least 90 px apart.
    const double step = tickStep (seconds, plotWidth, 90);
    // The 1e-9 tolerance keeps a tick that falls exactly at the end from being lost to rounding.
    for (int k = 0; k * step <= seconds + 1e-9; ++k)
    {
        const double t = k * step;
        const float x = xOfTime (t);
        g.drawVerticalLine ((int) x, (float) y0, (float) y0 + 6.0f);
        g.drawText (secondsLabel (t), (int) x - 40, y0 + 8, 80, 16, juce::Justification::centred);
    }

    return image;
}

bool RenderPlot::writePng (const juce::AudioBuffer<float>& audio, const Facts& facts, const juce::File& file)
{
    const auto image = draw (audio, facts);
    // Deleted first because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    // Flushes before reading the status, so a write error raised by the flush is also reported.
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

} // namespace corvane
