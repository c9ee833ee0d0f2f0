#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

TEST (Processor, SilenceInGivesExactSilenceOutAndNoPeak)
{
    auto p = makeProcessor();
    const auto out = render (*p, 44100, {});
    EXPECT_EQ (peakOf (out), 0.0f);
    EXPECT_EQ (p->getOutputPeak(), 0.0f);
}

TEST (Processor, OutputPeakIsTheLargestOutputSampleAndReadingResetsIt)
{
    // At a host rate with the extra down-sampling stage and at one without, mono and stereo.
    struct Row { double rate; int channels; };
    for (const auto& row : { Row { 22050.0, 2 }, Row { 48000.0, 2 }, Row { 48000.0, 1 } })
    {
        auto p = makeProcessor (row.rate, 256, row.channels);
        const auto label = ::testing::Message() << row.rate << " Hz, " << row.channels << " channel(s)";
        // The meter reads the engine's sound before the output limiter, whose look-ahead
        // would move the output a millisecond later than what the meter saw.
        p->setOutputLimiterEnabled (false);

        const auto first = render (*p, 3000, { noteOn (10, 48), noteOn (500, 67) }, 256, row.channels);
        ASSERT_GT (peakOf (first), 0.01f) << label;
        EXPECT_EQ (p->getOutputPeak(), peakOf (first)) << label;
        EXPECT_EQ (p->readAndResetOutputPeak(), peakOf (first)) << label;
        EXPECT_EQ (p->getOutputPeak(), 0.0f) << label;

        // After the reset only what follows counts, even when it is quieter.
        setNormalised (*p, param::outputLevel, 0.2f);
        render (*p, 2048, {}, 256, row.channels); // the output level's ramp
        p->readAndResetOutputPeak();
        const auto second = render (*p, 1000, {}, 256, row.channels);
        EXPECT_LT (peakOf (second), peakOf (first)) << label;
        EXPECT_EQ (p->readAndResetOutputPeak(), peakOf (second)) << label;
    }
}

TEST (Processor, NoteStartsSoundingAtItsHostPosition)
{
    // The oversampler delays everything by its latency; the note positions must
    // survive the doubling exactly.
    const auto onsetFor = [] (int position)
    {
        auto p = makeProcessor();
        makeDeterministic (*p);
        setNormalised (*p, param::attack, 0.0f);
        setNormalised (*p, param::reverbAmount, 0.0f);
        render (*p, 4096, {}); // the effects' start-up glides are over before the note
        return firstNonSilent (render (*p, 2048, { noteOn (position, 60) }), 0, 1e-7f);
    };

    const int a = onsetFor (100);
    const int b = onsetFor (331);
    const int c = onsetFor (600); // in the second block
    // The output limiter's look-ahead (58 samples, 1.2 ms) is a pure delay; the
    // oversampler's filters and the drive's all-pass dispersion smear the onset around
    // the rest of the reported latency.
    ASSERT_GE (a, 100 + OutputLimiter::lookAheadSamples);
    EXPECT_LE (a, 100 + makeProcessor()->getLatencySamples() + 32);
    EXPECT_EQ (b - a, 231);
    EXPECT_EQ (c - a, 500);
}

