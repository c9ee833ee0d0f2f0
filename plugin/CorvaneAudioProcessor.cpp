#include "CorvaneAudioProcessor.h"
#include "PlayingSettingsChunk.h"

#include "dsp/DelayOverflow.h"
#include "dsp/Float4Lanes.h"
#include "synth/CorvaneVoice.h"
#include "parameters/HostParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#if JUCE_LOG_ASSERTIONS && JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace corvane
{

namespace
{
    constexpr int numVoices = 25;
    constexpr int firstTailRow = param::vox1Semi; // rows 21 to 29 come after the reserved bytes
    constexpr int reservedBytes = 13;
    constexpr int presetIdentityBytes = 8;
    constexpr int tailBytes = (numSynthParameters - firstTailRow) * 4;

    /** A normalised value fit to hand to a parameter: non-finite values take the
        parameter's default and others are limited to 0..1. */
    float sanitiseNormalised (float v, int row) noexcept
    {
        if (! std::isfinite (v))
            return defaultNormalised (row);
        return juce::jlimit (0.0f, 1.0f, v);
    }

   #if JUCE_LOG_ASSERTIONS
    // Test builds only: the host tests' soak proves that it sees a lock taken inside
    // processBlock by asking for one (CORVANE_PLANT_LOCK).
    bool lockPlanted()
    {
        static const bool planted = juce::SystemStats::getEnvironmentVariable ("CORVANE_PLANT_LOCK", {}).isNotEmpty();
        return planted;
    }

    std::mutex& plantedLock()
    {
        static std::mutex lock;
        return lock;
    }
   #endif

   #if JUCE_LOG_ASSERTIONS && JUCE_LINUX
    /** Test builds only: a host test's real-time checker (found by name in the host
        process) is shown the locks this plug-in's framework takes on the audio thread,
        so that it allows exactly those, by address: the wrappers' callback lock, the
        listener locks a parameter change from the host takes, and the synthesiser's. */
    void showFrameworkLocksToATestHost (juce::AudioProcessor& processor, const juce::CriticalSection& synthesiserLock)
    {
        using Learn = int (*) (int);
        auto learn = reinterpret_cast<Learn> (::dlsym (RTLD_DEFAULT, "corvane_realtime_checker_learn_framework_locks"));
        if (learn == nullptr || learn (1) == 0)
            return;

        struct Quiet : juce::AudioProcessorListener, juce::AudioProcessorParameter::Listener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void parameterValueChanged (int, float) override {}
            void parameterGestureChanged (int, bool) override {}
        } quiet;

        { const juce::ScopedLock taken (processor.getCallbackLock()); }
        { const juce::ScopedLock taken (synthesiserLock); }
        processor.addListener (&quiet);
        processor.removeListener (&quiet);
        for (auto* parameter : processor.getParameters())
        {
            parameter->addListener (&quiet);
            parameter->removeListener (&quiet);
        }
        learn (0);
    }
   #endif

    /** What the delay lines counted on the audio thread, written from the host's own. */
    void writeDelayWarnings (DelayOverflow& record)
    {
        const auto text = record.takeWarning();
        if (! text.empty())
            std::fputs (text.c_str(), stderr);
    }
}

const juce::MemoryBlock& CorvaneAudioProcessor::getDefaultStateRecord()
{
    static const juce::MemoryBlock record = []
    {
        static const float values[21] = {
            0.85225165f, 0.6666667f, 0.0f,       // Vox 1 level, octave, type
            0.8014136f, 0.33333334f, 0.0f,       // Vox 2
            0.80141366f, 0.33333334f, 0.0f,      // Vox 3
            0.74694425f, 0.0f, 0.0f,             // Vox 4
            0.49748743f, 0.5f, 0.75f, 0.62406015f, // attack, decay, sustain, release
            0.33333334f, 0.04006678f, 0.0f,      // chorus mode, phaser rate, phaser mode
            0.096551724f, 0.7699999f,            // reverb amount, output level
        };
        juce::MemoryOutputStream out;
        for (float v : values)
            out.writeFloat (v);
        return out.getMemoryBlock();
    }();
    return record;
}

CorvaneAudioProcessor::CorvaneAudioProcessor()
    : CorvaneAudioProcessor (PresetFolderRoots::forProcessor())
{
}

