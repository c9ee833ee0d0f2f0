// A Vox's wave changed while its note sounds: the old wave is crossfaded into the new one,
// measured on a held chord against the same chord held in either wave, for every pair of
// waves and on every voice path.

#include "EffectTestSupport.h"
#include "synth/CorvaneSynthesiser.h"
#include "synth/CorvaneVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::testing_support;

namespace
{
    constexpr double voiceRate = 88200.0; // a 44.1 kHz host
    constexpr int changeAt = 22016;       // a quarter of a second in, on a block boundary
    constexpr int length = 44032;
    constexpr int blockSize = 128;

    const char* const waveNames[] = { "Transistor", "Tube", "Plasma", "Sine" };

    CorvaneVoice::Settings settingsFor (int wave)
    {
        // Vox 1 alone at full level, octave 0; instant attack, full sustain.
        CorvaneVoice::Settings s {};
        s.level[0] = 1.0f;
        for (int vox = 0; vox < 4; ++vox)
            s.wave[vox] = vox == 0 ? wave : (int) VoxWave::Sine;
        s.attack = 0.0f;
        s.decay = 0.1f;
        s.sustain = 1.0f;
        s.release = 0.1f;
        return s;
    }

    /** A nine-note chord held on the given path (so that the grouped paths form groups and
        leave a voice alone), its Vox 1 in wave `from`, changed to `to` at changeAt. The
        same noise and the same phases whatever the waves. Mono, at the voice rate. */
    std::vector<float> renderChord (VoicePath path, int from, int to)
    {
        CorvaneSynthesiser synth;
        for (int i = 0; i < 9; ++i)
            synth.addVoice (new CorvaneVoice());
        synth.addSound (new CorvaneSound());
        synth.setCurrentPlaybackSampleRate (voiceRate);
        synth.setVoicePath (path);

        const auto applyToAll = [&synth] (int wave)
        {
            for (int i = 0; i < synth.getNumVoices(); ++i)
                dynamic_cast<CorvaneVoice*> (synth.getVoice (i))->applySettings (settingsFor (wave));
        };
        for (int i = 0; i < synth.getNumVoices(); ++i)
            dynamic_cast<CorvaneVoice*> (synth.getVoice (i))->setNoiseSeed (500u + (unsigned) i);
        applyToAll (from);

        juce::AudioBuffer<float> out (1, length);
        out.clear();
        juce::MidiBuffer midi;
        for (int note : { 45, 52, 57, 60, 64, 69, 72, 76, 81 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        for (int start = 0; start < length; start += blockSize)
        {
            if (start == changeAt)
                applyToAll (to);
            synth.renderNextBlock (out, start == 0 ? midi : juce::MidiBuffer(), start, blockSize);
        }
        return { out.getReadPointer (0), out.getReadPointer (0) + length };
    }

    float largestStep (const std::vector<float>& x, int from, int to)
    {
        float worst = 0.0f;
        for (int i = from; i + 1 < to; ++i)
            worst = std::max (worst, std::abs (x[(size_t) i + 1] - x[(size_t) i]));
        return worst;
    }

    /** Energy in third-octave bands (from 100 Hz up) of a Hann-windowed stretch about
        twice the crossfade's length: long enough to resolve the chord's lowest partials,
        short enough that a click stands out of the held chord's spectrum. */
    std::vector<double> bandEnergies (const std::vector<float>& x, int centre)
    {
        constexpr int n = 1024;
        std::vector<std::complex<double>> a ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / n);
            a[(size_t) i] = w * (double) x[(size_t) (centre - n / 2 + i)];
        }
        fft (a);

        std::vector<double> bands;
        for (double lo = 100.0; lo < voiceRate / 2; lo *= std::pow (2.0, 1.0 / 3.0))
        {
            const double hi = std::min (lo * std::pow (2.0, 1.0 / 3.0), voiceRate / 2);
            double e = 0.0;
            for (int k = (int) std::ceil (lo * n / voiceRate); k < hi * n / voiceRate; ++k)
                e += std::norm (a[(size_t) k]);
            bands.push_back (e);
        }
        return bands;
    }

    std::vector<VoicePath> allPaths()
    {
        std::vector<VoicePath> paths { VoicePath::oneVoice };
        for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
            if (VoiceGroupRenderer::isSupported (path))
                paths.push_back (path);
        return paths;
    }

    const char* nameOf (VoicePath path) { return path == VoicePath::oneVoice ? "one voice" : VoiceGroupRenderer::nameOf (path); }
}