TEST (Processor, PitchEnvelopeAndEffectTimesAreRightAtEveryHostRate)
{
    // One sine Vox playing A4 with a 0.2 s attack and a 0.4 s release, the effects
    // as neutral as they go. Below 44100 Hz the chain runs at a multiple of the host
    // rate and is brought down to it; what the host hears must not depend on the rate.
    struct Row { double hostRate; float workingRate; };
    const Row rows[] = {
        { 22050.0, 44100.0f }, { 32000.0, 64000.0f }, { 44100.0, 44100.0f }, { 48000.0, 48000.0f },
        { 88200.0, 88200.0f }, { 96000.0, 96000.0f }, { 192000.0, 192000.0f },
    };

    constexpr double attack = 0.2, release = 0.4, noteOffAt = 1.0;
    // The attack aims at 1.08 with k = ln 13.5, the release at -0.01 with k = ln 101.
    // Timed between two levels, so that the chain's constant delay (the drive's
    // crossovers delay A4 by a few milliseconds) drops out.
    const auto attackAt = [] (double level) { return attack * -std::log (1.0 - level / 1.08) / std::log (13.5); };
    const auto releaseAt = [] (double level) { return release * std::log (1.01 / (level + 0.01)) / std::log (101.0); };
    const double attackTime = attackAt (0.8) - attackAt (0.1);     // 96 ms
    const double releaseTime = releaseAt (0.2) - releaseAt (0.9);  // 127 ms

    for (const auto& row : rows)
    {
        const double sr = row.hostRate;
        auto p = makeProcessor (sr, 512);
        EXPECT_EQ (p->getEffectSampleRate(), row.workingRate) << sr;
        EXPECT_EQ (p->getSynthesiser().getSampleRate(), 2.0 * row.workingRate) << sr;

        makeDeterministic (*p);
        for (int vox = 1; vox < 4; ++vox)
            setNormalised (*p, param::level (vox), 0.0f);
        setNormalised (*p, param::level (0), 1.0f);
        setNormalised (*p, param::octave (0), 1.0f / 3.0f); // octave 0
        setNormalised (*p, param::attack, (float) ((attack - 0.01) / 1.99));
        setNormalised (*p, param::sustain, 1.0f);
        setNormalised (*p, param::release, (float) ((release - 0.01) / 3.99));
        setNormalised (*p, param::chorusMode, 0.0f);
        setNormalised (*p, param::phaserMode, 0.0f);
        setNormalised (*p, param::phaserRate, 1.0f); // 8 Hz: its LFO runs while the phaser is out
        setNormalised (*p, param::reverbAmount, 0.0f);
        setNormalised (*p, param::driveAmount, 0.0f);

        render (*p, (int) (0.25 * sr), {}); // the level and effect settings' start-up glides are over before the note
        const int offSample = (int) std::lround (noteOffAt * sr);
        const auto out = render (*p, (int) (1.6 * sr), { noteOn (0, 69), noteOff (offSample, 69) });
        const float* x = out.getReadPointer (0);
        const auto timeOf = [sr] (int i) { return (double) i / sr; };

        // Pitch from the rising zero crossings (interpolated) of the held part.
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = (int) (0.5 * sr); i < (int) (0.95 * sr); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double t = timeOf (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]) / sr;
                first = first < 0.0 ? t : first;
                last = t;
                ++crossings;
            }
        ASSERT_GT (crossings, 100) << sr;
        const double frequency = (crossings - 1) / (last - first);
        EXPECT_NEAR (1200.0 * std::log2 (frequency / 440.0), 0.0, 1.0) << sr << " Hz host: A4 at " << frequency << " Hz";

        // Envelope: when the sine's peaks first reach and last leave fractions of the held level.
        float held = 0.0f;
        for (int i = (int) (0.6 * sr); i < (int) (0.95 * sr); ++i)
            held = std::max (held, std::abs (x[i]));
        const auto firstAbove = [&] (double level)
        {
            int i = 0;
            while (i < offSample && std::abs (x[i]) < level * held)
                ++i;
            return timeOf (i);
        };
        const auto lastAbove = [&] (double level)
        {
            int i = out.getNumSamples() - 1;
            while (i > offSample && std::abs (x[i]) < level * held)
                --i;
            return timeOf (i);
        };

        // A period of A4 (2.3 ms) is the resolution of a peak.
        EXPECT_NEAR (firstAbove (0.8) - firstAbove (0.1), attackTime, 0.003) << sr << " Hz host: attack";
        EXPECT_NEAR (lastAbove (0.2) - lastAbove (0.9), releaseTime, 0.003) << sr << " Hz host: release";

        // Effect times: the phaser's LFO turns at 8 Hz of host time.
        const auto& phaser = p->getPhaser();
        const float before = phaser.getLfoPhase();
        render (*p, 512, {});
        const double turned = std::fmod (phaser.getLfoPhase() - before + phaser.getLfoTableLength(), phaser.getLfoTableLength());
        EXPECT_NEAR (turned / phaser.getLfoTableLength() * sr / 512.0, 8.0, 0.01) << sr << " Hz host: phaser LFO";
    }
}