CorvaneAudioProcessor::CorvaneAudioProcessor (const PresetFolderRoots& presetRoots)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetLibrary (presetRoots),
      settingsFile (CorvaneSettings::fileLocation (presetRoots), CorvaneSettings::fileOptions())
{
   #if JUCE_LOG_ASSERTIONS
    // Test builds only: the host and window tests prove that they see the plug-in's
    // framework assertions by asking for one here.
    if (juce::SystemStats::getEnvironmentVariable ("CORVANE_PLANT_ASSERTION", {}).isNotEmpty())
        jassertfalse;
    (void) lockPlanted();
    (void) plantedLock();
   #endif

    presetLibrary.fileVersion = PresetFile::defaultFileVersion;
    presetLibrary.extension = "corvanepreset";
    presetLibrary.legacySize = PresetFile::defaultLegacySize;
    presetLibrary.builtInFactoryBanks = true; // a copied plug-in still has its sounds
    presetLibrary.rescan();
    factoryPrograms.build (presetLibrary);

    outputPeak.store (0.0f);

    for (const auto& spec : synthParameterTable)
        addParameter (makeHostParameter (spec).release());
    audioParameters.attach (getParameters());

    outputGain.reset (synthParameterTable[param::outputLevel].defaultPlain());

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);

    // The limiter's look-ahead is a time; until a host names its rate, take the most
    // common one.
    outputLimiter.prepare (48000.0);

    // The latency is known as soon as the filter exists. Reporting it here, before any
    // host sees the plug-in, spares hosts a latency change at the first prepare, which
    // a VST3 wrapper without an open editor would announce from its own thread.
    updateLatency();

    synthesiser.clearVoices();
    for (int i = 0; i < numVoices; ++i)
        synthesiser.addVoice (new CorvaneVoice());
    synthesiser.clearSounds();
    synthesiser.addSound (new CorvaneSound());

    chorus.reportOverflowsTo (&delayOverflow);
    reverb.reportOverflowsTo (&delayOverflow);

    applyStartupSound();
    const auto startup = presetLibrary.currentIdentity();
    programSelector.stateRestored (startup.valid, startup.bankNameHash, startup.presetNameHash);
    programSelector.attach();
    history.attach (getParameters()); // the start-up sound is no step of the user's
    history.setLabeller (&historyLabels);
    learnedControllers.loadDefaults (settingsFile);

    const auto playingDefaults = PlayingDefaults::read (settingsFile);
    {
        const juce::ScopedLock lock (sessionPlayingLock);
        playingFileDefaults = playingDefaults.settings;
    }
    adoptPlayingSettings (playingDefaults.settings, false);
    keepPlayingNote ("the settings file's defaults", playingDefaults.dropped);
}

void CorvaneAudioProcessor::applyStartupSound()
{
    if (presetLibrary.selectByName (PresetLibrary::startupBankName, PresetLibrary::startupPresetName))
    {
        if (auto payload = presetLibrary.loadPresetPayload (presetLibrary.current.bankIndex,
                                                            presetLibrary.current.presetIndex))
        {
            readState (payload->getData(), (int) payload->getSize(), true);
            return;
        }

        // Listed, but gone or changed since the scan: the preset shown must not be
        // "Chorale" while the built-in sound plays.
        presetLibrary.markCurrentUnlisted (presetLibrary.current.name);
    }

    const auto& record = getDefaultStateRecord();
    readState (record.getData(), (int) record.getSize(), true);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor()
{
    cancelPendingUpdate();
    writeDelayWarnings (delayOverflow);
}

void CorvaneAudioProcessor::releaseResources()
{
    writeDelayWarnings (delayOverflow);
}

void CorvaneAudioProcessor::seedNoiseGenerators (uint64_t seed)
{
    for (int i = 0; i < synthesiser.getNumVoices(); ++i)
    {
        // splitmix64 of (seed, voice index): unrelated streams for neighbouring voices.
        uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (uint64_t) (i + 1);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;

        if (auto* voice = dynamic_cast<CorvaneVoice*> (synthesiser.getVoice (i)))
            voice->setNoiseSeed (z);
    }
}

bool CorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void CorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    writeDelayWarnings (delayOverflow);
   #if JUCE_LOG_ASSERTIONS && JUCE_LINUX
    showFrameworkLocksToATestHost (*this, synthesiser.getLock());
   #endif
    const double hostRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    learnedControllers.prepare (hostRate);
    preparedBlockSize = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : 512;

    // The effects are voiced for at least 44100 Hz (the drive's top bands, the
    // reverb's delays). A slower host gets the whole chain at a power-of-two
    // multiple of its rate, brought down by one more half-band stage, so that
    // pitch and every time come out right at the host's own rate.
    int stages = 0;
    while (hostRate * (double) (1 << stages) < 44100.0 && stages < maxHostRateStages)
        ++stages;
    hostRateFactor = 1 << stages;
    effectSampleRate = (float) (hostRate * hostRateFactor);

    if (stages == 0)
        hostRateStage.reset();
    else if (hostRateStage == nullptr || (int) hostRateStage->getOversamplingFactor() != hostRateFactor)
        hostRateStage = std::make_unique<juce::dsp::Oversampling<float>> (
            2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);

    if (hostRateStage != nullptr)
    {
        hostRateStage->initProcessing ((size_t) preparedBlockSize);
        hostRateStage->reset();
    }

    const int workingBlockSize = preparedBlockSize * hostRateFactor;

    chorus.prepare (effectSampleRate);
    phaser.prepare (effectSampleRate);
    reverb.prepare (effectSampleRate);
    drive.prepare (effectSampleRate);
    outputLimiter.prepare (hostRate, outputLimiterLookAhead);
    lowestLimiterGain.store (1.0f, std::memory_order_relaxed);

    if (hostViewNeedsValues)
    {
        hostViewNeedsValues = false;
        reportEveryParameterToLv2Host();
    }

    oversampler->initProcessing ((size_t) workingBlockSize);
    synthesiser.setCurrentPlaybackSampleRate ((double) effectSampleRate * oversamplingFactor);
    oversamplerSilent = false; // claimed again once the filters have been seen to ring out
    oversamplerQuietPieces = 0;
    frameBuffer.ensureCapacity (4 * workingBlockSize);
    snapOutputGain();

    // Tell the host now rather than from the first block.
    updateLatency();
}

