// A Vox's wave changed while its note sounds: the old wave is crossfaded into the new one,
// measured on a held chord against the same chord held in either wave, for every pair of
// waves and on every voice path; one change, and automation that changes it every few
// milliseconds.

#include "EffectTestSupport.h"
#include "synth/CorvaneSynthesiser.h"
#include "synth/CorvaneVoice.h"
#include "synth/VoxOscillatorBank.h"
#include "VoicePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <array>
#include <cstdio>
#include <functional>
#include <limits>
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

    /** A wave asked of Vox 1 at a sample. */
    struct WaveMove
    {
        int at;
        int wave;
    };

    /** A nine-note chord held on the given path (so that the grouped paths form groups and
        leave a voice alone), its Vox 1 in wave `from`, then in the waves the moves ask for,
        each applied at its sample (a block boundary). The same noise and the same phases
        whatever the waves. Mono, at the voice rate. */
    std::vector<float> renderChordWith (VoicePath path, int from, const std::vector<WaveMove>& moves)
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

        size_t next = 0;
        for (int start = 0; start < length;)
        {
            while (next < moves.size() && moves[next].at <= start)
                applyToAll (moves[next++].wave);
            int end = std::min (length, (start / blockSize + 1) * blockSize);
            if (next < moves.size())
                end = std::min (end, moves[next].at);
            synth.renderNextBlock (out, start == 0 ? midi : juce::MidiBuffer(), start, end - start);
            start = end;
        }
        return { out.getReadPointer (0), out.getReadPointer (0) + length };
    }

    std::vector<float> renderChord (VoicePath path, int from, int to)
    {
        return renderChordWith (path, from, { { changeAt, to } });
    }

    /** Vox 1 moved back and forth between two waves every `interval` samples from changeAt
        on, `count` moves, ending on `to` when count is odd. */
    std::vector<WaveMove> sweep (int from, int to, int interval, int count)
    {
        std::vector<WaveMove> moves;
        for (int j = 0; j < count; ++j)
            moves.push_back ({ changeAt + j * interval, j % 2 == 0 ? to : from });
        return moves;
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

    /** Energy between 12 and 20 kHz of a 1024-sample stretch (11.6 ms) from `from`, under a
        four-term Blackman-Harris window: its side lobes keep the chord's strong low partials
        more than 90 dB out of the band. */
    double highBandEnergy (const std::vector<float>& x, int from)
    {
        constexpr int n = 1024;
        std::vector<std::complex<double>> a ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double p = twoPi * (i + 0.5) / n;
            const double w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
            a[(size_t) i] = w * (double) x[(size_t) (from + i)];
        }
        fft (a);
        double e = 0.0;
        for (int k = (int) std::ceil (12000.0 * n / voiceRate); k <= (int) (20000.0 * n / voiceRate); ++k)
            e += std::norm (a[(size_t) k]);
        return e;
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
    // The grouped paths run a crossfading Vox's old waves as a second vector beside the new
    // ones, in the voices' groups: the same samples as the one-voice render, to the bit, for
    // one change and for changes that come while crossfades run (every 1 and 3 ms).
    struct Case
    {
        int from, to, interval, count;
    };
    for (const auto& c : { Case { 3, 0, 0, 1 }, Case { 0, 2, 0, 1 }, Case { 2, 1, 0, 1 }, Case { 1, 3, 88, 9 },
                           Case { 2, 0, 265, 5 } })
    {
        const auto moves = sweep (c.from, c.to, c.interval, c.count);
        const auto expected = renderChordWith (VoicePath::oneVoice, c.from, moves);
        for (auto path : allPaths())
        {
            SCOPED_TRACE (std::string (nameOf (path)) + ": " + waveNames[c.from] + " -> " + waveNames[c.to] + ", "
                          + std::to_string (c.count) + " moves");
            const auto actual = renderChordWith (path, c.from, moves);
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

TEST (WaveChange, AutomationEveryFewMillisecondsStaysWithinTheHeldWaves)
{
    // Vox 1's wave moved back and forth between two waves every 1, 2, 5 and 20 ms for a
    // tenth of a second (host automation or a controller sweeping Vox Type), on every pair
    // of waves and every voice path, against the chord held in either wave:
    //  - click: the largest sample-to-sample step stays within the held chords' own;
    //  - burst: the energy between 12 and 20 kHz of every 11.6 ms window stays at the held
    //    waves' own there (the larger of the two);
    //  - level: the RMS of 2.9 ms windows stays between the held waves';
    //  - the end: once the moves stop, the chord is the one held in the last wave asked for.
    const int fade = CorvaneVoice::crossfadeLengthAt (voiceRate);
    for (auto path : allPaths())
    {
        std::vector<float> held[4];
        for (int w = 0; w < 4; ++w)
            held[w] = renderChord (path, w, w);

        for (double ms : { 1.0, 2.0, 5.0, 20.0 })
        {
            const int interval = (int) std::lround (ms * voiceRate / 1000.0);
            const int count = ((int) std::ceil (100.0 / ms)) | 1; // odd: the last move asks for `to`
            const int lastMove = changeAt + (count - 1) * interval;
            const int measureTo = lastMove + 2 * fade + 4096;
            ASSERT_LT (measureTo + 8192, length);

            for (int from = 0; from < 4; ++from)
                for (int to = from + 1; to < 4; ++to)
                {
                    const std::string label = std::string (nameOf (path)) + ", every " + std::to_string ((int) ms) + " ms: "
                                            + waveNames[from] + " <-> " + waveNames[to];
                    SCOPED_TRACE (label);
                    const auto& a = held[from];
                    const auto& b = held[to];
                    const auto moved = renderChordWith (path, from, sweep (from, to, interval, count));

                    const float steadyStep = std::max (largestStep (a, changeAt - 8192, measureTo), largestStep (b, changeAt - 8192, measureTo));
                    const float movedStep = largestStep (moved, changeAt - 256, measureTo);

                    double burst = -1000.0; // dB over the held waves' own energy in the band
                    for (int w = changeAt - 1024; w + 1024 <= measureTo; w += 256)
                        burst = std::max (burst, 10.0 * std::log10 (highBandEnergy (moved, w)
                                                                    / std::max (highBandEnergy (a, w), highBandEnergy (b, w))));

                    constexpr int window = 256;
                    double lowest = 1000.0, highest = -1000.0; // dB beyond the held waves' range
                    for (int w = changeAt - 2048; w + window <= measureTo; w += window / 4)
                    {
                        const double m = rms (moved, (size_t) w, (size_t) (w + window));
                        const double ra = rms (a, (size_t) w, (size_t) (w + window));
                        const double rb = rms (b, (size_t) w, (size_t) (w + window));
                        lowest = std::min (lowest, toDb (m / std::min (ra, rb)));
                        highest = std::max (highest, toDb (m / std::max (ra, rb)));
                    }

                    std::vector<float> difference ((size_t) length);
                    for (size_t i = 0; i < difference.size(); ++i)
                        difference[i] = moved[i] - b[i];
                    const double end = toDb (rms (difference, (size_t) (length - 4096)) / rms (b, (size_t) (length - 4096)));

                    std::printf ("%-46s step %+6.2f dB  burst %+6.2f dB  level %+6.2f / %+6.2f dB  end %+7.1f dB\n", label.c_str(),
                                 toDb (movedStep / steadyStep), burst, lowest, highest, end);

                    EXPECT_LE (movedStep, steadyStep) << "a click";
                    EXPECT_LT (burst, 1.0) << "a burst above 12 kHz";
                    // Pairs with Plasma strayed to -1.85 / +1.35 dB (Tube <-> Plasma every 2 ms)
                    // from two causes: the new wave's filters started from the old wave's states
                    // and rang out of them (a swell), and shares summing to one lost level
                    // halfway through a crossfade between chords alike by only 0.6 (a hole).
                    // With settled states and the gain that follows the waves' likeness, every
                    // pair stays within half a decibel but Tube <-> Plasma, within 0.7 dB: its
                    // gain comes from powers summed over less than a cycle of the lowest notes.
                    const bool tubePlasma = (from == (int) VoxWave::Tube && to == (int) VoxWave::Plasma);
                    const double span = tubePlasma ? 0.75 : 0.5;
                    EXPECT_GT (lowest, -span) << "a hole";
                    EXPECT_LT (highest, span) << "a swell";
                    EXPECT_LT (end, -40.0) << "not the last wave asked for";
                }
        }
    }
}

TEST (WaveChange, TwentyFiveVoicesKeepTheirGroupsThroughAChange)
{
    // Vox Type is the same for every voice, so one move sends every sounding voice into a
    // crossfade at once: the grouped paths go on computing them in their groups, leaving
    // alone no more voices than when nothing changes.
    for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
    {
        if (! corvane::test::mustRunPath (path))
            continue;
        SCOPED_TRACE (VoiceGroupRenderer::nameOf (path));

        CorvaneSynthesiser synth;
        for (int i = 0; i < 25; ++i)
            synth.addVoice (new CorvaneVoice());
        synth.addSound (new CorvaneSound());
        synth.setCurrentPlaybackSampleRate (voiceRate);
        synth.setVoicePath (path);

        auto settings = settingsFor ((int) VoxWave::Transistor);
        for (int vox = 0; vox < 4; ++vox)
        {
            settings.level[vox] = 1.0f;
            settings.wave[vox] = vox;
        }
        const auto apply = [&]
        {
            for (int i = 0; i < synth.getNumVoices(); ++i)
                dynamic_cast<CorvaneVoice*> (synth.getVoice (i))->applySettings (settings);
        };
        apply();

        juce::AudioBuffer<float> out (1, blockSize);
        juce::MidiBuffer midi;
        for (int n = 0; n < 25; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
        for (int b = 0; b < 8; ++b)
            synth.renderNextBlock (out, b == 0 ? midi : juce::MidiBuffer(), 0, blockSize);
        const int steady = synth.getVoicesRenderedAlone();
        EXPECT_LE (steady, 1) << "25 voices in groups leave at most one alone";

        int blocksAllCrossfading = 0;
        for (int b = 0; b < 16; ++b)
        {
            settings.wave[0] = (settings.wave[0] + 1) % 4; // a new wave every block
            apply();
            synth.renderNextBlock (out, juce::MidiBuffer(), 0, blockSize);
            int crossfading = 0;
            for (int i = 0; i < synth.getNumVoices(); ++i)
                crossfading += dynamic_cast<CorvaneVoice*> (synth.getVoice (i))->isCrossfading() ? 1 : 0;
            blocksAllCrossfading += crossfading == 25 ? 1 : 0;
            EXPECT_EQ (synth.getVoicesRenderedAlone(), steady) << "block " << b;
        }
        EXPECT_GE (blocksAllCrossfading, 8) << "the voices crossfade through most of the blocks";
    }
}

TEST (WaveChange, AWaveTakenUpMidNoteStartsFromItsSettledFilterStates)
{
    // A Vox that has sounded one wave for a while takes up another (the bank's constants
    // updated, its filters settled), against the same Vox that has sounded the new wave
    // all along: the same phase, the same noise, so they differ only by what the filter
    // states carry. Low, middle and high notes, every pair of filtered waves; the
    // difference over the next 20 ms against the new wave's level.
    constexpr float rate = 88200.0f;
    const int octave[4] {}, semitone[4] {};
    const float fine[4] {}, detune[4] {}, level[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    const auto waves = [] (int w)
    {
        std::array<int, 4> a { w, (int) VoxWave::Sine, (int) VoxWave::Sine, (int) VoxWave::Sine };
        return a;
    };
    const auto run = [] (VoxOscillatorBank& bank, int samples)
    {
        std::vector<float> out ((size_t) samples);
        for (auto& x : out)
            x = bank.next()[0];
        return out;
    };

    for (int note : { 33, 45, 69, 93 })
        for (int from : { 0, 1, 2 })
            for (int to : { 0, 1, 2 })
            {
                if (from == to)
                    continue;
                SCOPED_TRACE (std::string (waveNames[from]) + " -> " + waveNames[to] + ", note " + std::to_string (note));
                const auto make = [&] (int wave)
                {
                    VoxOscillatorBank bank;
                    bank.setSampleRate (rate);
                    bank.setNoiseSeed (1234u);
                    bank.updateBlock (note, octave, semitone, fine, waves (wave).data(), detune, level);
                    run (bank, 44100 + 37); // half a second, and a phase off the cycle's start
                    return bank;
                };
                auto all = make (to);
                auto changed = make (from);
                auto unsettled = changed;
                for (auto* bank : { &changed, &unsettled })
                    bank->updateBlock (note, octave, semitone, fine, waves (to).data(), detune, level);
                changed.settleFilters (0);
                changed.settleFilters (1); // a Sine lane: left as it is
                EXPECT_EQ (changed.getHighPass().s1[1], unsettled.getHighPass().s1[1]);

                constexpr int length = 1764;
                const auto expected = run (all, length), actual = run (changed, length), plain = run (unsettled, length);
                std::vector<float> error ((size_t) length), plainError ((size_t) length);
                for (size_t i = 0; i < (size_t) length; ++i)
                {
                    error[i] = actual[i] - expected[i];
                    plainError[i] = plain[i] - expected[i];
                }
                const double settled = toDb (rms (error) / rms (expected));
                const double handed = toDb (rms (plainError) / rms (expected));
                std::printf ("%-11s -> %-11s note %2d  difference %+6.1f dB (the old wave's states: %+6.1f dB)\n",
                             waveNames[from], waveNames[to], note, settled, handed);
                EXPECT_LT (settled, -45.0);
            }
}

TEST (WaveChange, CrossfadeGainKeepsThePowerOfWavesHowEverAlike)
{
    // The crossfade's mix of two steady signals, against the power the shares weigh: the
    // old signal's power times its share plus the new one's times its share, in windows
    // of a few of their cycles. Signals alike (the same wave), unrelated (different
    // partials), partly alike (correlation 0.6, as a square and Plasma), of different
    // levels, and opposite (the mix's power would fall to 0: the gain stops at 2).
    // Silence gives silence; the end is the new signal itself.
    constexpr int fade = 8192, period = 64, window = 4 * period;
    const auto tone = [] (double cycles) { return [cycles] (int i) { return (float) std::sin (twoPi * cycles * i / period); }; };
    struct Case
    {
        const char* name;
        std::function<float (int)> old, fresh;
        double lowest, highest; // dB against the weighted power
    };
    const Case cases[] = {
        { "alike", tone (1), tone (1), -0.01, 0.01 },
        { "unrelated", tone (1), tone (3), -0.1, 0.1 },
        { "alike by 0.6", tone (1), [] (int i) { return (float) (0.6 * std::sin (twoPi * i / period) + 0.8 * std::sin (twoPi * 2 * i / period)); }, -0.1, 0.1 },
        { "a quarter as loud", tone (1), [] (int i) { return 0.25f * (float) std::sin (twoPi * 3 * i / period); }, -0.1, 0.1 },
        { "opposite", tone (1), [] (int i) { return -(float) std::sin (twoPi * i / period); }, -1000.0, 0.01 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoxCrossfade<Float4> mix;
        mix.position = Float4 (0.0f);
        mix.step = Float4 (1.0f / fade);
        std::vector<float> out, target;
        double po = 0.0, pn = 0.0;
        for (int i = 0; i < fade; ++i)
        {
            const float o = c.old (i), n = c.fresh (i);
            out.push_back (mix.next (Float4 (n), Float4 (o))[0]);
            const double t = (double) mix.position[0], share = t * t * (3.0 - 2.0 * t);
            po += (double) o * o;
            pn += (double) n * n;
            target.push_back ((float) (share * pn / (i + 1) + (1.0 - share) * po / (i + 1)));
        }
        double lowest = 1000.0, highest = -1000.0;
        for (int w = window; w + window <= fade; w += window / 2)
        {
            double p = 0.0;
            for (int i = w; i < w + window; ++i)
                p += (double) out[(size_t) i] * out[(size_t) i] / target[(size_t) i];
            const double db = 10.0 * std::log10 (p / window);
            lowest = std::min (lowest, db);
            highest = std::max (highest, db);
        }
        std::printf ("%-18s power against the shares' %+6.2f / %+6.2f dB\n", c.name, lowest, highest);
        EXPECT_GT (lowest, c.lowest);
        EXPECT_LT (highest, c.highest);
        EXPECT_EQ (mix.position[0], 1.0f);
        EXPECT_EQ (mix.next (Float4 (c.fresh (fade)), Float4 (c.old (fade)))[0], c.fresh (fade)) << "the end: the new signal as it is";
    }

    // Opposite signals: at the middle the linear mix is 0 whatever the gain; on the way,
    // no more than twice the linear mix.
    {
        VoxCrossfade<Float4> mix;
        mix.position = Float4 (0.0f);
        mix.step = Float4 (1.0f / 100);
        for (int i = 0; i < 100; ++i)
        {
            const float o = std::sin ((float) i);
            const float y = mix.next (Float4 (-o), Float4 (o))[0];
            const float t = mix.position[0], share = t * t * (3 - 2 * t);
            EXPECT_LE (std::abs (y), 2.0001f * std::abs ((1 - 2 * share) * o) + 1.0e-7f) << i;
        }
    }

    // Silence in, silence out; signals far below any sound stay finite and in scale.
    for (float size : { 0.0f, 1.0e-30f, 1.0e-38f })
    {
        VoxCrossfade<Float4> mix;
        mix.position = Float4 (0.0f);
        mix.step = Float4 (1.0f / 64);
        for (int i = 0; i < 64; ++i)
        {
            const float o = size * std::sin ((float) i), n = size * std::cos ((float) i);
            const float y = mix.next (Float4 (n), Float4 (o))[0];
            ASSERT_TRUE (std::isfinite (y)) << size;
            EXPECT_LE (std::abs (y), 2.0001f * std::max (std::abs (o), std::abs (n))) << size;
        }
        for (float p : { mix.oldPower[0], mix.newPower[0], mix.differencePower[0] })
            EXPECT_GE (p, std::numeric_limits<float>::min()) << "a power sum gone denormal or to 0";
    }
}