TEST (Processor, OutputLevelGainsAndRamp)
{
    // The same deterministic note through two processors that differ only in Output Level.
    auto reference = makeProcessor();
    auto loud = makeProcessor();
    auto silent = makeProcessor();
    for (auto* p : { reference.get(), loud.get(), silent.get() })
    {
        makeDeterministic (*p);
        setNormalised (*p, param::attack, 0.0f);
    }
    setNormalised (*reference, param::outputLevel, 2.0f / 3.0f); // plain 1.0: gain 2/3
    setNormalised (*loud, param::outputLevel, 1.0f);             // gain 1.5
    setNormalised (*silent, param::outputLevel, 0.0f);

    const std::vector<TimedEvent> events { noteOn (0, 64) };
    const auto r = render (*reference, 8192, events);
    const auto l = render (*loud, 8192, events);
    const auto s = render (*silent, 8192, events);

    // Both ramps start from the 1.0 the gain was built with.
    for (int i = 2048; i < 8192; ++i)
    {
        if (std::abs (r.getSample (0, i)) > 1e-3f)
        {
            ASSERT_NEAR (l.getSample (0, i) / r.getSample (0, i), 1.5f / (2.0f / 3.0f), 1e-3f) << i;
        }
    }

    EXPECT_GT (peakOf (s), 0.0f);          // heard while the gain ramps down...
    // ...and exactly silent 1024 samples on, once the output limiter's look-ahead has passed
    EXPECT_EQ (peakOf (s, 1024 + silent->getLatencySamples()), 0.0f);
}

TEST (Processor, LongHostBlocksAreRenderedInPieces)
{
    // 8 times the announced size, in one call, must match the same audio in announced blocks.
    auto pieces = makeProcessor (48000.0, 256);
    auto whole = makeProcessor (48000.0, 256);
    for (auto* p : { pieces.get(), whole.get() })
        makeDeterministic (*p);

    const std::vector<TimedEvent> events { noteOn (5, 48), noteOn (900, 55), noteOff (1500, 48) };
    const auto a = render (*pieces, 4096, events, 256);
    const auto b = render (*whole, 4096, events, 2048);
    EXPECT_GT (peakOf (b), 0.01f);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (a.getSample (1, i), b.getSample (1, i)) << i;
}

TEST (Processor, OddBlockSizesAndUnpreparedCallsAreSafe)
{
    CorvaneAudioProcessor unprepared;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    buffer.setSample (0, 3, 1.0f);
    unprepared.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    auto p = makeProcessor (44100.0, 512);
    for (int size : { 0, 1, 7, 4096, 4097 })
    {
        juce::AudioBuffer<float> b (2, size);
        p->processBlock (b, midi);
        EXPECT_TRUE (allFinite (b)) << size;
    }
}

TEST (Processor, MonoAndStereoLayoutsOnly)
{
    CorvaneAudioProcessor p;
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        if (! in.isDisabled())
            l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::mono())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::create5point1(), Set::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::quadraphonic())));
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, MonoOutputPlays)
{
    auto p = makeProcessor (48000.0, 512, 1);
    const auto out = render (*p, 4800, { noteOn (0, 60) }, 512, 1);
    EXPECT_GT (peakOf (out), 0.001f);
    EXPECT_TRUE (allFinite (out));
}

namespace
{
    struct LatencyCounter : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            if (d.latencyChanged)
                ++changes;
        }
    };
}

TEST (Processor, LatencyIsTheOversamplersAndTheLimitersAndIsReportedOnlyOnChange)
{
    // The oversampler's delay and the output limiter's look-ahead (58 samples at every rate
    // from 44.1 kHz up), right from construction: hosts never see it change there.
    CorvaneAudioProcessor p;
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing (512);
    const auto expected = [&] (double) { return roundHalfEven (reference.getLatencyInSamples() + OutputLimiter::lookAheadSamples); };
    EXPECT_EQ (p.getLatencySamples(), expected (48000.0));

    LatencyCounter counter;
    p.addListener (&counter);
    p.setPlayConfigDetails (0, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), expected (48000.0));
    EXPECT_EQ (counter.changes, 0);
    p.prepareToPlay (48000.0, 128);
    render (p, 2048, { noteOn (0, 60) });
    EXPECT_EQ (counter.changes, 0);

    for (const double rate : { 96000.0, 44100.0, 192000.0 })
    {
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.getLatencySamples(), expected (rate)) << rate;
        EXPECT_LE (p.getLatencySamples() / rate, 0.0015) << rate << ": more than 1.5 ms";
    }
    EXPECT_EQ (counter.changes, 0);

    // Below 44100 Hz the host-rate stage adds its own delay (in host samples) to the
    // voices' stage, whose delay counts at the doubled working rate.
    juce::dsp::Oversampling<float> hostStage (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    hostStage.initProcessing (512);
    p.prepareToPlay (22050.0, 512);
    const int low = roundHalfEven (hostStage.getLatencyInSamples() + reference.getLatencyInSamples() / 2.0
                                 + OutputLimiter::lookAheadSamples / 2.0);
    EXPECT_EQ (p.getLatencySamples(), low);
    EXPECT_EQ (counter.changes, 1);
    p.removeListener (&counter);
}