void CorvaneAudioProcessor::reset()
{
    // Hosts call this when they stop processing (a VST3 host's setProcessing (false)),
    // so that the next run, a bounce for example, starts from silence: no voice and no
    // effect tail carries over. Runs on the audio thread: nothing is allocated.
    synthesiser.allNotesOff (0, false);
    soundOff = SoundOff::none;
    soundOffGain = 1.0f;
    clearEffectTails();
    outputLimiter.reset();
    snapOutputGain();
    lowestLimiterGain.store (1.0f, std::memory_order_relaxed);
}

void CorvaneAudioProcessor::clearEffectTails() noexcept
{
    chorus.reset();
    phaser.reset();
    drive.reset();
    reverb.reset();
    oversampler->reset();
    if (hostRateStage != nullptr)
        hostRateStage->reset();
}

void CorvaneAudioProcessor::snapOutputGain() noexcept
{
    // A run starts at the Output Level of the moment (a state restored before it, say),
    // not with a ramp from the level the last run ended at.
    outputGain.setTarget (plainValue (param::outputLevel, getParameterValue (param::outputLevel)));
    outputGain.snap();
}

void CorvaneAudioProcessor::reportEveryParameterToLv2Host()
{
    // The start-up sound is applied in the constructor, before a wrapper listens. A
    // VST3 host reads the values from the plug-in when it sets it up, but an LV2 host
    // knows only the defaults of the plug-in's description until it is told; its
    // wrapper listens from before the first prepare, which comes with instantiation.
    // Other formats are not told: a VST3 wrapper would record the reports as edits.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

void CorvaneAudioProcessor::updateLatency()
{
    // The voices' stage delays in working-rate samples, the host-rate stage and the
    // output limiter in host samples.
    double latency = (double) oversampler->getLatencyInSamples() / hostRateFactor;
    if (hostRateStage != nullptr)
        latency += (double) hostRateStage->getLatencyInSamples();

    latency += (double) outputLimiter.getLatencySamples();

    const int samples = roundHalfEven (latency);
    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

namespace
{
    /** The rows the voices' settings come from: each Vox's level, octave, type, semitone and
        fine tune, then attack, release, decay and sustain. */
    constexpr std::array<int, 24> makeVoiceParameterRows()
    {
        std::array<int, 24> rows {};
        for (int vox = 0; vox < 4; ++vox)
        {
            rows[(size_t) (5 * vox)] = param::level (vox);
            rows[(size_t) (5 * vox + 1)] = param::octave (vox);
            rows[(size_t) (5 * vox + 2)] = param::type (vox);
            rows[(size_t) (5 * vox + 3)] = param::semi (vox);
            rows[(size_t) (5 * vox + 4)] = param::fineTune (vox);
        }
        rows[20] = param::attack;
        rows[21] = param::release;
        rows[22] = param::decay;
        rows[23] = param::sustain;
        return rows;
    }

    constexpr auto voiceParameterRows = makeVoiceParameterRows();
}

void CorvaneAudioProcessor::updateVoiceParameters()
{
    // Most blocks bring the same values as the last: then nothing is converted or compared
    // further (at a host's shortest blocks the conversions would cost a few percent).
    static_assert (voiceParameterRows.size() == (size_t) voiceParameterCount, "one value per row");
    float raw[voiceParameterCount];
    for (int i = 0; i < voiceParameterCount; ++i)
        raw[i] = audioParameters.read (voiceParameterRows[(size_t) i]);
    const double rate = synthesiser.getSampleRate();
    const bool appliedAtThisRate = voiceSettingsApplied && rate == voiceSettingsRate;
    if (appliedAtThisRate && std::memcmp (raw, appliedVoiceRaw, sizeof (raw)) == 0)
        return;
    std::memcpy (appliedVoiceRaw, raw, sizeof (raw));

    const auto plain = [&raw] (int i) { return plainValue (voiceParameterRows[(size_t) i], raw[i]); };
    CorvaneVoice::Settings s {};
    for (int n = 0; n < 4; ++n)
    {
        s.level[n] = plain (5 * n);
        s.octave[n] = (int) plain (5 * n + 1);
        s.wave[n] = (int) plain (5 * n + 2);
        s.semitone[n] = (int) plain (5 * n + 3);
        s.fineTune[n] = plain (5 * n + 4);
    }
    s.attack = plain (20);
    s.release = plain (21);
    s.decay = plain (22);
    s.sustain = plain (23);

    // Every voice holds the settings it was last given: with the same settings at the
    // same rate there is nothing to do (most blocks; the voice loop would dominate
    // short quiet blocks).
    if (appliedAtThisRate && std::memcmp (&s, &appliedVoiceSettings, sizeof (s)) == 0)
        return;
    appliedVoiceSettings = s;
    voiceSettingsRate = rate;
    voiceSettingsApplied = true;

    for (int i = 0; i < synthesiser.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<CorvaneVoice*> (synthesiser.getVoice (i)))
            voice->applySettings (s);
}

double CorvaneAudioProcessor::getTailLengthSeconds() const
{
    // A released note falls to exactly zero at the end of its release time.
    const double release = plainValue (param::release, getParameterValue (param::release));

    // The reverb's tank falls by 60 dB over its decay time, 2 + 8 x amount seconds. Its
    // wet signal enters at sqrt (amount) of the input's level (the equal-power mix; the
    // mono mix, at amount, is quieter still), so reaching -90 dB takes the decay time
    // scaled by the decibels left to fall over 60. Amount 0 mixes in no wet signal at all.
    const double amount = (double) getParameterValue (param::reverbAmount);
    double reverbTail = 0.0;
    if (amount > 0.0)
    {
        const double decaySeconds = 2.0 + 8.0 * amount;
        const double wetLevelDb = 10.0 * std::log10 (amount);
        reverbTail = decaySeconds * std::max (0.0, 90.0 + wetLevelDb) / 60.0;
    }
    return release + reverbTail;
}

void CorvaneAudioProcessor::updateEffectParameters()
{
    chorus.setMode ((int) plainValue (param::chorusMode, audioParameters.read (param::chorusMode)));

    const float rateNormalised = audioParameters.read (param::phaserRate);
    phaser.setRate (plainValue (param::phaserRate, rateNormalised));
    phaser.setMode ((int) plainValue (param::phaserMode, audioParameters.read (param::phaserMode)), rateNormalised);

    const float amount = audioParameters.read (param::reverbAmount);
    reverb.setDecay (2.0f + 8.0f * amount);
    reverb.setMix (amount);
}

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
   #if JUCE_LOG_ASSERTIONS
    if (lockPlanted())
    {
        const std::lock_guard<std::mutex> planted (plantedLock());
    }
   #endif

    const int numSamples = buffer.getNumSamples();
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (preparedBlockSize <= 0 || numSamples <= 0)
    {
        buffer.clear();
        return;
    }

    buffer.clear();
    updateLatency();

    // A program change takes effect at its position: the block is rendered up to it with
    // the values before it, and from it with the program's. The learned controllers of
    // each part act at its start.
    int partStart = 0;
    auto partEvents = midi.cbegin();
    for (auto it = midi.cbegin(); it != midi.cend(); ++it)
    {
        const auto event = *it;
        if (! ProgramSelector::isProgramChange (event.data, event.numBytes))
        {
            programSelector.handleMidi (event.data, event.numBytes); // bank select
            continue;
        }

        const int at = juce::jlimit (partStart, numSamples, event.samplePosition);
        renderPart (buffer, midi, partEvents, it, partStart, at, false);
        partStart = at;
        partEvents = it;

        if (programSelector.handleMidi (event.data, event.numBytes))
            learnedControllers.acceptCurrentValues();
    }
    renderPart (buffer, midi, partEvents, midi.cend(), partStart, numSamples, true);
    learnedControllers.advance (numSamples);
}

void CorvaneAudioProcessor::renderPart (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                        juce::MidiBufferIterator firstEvent, juce::MidiBufferIterator lastEvent,
                                        int start, int end, bool endsBlock)
{
    learnedControllers.processEvents (firstEvent, lastEvent);
    if (end <= start && ! endsBlock)
        return;

    updateVoiceParameters();
    updateEffectParameters();

    // Hosts may send more samples than they announced: render in pieces that fit
    // the oversampler and the frame buffer.
    for (int pieceStart = start; pieceStart < end; pieceStart += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, end - pieceStart);
        renderPiece (buffer, midi, pieceStart, length, endsBlock && pieceStart + length >= end);
    }
}