//==============================================================================
TEST (WaveChange, CrossfadesWithoutAClickABurstOrAHole)
{
    // For every pair of waves: the chord in the old wave throughout (A), in the new wave
    // throughout (B), and changed from one to the other at changeAt.
    //  - step: the largest sample-to-sample step around the change, against the largest
    //    step the chord takes in either wave when held;
    //  - burst: each third-octave band's energy over the change, against the largest of the
    //    held waves' energy there and in the bands either side (or 60 dB under the whole
    //    chord, whichever is more);
    //  - level: the RMS of short windows across the change, against the two held waves'
    //    RMS in the same windows: it stays between them.
    const int fade = CorvaneVoice::crossfadeLengthAt (voiceRate);
    ASSERT_GT (fade, 100);
    ASSERT_LT (fade, 1000) << "a few milliseconds";

    for (auto path : allPaths())
    {
        for (int from = 0; from < 4; ++from)
        {
            const auto heldFrom = renderChord (path, from, from);
            for (int to = 0; to < 4; ++to)
            {
                if (to == from)
                    continue;
                const std::string label = std::string (nameOf (path)) + ": " + waveNames[from] + " -> " + waveNames[to];
                SCOPED_TRACE (label);
                const auto heldTo = renderChord (path, to, to);
                const auto changed = renderChord (path, from, to);

                const float steadyStep = std::max (largestStep (heldFrom, changeAt - 8192, changeAt + 8192),
                                                   largestStep (heldTo, changeAt - 8192, changeAt + 8192));
                const float changeStep = largestStep (changed, changeAt - 256, changeAt + fade + 256);

                const int centre = changeAt + fade / 2;
                const auto eChanged = bandEnergies (changed, centre);
                const auto eFrom = bandEnergies (heldFrom, centre);
                const auto eTo = bandEnergies (heldTo, centre);
                double total = 0.0;
                for (size_t b = 0; b < eFrom.size(); ++b)
                    total += std::max (eFrom[b], eTo[b]);
                // The crossfade moves a partial's level over a few milliseconds, which spreads it
                // by a few hundred hertz: a band may take what its neighbours hold. A click
                // spreads over every band.
                double worstBurst = -1000.0; // dB over what is allowed
                for (size_t b = 0; b < eChanged.size(); ++b)
                {
                    double allowed = total * 1.0e-6;
                    for (size_t near = b == 0 ? 0 : b - 1; near <= b + 1 && near < eChanged.size(); ++near)
                        allowed = std::max ({ allowed, eFrom[near], eTo[near] });
                    worstBurst = std::max (worstBurst, 10.0 * std::log10 (eChanged[b] / allowed));
                }

                constexpr int window = 256;
                double lowest = 1000.0, highest = -1000.0; // dB beyond the held waves' range
                for (int w = changeAt - 2048; w < changeAt + fade + 2048; w += window / 4)
                {
                    const double c = rms (changed, (size_t) w, (size_t) (w + window));
                    const double a = rms (heldFrom, (size_t) w, (size_t) (w + window));
                    const double b = rms (heldTo, (size_t) w, (size_t) (w + window));
                    lowest = std::min (lowest, toDb (c / std::min (a, b)));
                    highest = std::max (highest, toDb (c / std::max (a, b)));
                }

                std::printf ("%-34s step %+6.2f dB  burst %+6.2f dB  level %+6.2f / %+6.2f dB\n", label.c_str(),
                             toDb (changeStep / steadyStep), worstBurst, lowest, highest);

                EXPECT_LE (changeStep, steadyStep * 1.0f) << "a click";
                EXPECT_LT (worstBurst, 3.0) << "a burst";
                EXPECT_GT (lowest, -0.5) << "a hole";
                EXPECT_LT (highest, 0.5) << "a swell";
            }
        }
    }
}

TEST (WaveChange, GroupedPathsRenderTheCrossfadeAsTheOneVoiceRender)
{
    // The grouped paths hand a crossfading voice to the one-voice render in its place in the
    // order, and take it back into its group once the crossfade has ended.
    for (auto [from, to] : { std::pair { 3, 0 }, std::pair { 0, 2 }, std::pair { 2, 1 } })
    {
        const auto expected = renderChord (VoicePath::oneVoice, from, to);
        for (auto path : allPaths())
        {
            SCOPED_TRACE (std::string (nameOf (path)) + ": " + waveNames[from] + " -> " + waveNames[to]);
            const auto actual = renderChord (path, from, to);
            float worst = 0.0f;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max (worst, std::abs (expected[i] - actual[i]));
            EXPECT_EQ (worst, 0.0f);
        }
    }
}

TEST (WaveChange, OnASilentVoiceTakesEffectAtOnce)
{
    // Changed while no note sounds, a wave is simply the wave of the next note: the same
    // samples, to the bit, as from a voice whose last note held that wave already.
    const auto play = [] (int earlierWave)
    {
        CorvaneSynthesiser synth;
        auto* voice = new CorvaneVoice();
        synth.addVoice (voice);
        synth.addSound (new CorvaneSound());
        synth.setCurrentPlaybackSampleRate (voiceRate);

        // An earlier note, played and released until the voice is free.
        voice->applySettings (settingsFor (earlierWave));
        juce::AudioBuffer<float> out (1, 16384);
        out.clear();
        juce::MidiBuffer first;
        first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        first.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
        synth.renderNextBlock (out, first, 0, out.getNumSamples());
        EXPECT_FALSE (voice->isVoiceActive());

        voice->applySettings (settingsFor ((int) VoxWave::Transistor));
        voice->setNoiseSeed (77u);
        out.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        synth.renderNextBlock (out, midi, 0, 8192);
        return std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + 8192);
    };

    const auto unchanged = play ((int) VoxWave::Transistor);
    ASSERT_GT (peak (unchanged), 0.01);
    for (int earlier : { (int) VoxWave::Tube, (int) VoxWave::Plasma, (int) VoxWave::Sine })
        EXPECT_EQ (play (earlier), unchanged) << "after a note in " << waveNames[earlier];
}