TEST (Processor, VelocityDoesNotChangeTheSound)
{
    auto soft = makeProcessor();
    auto hard = makeProcessor();
    for (auto* p : { soft.get(), hard.get() })
        makeDeterministic (*p);
    const auto a = render (*soft, 4096, { noteOn (0, 60, 1) });
    const auto b = render (*hard, 4096, { noteOn (0, 60, 127) });
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (Processor, ChangingAWaveTypeWhileANoteSoundsCrossfadesIt)
{
    // Through the whole chain: Vox 1 changed from Sine to Transistor while a note sounds
    // moves, window by window, only between the note held in Sine and the note held in
    // Transistor (the voice-level measures of every pair are in WaveChange.*).
    const auto sounding = [] (float typeValue)
    {
        auto p = makeProcessor();
        makeDeterministic (*p);
        for (int vox = 1; vox < 4; ++vox)
            setNormalised (*p, param::level (vox), 0.0f);
        setNormalised (*p, param::type (0), typeValue);
        setNormalised (*p, param::attack, 0.0f);
        setNormalised (*p, param::sustain, 1.0f);
        setNormalised (*p, param::reverbAmount, 0.0f);
        setNormalised (*p, param::chorusMode, 0.0f);
        render (*p, 44100, { noteOn (0, 69) });
        return p;
    };

    auto changed = sounding (1.0f); // Sine
    auto heldSine = sounding (1.0f);
    auto heldTransistor = sounding (0.0f);
    setNormalised (*changed, param::type (0), 0.0f);
    const auto after = render (*changed, 4096, {});
    const auto sine = render (*heldSine, 4096, {});
    const auto transistor = render (*heldTransistor, 4096, {});

    for (int from = 0; from + 128 <= 4096; from += 64)
    {
        const float c = after.getRMSLevel (0, from, 128);
        const float a = sine.getRMSLevel (0, from, 128);
        const float b = transistor.getRMSLevel (0, from, 128);
        EXPECT_GT (c, 0.9f * std::min (a, b)) << "window at " << from;
        EXPECT_LT (c, 1.1f * std::max (a, b)) << "window at " << from;
    }
    // Then the new wave alone.
    EXPECT_LT (std::abs (after.getRMSLevel (0, 2048, 2048) / transistor.getRMSLevel (0, 2048, 2048) - 1.0f), 0.01f);
}

TEST (Processor, EffectParametersReachTheirStages)
{
    // Rows 16 to 19 through the processor's per-block update: Chorus Mode is the
    // nearest integer to 3v, Phaser Mode to 2v (halves to even), Phaser Rate is
    // 0.02 + 7.98 v^4 Hz at the LFO, the phaser's mix follows the normalised rate,
    // and Reverb Amount v gives a decay of 2 + 8v seconds and a mix of v.
    struct Row { float chorusV; int chorusMode; float rateV; float phaserModeV; int phaserMode; float reverbV; };
    const Row rows[] = {
        { 0.5f, 2, 0.5f, 0.75f, 2, 0.25f }, // 1.5 -> 2 and 1.5 -> 2
        { 1.0f, 3, 1.0f, 0.25f, 0, 1.0f },  // 0.5 -> 0: phaser off
        { 0.0f, 0, 0.0f, 0.5f, 1, 0.0f },
        { 0.3f, 1, 0.8f, 1.0f, 2, 0.6f },
    };
    constexpr double sr = 48000.0;

    for (const auto& row : rows)
    {
        auto p = makeProcessor (sr, 512);
        setNormalised (*p, param::chorusMode, row.chorusV);
        setNormalised (*p, param::phaserRate, row.rateV);
        setNormalised (*p, param::phaserMode, row.phaserModeV);
        setNormalised (*p, param::reverbAmount, row.reverbV);
        render (*p, (int) sr, {}); // every setting ramp has landed

        const auto label = ::testing::Message() << "chorus " << row.chorusV << ", rate " << row.rateV << ", phaser mode "
                                                << row.phaserModeV << ", reverb " << row.reverbV;

        ChorusEffect reference;
        reference.prepare ((float) sr);
        reference.setMode (row.chorusMode);
        for (int i = 0; i < 1024; ++i)
        {
            Float4 frame (0.0f);
            reference.process (frame);
        }
        const auto& chorus = p->getChorus();
        EXPECT_EQ (chorus.getDepth(), reference.getDepth()) << label;
        EXPECT_EQ (chorus.getSpread(), reference.getSpread()) << label;
        EXPECT_EQ (chorus.getMix(), reference.getMix()) << label;
        EXPECT_EQ (chorus.getGain(), reference.getGain()) << label;

        const auto& phaser = p->getPhaser();
        if (row.phaserMode > 0)
        {
            EXPECT_EQ (phaser.getModeIndex(), row.phaserMode - 1) << label;
            EXPECT_NEAR (phaser.getMix(), 0.2f + 0.3f * (1.0f - row.rateV), 1e-6f) << label;
        }
        else
        {
            EXPECT_EQ (phaser.getMix(), 0.0f) << label;
        }

        // The LFO's advance over one block, in table entries.
        const float before = phaser.getLfoPhase();
        render (*p, 512, {});
        const double advance = std::fmod (phaser.getLfoPhase() - before + phaser.getLfoTableLength(), phaser.getLfoTableLength());
        const double rate = advance / phaser.getLfoTableLength() * sr / 512.0;
        EXPECT_NEAR (rate, 0.02 + 7.98 * std::pow (row.rateV, 4.0), 1e-3) << label;

        EXPECT_NEAR (p->getReverb().getDecay(), 2.0f + 8.0f * row.reverbV, 1e-5f) << label;
        EXPECT_NEAR (p->getReverb().getMix(), row.reverbV, 1e-6f) << label;
    }
}

TEST (Processor, ReportedTailCoversTheReleaseAndTheReverbDownToMinus90dB)
{
    // A chord is held, then released; the output is rendered until long after the tail
    // the plug-in reports. Everything louder than 90 dB under the render's peak must
    // fall inside the reported tail (hosts that bounce or stop processing cut the rest),
    // and the tail must not run on far beyond it. The rows cover no reverb (the release
    // alone), a little, and the most (the tank rings for 10 s to -60 dB there).
    struct Row { float reverbAmount; float releaseSeconds; };
    const Row rows[] = { { 0.0f, 0.8f }, { 0.1f, 0.05f }, { 0.5f, 2.0f }, { 1.0f, 0.3f } };
    constexpr double sr = 48000.0;
    const int held = (int) (0.4 * sr);

    for (const auto& row : rows)
    {
        auto p = makeProcessor (sr, 512);
        setNormalised (*p, param::reverbAmount, row.reverbAmount);
        const auto& release = synthParameterTable[param::release];
        setNormalised (*p, param::release, (row.releaseSeconds - release.min.f) / (release.max.f - release.min.f));
        render (*p, 2048, {}); // the settings' ramps land

        const double tail = p->getTailLengthSeconds();
        const auto label = ::testing::Message() << "reverb " << row.reverbAmount << ", release " << row.releaseSeconds
                                                << " s, reported tail " << tail << " s";
        const int length = held + (int) ((tail + 3.0) * sr);
        const auto out = render (*p, length, { noteOn (0, 48), noteOn (0, 55), noteOn (0, 64), noteOff (held, 48),
                                               noteOff (held, 55), noteOff (held, 64) });

        const float floor = peakOf (out) * std::pow (10.0f, -90.0f / 20.0f);
        int last = 0;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = length - 1; i > last; --i)
                if (std::abs (out.getSample (ch, i)) > floor)
                {
                    last = i;
                    break;
                }
        const double rang = (last - held) / sr;

        EXPECT_GE (tail, rang) << label << ", heard until " << rang << " s";
        EXPECT_LE (tail, rang * 1.25 + 0.25) << label << ", heard until " << rang << " s";
    }
}