namespace
{
    float largestMagnitude (const float* const* channels, int numChannels, int length) noexcept
    {
        // Four samples at a time; as jmax, a NaN never replaces what was found.
        Float4 m4 (0.0f);
        float m = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* x = channels[ch];
            int n = 0;
            for (; n + 4 <= length; n += 4)
            {
                const Float4 a = abs (Float4::load (x + n));
                m4 = select (m4 < a, a, m4);
            }
            for (; n < length; ++n)
                m = juce::jmax (m, std::abs (x[n]));
        }
        alignas (16) float lanesOfM[4];
        m4.store (lanesOfM);
        for (float v : lanesOfM)
            m = juce::jmax (m, v);
        return m;
    }

    bool allZero (const float* const* channels, int numChannels, int length) noexcept
    {
        return largestMagnitude (channels, numChannels, length) == 0.0f;
    }

    /** Frame n takes sample n of each channel in its lanes, zeros in the lanes above. */
    void interleave (const float* const* channels, int numChannels, Float4* frames, int length) noexcept
    {
        int n = 0;
        if (numChannels == 2)
        {
            const Float4 zero (0.0f);
            for (; n + 4 <= length; n += 4)
            {
                const Float4 l = Float4::load (channels[0] + n), r = Float4::load (channels[1] + n);
                const Float4 low = lanes::shuffle2<0, 1, 0, 1> (l, r);  // { l0, l1, r0, r1 }
                const Float4 high = lanes::shuffle2<2, 3, 2, 3> (l, r); // { l2, l3, r2, r3 }
                frames[n] = lanes::shuffle2<0, 2, 0, 0> (low, zero);
                frames[n + 1] = lanes::shuffle2<1, 3, 0, 0> (low, zero);
                frames[n + 2] = lanes::shuffle2<0, 2, 0, 0> (high, zero);
                frames[n + 3] = lanes::shuffle2<1, 3, 0, 0> (high, zero);
            }
        }
        for (; n < length; ++n)
        {
            alignas (16) float lanesOfFrame[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
            for (int ch = 0; ch < numChannels; ++ch)
                lanesOfFrame[ch] = channels[ch][n];
            frames[n] = Float4::load (lanesOfFrame);
        }
    }

    /** Sample n of each channel takes its lane of frame n. */
    void deinterleave (const Float4* frames, float* const* channels, int numChannels, int length) noexcept
    {
        int n = 0;
        if (numChannels == 2)
        {
            for (; n + 4 <= length; n += 4)
            {
                const Float4 a = lanes::shuffle2<0, 1, 0, 1> (frames[n], frames[n + 1]);     // { l0, r0, l1, r1 }
                const Float4 b = lanes::shuffle2<0, 1, 0, 1> (frames[n + 2], frames[n + 3]); // { l2, r2, l3, r3 }
                lanes::shuffle2<0, 2, 0, 2> (a, b).store (channels[0] + n);
                lanes::shuffle2<1, 3, 1, 3> (a, b).store (channels[1] + n);
            }
        }
        for (; n < length; ++n)
        {
            alignas (16) float lanesOfFrame[4];
            frames[n].store (lanesOfFrame);
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][n] = lanesOfFrame[ch];
        }
    }

    bool allZero (const Float4* frames, int length) noexcept
    {
        Float4 m (0.0f);
        for (int n = 0; n < length; ++n)
            m = max (m, abs (frames[n]));
        return laneBits (m != Float4 (0.0f)) == 0;
    }
}