TEST (Processor, AfterAnySequenceOfRatesItSoundsLikeAFreshInstanceAtTheLastRate)
{
    struct Case { std::vector<double> rates; };
    const Case cases[] = { { { 192000.0, 44100.0 } }, { { 96000.0, 48000.0 } }, { { 44100.0, 192000.0 } } };

    const auto setUp = [] (CorvaneAudioProcessor& p)
    {
        makeDeterministic (p);
        setNormalised (p, param::release, 0.0f);
        setNormalised (p, param::reverbAmount, 0.7f);
        setNormalised (p, param::chorusMode, 0.0f);
    };
    const std::vector<TimedEvent> phrase { noteOn (0, 60), noteOn (300, 67), noteOff (6000, 60), noteOff (6000, 67) };

    for (const auto& c : cases)
    {
        const double last = c.rates.back();
        auto used = makeProcessor (c.rates.front());
        setUp (*used);
        for (size_t i = 0; i < c.rates.size(); ++i)
        {
            if (i > 0)
            {
                ::testing::internal::CaptureStdout();
                used->prepareToPlay (c.rates[i], 512);
                EXPECT_EQ (::testing::internal::GetCapturedStdout(), "") << c.rates[i - 1] << " to " << c.rates[i];
            }
            if (i + 1 < c.rates.size())
                render (*used, (int) c.rates[i], phrase); // one second: the notes end, the tails ring
        }

        // The reverb matches a fresh one exactly (see its own test); the voices keep a
        // little state from the notes played before (their level smoothing, which a
        // fresh voice glides into as it first plays): a difference far below that of
        // a tail still built for another rate.
        auto fresh = makeProcessor (last);
        setUp (*fresh);
        ::testing::internal::CaptureStdout();
        render (*used, 8192, {});
        render (*fresh, 8192, {});
        const auto a = render (*used, (int) last, phrase);
        const auto b = render (*fresh, (int) last, phrase);
        EXPECT_EQ (::testing::internal::GetCapturedStdout(), "");

        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        const float peak = peakOf (b);
        ASSERT_GT (peak, 0.01f);
        EXPECT_TRUE (allFinite (a));
        EXPECT_LT (worst, 0.01f * peak) << c.rates.front() << " to " << last;
    }
}