void CorvaneAudioProcessor::renderPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start,
                                         int length, bool last)
{
    // Every stage holds state for two channels at most; further channels stay silent.
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    float* channels[2] = { nullptr, nullptr };
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = buffer.getWritePointer (ch, start);

    if (hostRateStage != nullptr && numChannels > 0)
    {
        juce::dsp::AudioBlock<float> hostBlock (channels, (size_t) numChannels, (size_t) length);
        auto working = hostRateStage->processSamplesUp (hostBlock);

        float* workingChannels[2] = { nullptr, nullptr };
        for (int ch = 0; ch < numChannels; ++ch)
            workingChannels[ch] = working.getChannelPointer ((size_t) ch);

        renderAtWorkingRate (workingChannels, numChannels, (int) working.getNumSamples(), midi, start, length, last);
        hostRateStage->processSamplesDown (hostBlock);
    }
    else
    {
        renderAtWorkingRate (channels, numChannels, length * hostRateFactor, midi, start, length, last);
    }

    // The peak the meter shows is the engine's own, before the limiter: how far over the
    // ceiling the sound goes is what a musician needs to see.
    const float peak = largestMagnitude (channels, numChannels, length);
    if (peak > outputPeak.load (std::memory_order_relaxed))
        outputPeak.store (peak, std::memory_order_relaxed);

    if (outputLimiterEnabled)
        outputLimiter.process (channels, numChannels, length);

    const float lowest = outputLimiter.takeLowestGain();
    if (lowest < limiterGain.load (std::memory_order_relaxed))
        limiterGain.store (lowest, std::memory_order_relaxed);
    if (lowest < lowestLimiterGain.load (std::memory_order_relaxed))
        lowestLimiterGain.store (lowest, std::memory_order_relaxed);

    // A blow-up upstream (an infinite or NaN sample) reaches the host as silence; the
    // stages whose state it poisoned are emptied so that the next note sounds again.
    if (outputLimiter.takeNonFiniteInput())
        clearEffectTails();

    // All Sound Off fades what leaves the plug-in, after the limiter: its look-ahead
    // delays the sound, and a fade before it would fall silent that much later.
    applySoundOff (channels, numChannels, midi, start, length);
}

void CorvaneAudioProcessor::applySoundOff (float* const* channels, int numChannels, const juce::MidiBuffer& midi,
                                           int start, int length) noexcept
{
    // the next All Sound Off in the piece, from `it` on (its position, or length)
    auto it = midi.findNextSamplePosition (start);
    const auto nextSoundOff = [&it, &midi, start, length]() noexcept
    {
        for (; it != midi.cend() && (*it).samplePosition < start + length; ++it)
        {
            const auto& event = *it;
            if (event.numBytes >= 3 && (event.data[0] & 0xF0) == 0xB0 && event.data[1] == 120)
            {
                const int at = event.samplePosition - start;
                ++it;
                return juce::jmax (0, at);
            }
        }
        return length;
    };

    int next = nextSoundOff();
    if (soundOff == SoundOff::none && next >= length)
        return;

    const float step = (float) (1.0 / juce::jmax (1.0, soundOffFadeSeconds * getSampleRate()));
    for (int n = 0; n < length; ++n)
    {
        while (n == next)
        {
            soundOff = SoundOff::fadingOut;
            next = nextSoundOff();
        }

        if (soundOff == SoundOff::fadingOut)
            soundOffGain = juce::jmax (0.0f, soundOffGain - step);
        else if (soundOff == SoundOff::fadingIn && (soundOffGain += step) >= 1.0f)
        {
            soundOffGain = 1.0f;
            soundOff = SoundOff::none;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][n] *= soundOffGain;
    }

    // Faded out: what the effects and filters still hold is cleared, so nothing rings on
    // when the output fades back in over the next piece.
    if (soundOff == SoundOff::fadingOut && soundOffGain <= 0.0f)
    {
        clearEffectTails();
        // the limiter's look-ahead still holds the sound from before the fade
        outputLimiter.reset();
        soundOff = SoundOff::fadingIn;
    }
}

void CorvaneAudioProcessor::renderAtWorkingRate (float* const* channels, int numChannels, int length,
                                                 const juce::MidiBuffer& midi, int hostStart, int hostLength, bool last)
{
    const int scale = oversamplingFactor * hostRateFactor;

    // Silence skipping: a stage whose input is all zeros and whose state holds only
    // zeros would output zeros, so it is not computed; it only moves its LFOs and ramps
    // on. `silent` says whether the signal entering the next stage is all zeros.
    const bool skipping = silenceSkipping && numChannels > 0;
    bool silent = false;
    stagesSkipped = 0;

    // The portable voice paths stand for the portable build: the effects' four-lane code too.
    const auto voicePath = synthesiser.getVoicePath();
    const bool wideEffects = voicePath == VoicePath::avx2 || voicePath == VoicePath::avx512;

    if (numChannels > 0)
    {
        // A bend or a pedal still gliding is rendered on, so that it arrives before the next note.
        const bool voicesQuiet = skipping && midi.isEmpty() && ! synthesiser.anyVoiceSounding()
                              && ! synthesiser.controllersGliding();

        if (voicesQuiet && oversamplerSilent)
        {
            // Nothing to render and nothing left in the oversampler: the cleared buffer is the result.
            silent = true;
            stagesSkipped += 2;
        }
        else
        {
            oversamplerSilent = false;
            juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) length);
            auto up = oversampler->processSamplesUp (block);

            float* upChannels[2] = { nullptr, nullptr };
            for (int ch = 0; ch < numChannels; ++ch)
                upChannels[ch] = up.getChannelPointer ((size_t) ch);
            juce::AudioBuffer<float> target (upChannels, numChannels, (int) up.getNumSamples());

            synthesiser.renderScaled (target, midi, hostStart, hostLength, scale, last);
            oversampler->processSamplesDown (block);

            // With the voices quiet the filters ring out; far below audibility (-400 dB)
            // for two pieces running, they are cleared and skipped from then on.
            if (voicesQuiet && largestMagnitude (channels, numChannels, length) < 1.0e-20f)
            {
                if (++oversamplerQuietPieces >= 2)
                {
                    oversampler->reset();
                    oversamplerSilent = true;
                    oversamplerQuietPieces = 0;
                }
            }
            else
            {
                oversamplerQuietPieces = 0;
            }

            silent = skipping && allZero (channels, numChannels, length);
        }
    }
    else
    {
        juce::AudioBuffer<float> none;
        synthesiser.renderScaled (none, midi, hostStart, hostLength, scale, last);
    }

    // Chorus and phaser run on interleaved frames: both channels in one vector. The
    // scratch lanes are fed zeros.
    Float4* frames = frameBuffer.data();
    const bool chorusSkips = skipping && silent && chorus.isSilent();
    const bool phaserSkips = skipping && silent && chorus.isSilent() && phaser.isSilent();

    if (! phaserSkips)
        interleave (channels, numChannels, frames, length);

    if (chorusSkips)
    {
        chorus.skipSilence (length);
        ++stagesSkipped;
    }
    else
    {
        chorus.process (frames, length);
        if (skipping)
        {
            chorus.trackSilence (silent, length);
            silent = allZero (frames, length);
        }
    }

    if (skipping && silent && phaser.isSilent())
    {
        phaser.skipSilence (length);
        ++stagesSkipped;
    }
    else
    {
        phaser.setVectorLanes (wideEffects ? 16 : 4);
        phaser.process (frames, length);
        if (skipping)
        {
            phaser.trackSilence (silent, length);
            silent = allZero (frames, length);
        }
    }

    if (! (chorusSkips && phaserSkips))
        deinterleave (frames, channels, numChannels, length);

    drive.setAmount (audioParameters.read (param::driveAmount), length);
    if (skipping && silent && drive.isSilent())
    {
        drive.skipSilence (length);
        ++stagesSkipped;
    }
    else
    {
        drive.setWideStereo (wideEffects);
        drive.process (channels, numChannels, length);
        if (skipping)
        {
            drive.trackSilence (silent, length);
            silent = allZero (channels, numChannels, length);
        }
    }

    if (skipping && silent && reverb.isSilent())
    {
        reverb.skipSilence (numChannels, length);
        ++stagesSkipped;
    }
    else
    {
        reverb.setVectorLanes (wideEffects ? 16 : 4);
        reverb.process (channels, numChannels, length);
        if (skipping)
        {
            reverb.trackSilence (silent, length);
            silent = allZero (channels, numChannels, length);
        }
    }

    outputGain.setTarget (plainValue (param::outputLevel, audioParameters.read (param::outputLevel)));
    if (skipping && silent)
    {
        outputGain.advance (length); // zeros stay zeros
        return;
    }

    if (! outputGain.isRamping())
    {
        // At rest the gain is its target for every sample.
        const float g = outputGain.getTarget();
        const Float4 g4 (g);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = channels[ch];
            int n = 0;
            for (; n + 4 <= length; n += 4)
                (Float4::load (x + n) * g4).store (x + n);
            for (; n < length; ++n)
                x[n] *= g;
        }
        return;
    }

    for (int n = 0; n < length; ++n)
    {
        const float g = outputGain.next();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][n] *= g;
    }
}