TEST (Processor, ResetSilencesVoicesAndEffectsAndKeepsParameters)
{
    auto p = makeProcessor();
    makeDeterministic (*p);
    setNormalised (*p, param::reverbAmount, 1.0f); // a ten-second tail
    setNormalised (*p, param::phaserMode, 1.0f);
    setNormalised (*p, param::chorusMode, 1.0f);
    setNormalised (*p, param::driveAmount, 0.6f);
    render (*p, 44100, { noteOn (0, 48), noteOn (10, 60), noteOn (20, 72) }); // still held
    ASSERT_GT (peakOf (render (*p, 512, {})), 0.01f);

    juce::MemoryBlock before, after;
    p->writeState (before, false);
    p->reset();
    p->writeState (after, false);
    EXPECT_EQ (after, before);

    EXPECT_EQ (peakOf (render (*p, 44100, {})), 0.0f);

    // Playing again works as before.
    EXPECT_GT (peakOf (render (*p, 8192, { noteOn (0, 60) })), 0.01f);
}

namespace
{
    TimedEvent controller (int sample, int number, int value, int channel = 1)
    {
        return { sample, juce::MidiMessage::controllerEvent (channel, number, value) };
    }

    /** The largest change from one sample to the next over [from, to): a click shows as a step. */
    float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
    {
        float step = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = juce::jmax (1, from); i < juce::jmin (to, b.getNumSamples()); ++i)
                step = juce::jmax (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
        return step;
    }

    float peakBetween (const juce::AudioBuffer<float>& b, int from, int to)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = from; i < juce::jmin (to, b.getNumSamples()); ++i)
                peak = juce::jmax (peak, std::abs (b.getSample (ch, i)));
        return peak;
    }
}