//==============================================================================
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, false);
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // No program chosen before the restore lands on top of it, whatever the threads do.
    {
        const ProgramSelector::ScopedRestore restoring (programSelector);
        readState (data, sizeInBytes, false);
        programSelector.restoreWritten();
    }
    const auto identity = presetLibrary.currentIdentity();
    programSelector.stateRestored (identity.valid, identity.bankNameHash, identity.presetNameHash);
    // the restored session starts a history of its own
    history.requestClear();
}

void CorvaneAudioProcessor::loadStateAsOneStep (const void* data, int sizeInBytes)
{
    {
        const ProgramSelector::ScopedRestore restoring (programSelector);
        history.recordAsOneStep ([&] { readState (data, sizeInBytes, false); });
        programSelector.restoreWritten();
    }
    const auto identity = presetLibrary.currentIdentity();
    programSelector.stateRestored (identity.valid, identity.bankNameHash, identity.presetNameHash);
}

void CorvaneAudioProcessor::resetToStartupSoundAsOneStep()
{
    // every program chosen before is void (the start-up sound loads as a preset does,
    // which a restore in progress would refuse)
    { const ProgramSelector::ScopedRestore voidEarlierChoices (programSelector); }
    history.recordAsOneStep ([this] { applyStartupSound(); });
    programSelector.soundReplaced();
    const auto identity = presetLibrary.currentIdentity();
    programSelector.stateRestored (identity.valid, identity.bankNameHash, identity.presetNameHash);
    sendChangeMessage(); // the bar shows the start-up preset
}

void CorvaneAudioProcessor::writeState (juce::MemoryBlock& destination, bool forPreset)
{
    juce::MemoryOutputStream out (destination, true);

    for (int row = 0; row < firstTailRow; ++row)
        out.writeFloat (getParameterValue (row));

    out.writeInt (0);
    out.writeInt (0);
    out.writeByte (0);
    out.writeInt (0);

    // The session's playing settings go with it when it has its own or they differ
    // from the built-in ones (so that a song reopens as it was heard on a machine whose
    // defaults differ); a new instance's record stays as it always was.
    PlayingSettings playing;
    bool withPlaying = false;
    if (! forPreset)
    {
        const juce::ScopedLock lock (sessionPlayingLock);
        playing = sessionPlaying;
        withPlaying = sessionOwnsPlaying || sessionPlaying != PlayingSettings {};
    }

    // A host record with chunks after it always has the identity's place, so that they
    // start after the last row for every reader, older versions included.
    const bool withBindings = ! forPreset && learnedControllers.carriesBindings();
    if (! forPreset)
        writeCurrentPresetIdentity (out, withBindings || withPlaying);

    for (int row = firstTailRow; row < numSynthParameters; ++row)
        out.writeFloat (getParameterValue (row));

    if (withBindings)
        learnedControllers.appendToState (out);
    if (withPlaying)
        PlayingSettingsChunk::write (playing, out);
}

void CorvaneAudioProcessor::readState (const void* data, int sizeInBytes, bool forPreset)
{
    if (data == nullptr || sizeInBytes < 0)
        sizeInBytes = 0;

    // A preset's load made before a host restore never lands in (or after) the restored
    // values; the restore itself is guarded by setStateInformation.
    std::optional<ProgramSelector::ScopedPresetLoad> presetLoad;
    if (forPreset)
    {
        presetLoad.emplace (programSelector);
        if (! presetLoad->allowed())
            return;
    }

    static const char empty = 0;
    juce::MemoryInputStream in (data != nullptr ? data : &empty, (size_t) sizeInBytes, false);

    // A value past the end of the data reads as 0.
    const auto readFloat = [&in]
    {
        return in.getNumBytesRemaining() >= 4 ? in.readFloat() : (in.setPosition (in.getTotalLength()), 0.0f);
    };
    const auto readInt = [&in]
    {
        return in.getNumBytesRemaining() >= 4 ? in.readInt() : (in.setPosition (in.getTotalLength()), 0);
    };

    // A host restore reports every row, changed or not: a host's own view of the
    // parameters may still hold other values (an LV2 host's starts from the defaults
    // in the plug-in's description), and it learns only what it is told. An unchanged
    // row is only reported, not set again, so that its value stays exactly as it was.
    for (int row = 0; row < firstTailRow; ++row)
    {
        const float v = sanitiseNormalised (readFloat(), row);
        auto* p = getParameterAt (row);
        if (! forPreset)
            programSelector.restoringValue (row, v);
        if (v != p->getValue())
            p->setValueNotifyingHost (v);
        else if (! forPreset)
            p->sendValueChangedMessageToListeners (v);
    }

    in.skipNextBytes (reservedBytes);

    if (! forPreset && in.getNumBytesRemaining() >= presetIdentityBytes + tailBytes)
    {
        const int bankHash = readInt();
        const int presetHash = readInt();
        restoreCurrentPreset (bankHash, presetHash);
    }

    for (int row = firstTailRow; row < numSynthParameters; ++row)
    {
        auto* p = getParameterAt (row);
        const float v = in.getNumBytesRemaining() > 0 ? sanitiseNormalised (readFloat(), row)
                                                      : defaultNormalised (row);
        if (! forPreset)
            programSelector.restoringValue (row, v);
        p->setValueNotifyingHost (v);
    }

    // the MIDI bindings and the playing settings after the host record, if any;
    // presets never touch them
    if (! forPreset)
        restoreChunksAfterRecord (static_cast<const char*> (in.getData()) + in.getPosition(),
                                  (size_t) in.getNumBytesRemaining());

    sendChangeMessage();
}

void CorvaneAudioProcessor::writeCurrentPresetIdentity (juce::MemoryOutputStream& out, bool always)
{
    // A snapshot taken under the library's own lock: a host thread saving state while
    // the window loads a preset gets the identity of one preset or the other, whole.
    const auto identity = presetLibrary.currentIdentity();
    if (! identity.valid)
    {
        // no bank has the empty name, whose hash is 0: read back, no preset is current
        if (always)
        {
            out.writeInt (0);
            out.writeInt (0);
        }
        return;
    }

    out.writeInt (identity.bankNameHash);
    out.writeInt (identity.presetNameHash);
}

void CorvaneAudioProcessor::restoreCurrentPreset (int bankNameHash, int presetNameHash)
{
    // The current-preset record and the banks belong to the message thread, where the
    // window reads them: a restore on a host's own thread only sets the identity (so a
    // state saved at once carries it) and leaves finding the preset to the message
    // thread. Without a message thread (a command-line tool) nothing else reads the
    // record, and it is set at once.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        presetLibrary.restoreCurrentFromHashes (bankNameHash, presetNameHash);
        return;
    }

    presetLibrary.setRestoredIdentity (bankNameHash, presetNameHash);
    triggerAsyncUpdate();
}

void CorvaneAudioProcessor::restoreChunksAfterRecord (const char* data, size_t size)
{
    std::optional<PlayingDefaults::Read> playing;
    PlayingSettings fallback;
    {
        const juce::ScopedLock lock (sessionPlayingLock);
        fallback = playingFileDefaults;
    }

    while (size >= 4)
    {
        size_t step = 0;
        if (ControllerBindings::startsChunk (data, size))
        {
            learnedControllers.restoreFromState (data, size);
            step = ControllerBindings::chunkSize (data, size);
        }
        else
        {
            if (PlayingSettingsChunk::starts (data, size) && ! playing)
                playing = PlayingSettingsChunk::read (data, size, fallback);
            step = PlayingSettingsChunk::taggedChunkSize (data, size);
        }
        if (step == 0 || step >= size)
            break;
        data += step;
        size -= step;
    }

    // A state without the chunk (an older Corvane's, or a session that kept the
    // defaults) plays the settings file's defaults.
    const auto settings = playing ? playing->settings : fallback;
    const bool owned = playing.has_value();
    if (playing)
        keepPlayingNote ("this session", playing->dropped);

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        adoptPlayingSettings (settings, owned);
        return;
    }

    {
        const juce::ScopedLock lock (sessionPlayingLock);
        sessionPlaying = settings;
        sessionOwnsPlaying = owned;
        pendingPlaying = settings;
    }
    triggerAsyncUpdate();
}

void CorvaneAudioProcessor::handleAsyncUpdate()
{
    std::optional<PlayingSettings> restored;
    bool owned = false;
    {
        const juce::ScopedLock lock (sessionPlayingLock);
        restored.swap (pendingPlaying);
        owned = sessionOwnsPlaying;
    }
    if (restored)
        adoptPlayingSettings (*restored, owned);

    if (presetLibrary.applyRestoredIdentity())
        sendChangeMessage(); // the window shows the restored preset's name
}

void CorvaneAudioProcessor::setPlayingSettings (const PlayingSettings& settings)
{
    {
        const juce::ScopedLock lock (sessionPlayingLock);
        sessionPlaying = settings;
        sessionOwnsPlaying = true;
        pendingPlaying.reset(); // the window's choice is newer than a restore not yet applied
    }
    if (settings == playingSettings)
        return;
    playingSettings = settings;
    synthesiser.setPlayingControls (PlayingControls::from (settings)); // taken at the next block
    sendChangeMessage();
}


void CorvaneAudioProcessor::adoptPlayingSettings (const PlayingSettings& settings, bool sessionOwns)
{
    setPlayingSettings (settings);
    const juce::ScopedLock lock (sessionPlayingLock);
    sessionOwnsPlaying = sessionOwns;
}

bool CorvaneAudioProcessor::savePlayingDefaults()
{
    {
        const juce::ScopedLock lock (sessionPlayingLock);
        playingFileDefaults = playingSettings;
    }
    return PlayingDefaults::store (settingsFile, playingSettings);
}

void CorvaneAudioProcessor::keepPlayingNote (const juce::String& source, const juce::StringArray& dropped)
{
    if (dropped.isEmpty())
        return;
    const auto text = "Playing settings: " + dropped.joinIntoString ("; ") + " in " + source
                    + (dropped.size() == 1 ? " was" : " were") + " left out.";
    playingNote.add (text);
}

juce::String CorvaneAudioProcessor::takePlayingNote()
{
    return playingNote.take();
}

} // namespace corvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new corvane::CorvaneAudioProcessor();
}