TEST (Processor, AllSoundOffSilencesVoicesAndTailsWithinMillisecondsWithoutAClick)
{
    // a held chord through every effect, the reverb's longest tail; the message at odd
    // places in the host's blocks, at rates that take the host-rate stage or not, and
    // with the limiter looking further ahead than it does (its delay must not hold the
    // sound on past the fade) or less far
    struct Case { double rate; int block; int at; int channel; int lookAhead; };
    const Case cases[] = {
        { 44100.0, 512, 30000, 1, OutputLimiter::lookAheadSamples },
        { 48000.0, 441, 30870, 16, OutputLimiter::lookAheadSamples }, // 30 samples before a block's end: the fade runs on into the next
        { 22050.0, 256, 15000, 1, OutputLimiter::lookAheadSamples },
        { 96000.0, 1024, 60001, 3, OutputLimiter::lookAheadSamples },
        { 44100.0, 512, 30000, 1, 48 },
        { 44100.0, 441, 30870, 2, 66 },
        { 48000.0, 512, 30000, 1, 16 },
        { 22050.0, 256, 15000, 1, 66 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.block) + ", look-ahead "
                      + juce::String (c.lookAhead));
        auto p = makeProcessor (c.rate, c.block);
        p->setOutputLimiterLookAhead (c.lookAhead);
        p->prepareToPlay (c.rate, c.block);
        // The levels below are those of the built-in default sound.
        const auto& sound = CorvaneAudioProcessor::getDefaultStateRecord();
        p->readState (sound.getData(), (int) sound.getSize(), true);
        makeDeterministic (*p);
        setNormalised (*p, param::reverbAmount, 1.0f);
        setNormalised (*p, param::chorusMode, 1.0f);
        setNormalised (*p, param::phaserMode, 1.0f);
        setNormalised (*p, param::driveAmount, 0.5f);
        setNormalised (*p, param::release, 1.0f); // four seconds

        const int ms = (int) (c.rate / 1000.0);
        const int end = c.at + 400 * ms;
        const auto out = render (*p, end,
                                 { { 0, juce::MidiMessage::noteOn (c.channel, 48, (juce::uint8) 100) },
                                   { 5, juce::MidiMessage::noteOn (c.channel, 60, (juce::uint8) 100) },
                                   { 9, juce::MidiMessage::noteOn (c.channel, 67, (juce::uint8) 100) },
                                   controller (c.at, 120, 0, c.channel) },
                                 c.block);

        const float playing = peakBetween (out, c.at - 100 * ms, c.at);
        ASSERT_GT (playing, 0.05f);
        EXPECT_LT (peakBetween (out, c.at + 6 * ms, end), 1.0e-5f) << "silent 6 ms on, tails too";
        EXPECT_LE (largestStep (out, c.at, c.at + 10 * ms), 1.05f * largestStep (out, c.at - 20 * ms, c.at))
            << "falls no faster than the music moved";

        // a note played afterwards sounds, fading in, with the musician's release
        const auto again = render (*p, 1000 * ms, { noteOn (0, 60), noteOff (500 * ms, 60) }, c.block);
        EXPECT_GT (peakBetween (again, 100 * ms, 500 * ms), 0.05f);
        EXPECT_GT (peakBetween (again, 800 * ms, 1000 * ms), 0.01f) << "still releasing after 300 ms";
    }
}

TEST (Processor, AllNotesOffReleasesAndResetAllControllersLetsTheSustainPedalGo)
{
    // Each pair renders the same chord twice, the message against what it must equal.
    const int at = 20000;
    const std::vector<TimedEvent> chord { noteOn (0, 48), noteOn (3, 64), noteOn (7, 71) };
    const auto with = [&chord] (std::vector<TimedEvent> more)
    {
        auto events = chord;
        events.insert (events.end(), more.begin(), more.end());
        auto p = makeProcessor();
        makeDeterministic (*p);
        setNormalised (*p, param::reverbAmount, 0.5f);
        return render (*p, 60000, events);
    };
    const auto sameRender = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    };
    const std::vector<TimedEvent> noteOffs { noteOff (at, 48), noteOff (at, 64), noteOff (at, 71) };
    const std::vector<TimedEvent> noteOffsUnderPedal { controller (10, 64, 127), noteOff (1000, 48), noteOff (1000, 64),
                                                       noteOff (1000, 71) };

    // All Notes Off: exactly the note-offs (a release, not a cut)
    const auto allNotesOff = with ({ controller (at, 123, 0) });
    EXPECT_TRUE (sameRender (allNotesOff, with (noteOffs)));
    EXPECT_GT (peakBetween (allNotesOff, at + 4410, at + 8820), 0.05f) << "still sounding 100 ms on";

    // Reset All Controllers: exactly the pedal let go
    auto pedalled = noteOffsUnderPedal;
    pedalled.push_back (controller (at, 121, 0));
    auto pedalUp = noteOffsUnderPedal;
    pedalUp.push_back (controller (at, 64, 0));
    const auto reset = with (pedalled);
    EXPECT_TRUE (sameRender (reset, with (pedalUp)));
    EXPECT_FALSE (sameRender (reset, with (noteOffsUnderPedal))) << "the pedal held the notes until then";
}
