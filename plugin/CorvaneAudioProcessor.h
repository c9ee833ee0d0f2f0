#pragma once

#include "synth/CorvaneSynthesiser.h"
#include "synth/CorvaneVoice.h"
#include "synth/PlayingSettings.h"
#include "dsp/EffectFrameBuffer.h"
#include "parameters/ParameterHistory.h"
#include "parameters/ParameterReader.h"
#include "parameters/ParameterTable.h"
#include "dsp/OutputLimiter.h"
#include "dsp/RampedValue.h"
#include "effects/ChorusEffect.h"
#include "effects/MultibandDrive.h"
#include "effects/PhaserEffect.h"
#include "effects/ReverbEngine.h"
#include "plugin/LearnedControllers.h"
#include "plugin/ProgramSelector.h"
#include "presets/FactoryPrograms.h"
#include "presets/PresetHistoryLabels.h"
#include "presets/PresetLibrary.h"
#include "settings/CorvaneSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <optional>

namespace corvane
{

class CorvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              private juce::AsyncUpdater
{
public:
    /** The plug-in as the host creates it: presets from the system's folders
        (test programs replace those for the whole process, see PresetFolderRoots). */
    CorvaneAudioProcessor();
    /** A processor whose preset library (and start-up preset) use other folders,
        for tests and tools that must not touch the machine's own. */
    explicit CorvaneAudioProcessor (const PresetFolderRoots& presetRoots);
    ~CorvaneAudioProcessor() override;

    const juce::String getName() const override { return "Corvane"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Writes (to standard error) the delay-line warnings the audio thread counted. */
    void releaseResources() override;
    /** Silences every voice and empties every effect; parameters and settings stay. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    /** How long the output goes on after the last note ends: the release of the notes
        still sounding, then the reverb's tail down to about -90 dB at the current
        Reverb Amount. Hosts that bounce or stop processing when the input ends keep
        that much. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    /** The programs are the factory presets (see ProgramSelector). */
    int getNumPrograms() override { return programSelector.getNumPrograms(); }
    int getCurrentProgram() override { return programSelector.getCurrentProgram(); }
    void setCurrentProgram (int index) override { programSelector.setCurrentProgram (index); }
    const juce::String getProgramName (int index) override
    {
        return programSelector.getProgramName (index, wrapperType == wrapperType_LV2);
    }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Appends one state record to destination. */
    void writeState (juce::MemoryBlock& destination, bool forPreset);
    /** Applies a state record; every byte sequence is accepted. */
    void readState (const void* data, int sizeInBytes, bool forPreset);

    /** Applies the start-up sound from the preset library's present scan: "Chorale" of
        "Organ", or the built-in record when it is not listed, or when its file can no
        longer be read or fails the check (the current preset is then not valid). The
        constructor calls it once, after the first scan. */
    void applyStartupSound();

    /** The Standalone's "Load a saved state": a host record (with its bindings, if any)
        applied as a host restore would, but as one step of the undo history rather than
        the start of a new one, so Ctrl+Z brings the former sound back. Message thread. */
    void loadStateAsOneStep (const void* data, int sizeInBytes);
    /** The Standalone's "Reset to default state": the start-up sound (applyStartupSound)
        as one step of the undo history. The MIDI bindings stay. Message thread. */
    void resetToStartupSoundAsOneStep();

    /** The built-in start-up record: rows 0 to 20 only (84 bytes). */
    static const juce::MemoryBlock& getDefaultStateRecord();

    static constexpr int stateRecordSize = 133;
    static constexpr int stateRecordSizeWithPreset = 141;
    static constexpr int oversamplingFactor = 2;
    /** Hosts down to 44100 / 2^maxHostRateStages Hz reach a working rate of 44100 Hz. */
    static constexpr int maxHostRateStages = 4;

    /** Normalised value of a synth parameter row. */
    float getParameterValue (int row) const { return getParameters()[row]->getValue(); }
    juce::AudioProcessorParameter* getParameterAt (int row) const { return getParameters()[row]; }

    /** Lowest gain of the output limiter since the last call (1 when it rested); resets it.
        The editor's meter shows it as gain reduction. */
    float readAndResetLimiterGain() noexcept { return limiterGain.exchange (1.0f, std::memory_order_relaxed); }
    /** Lowest gain of the output limiter since the last prepare or reset: 1 when it never
        worked. For tests and tools that check a sound does not lean on it. */
    float getLowestLimiterGain() const noexcept { return lowestLimiterGain.load (std::memory_order_relaxed); }

    /** The output limiter in (the default) or out. Out, the host receives the engine's own
        output, unbounded (the reported latency stays): only for measurements that set
        limiters side by side on the same signal. */
    void setOutputLimiterEnabled (bool on) noexcept { outputLimiterEnabled = on; }
    /** The limiter's look-ahead in samples (OutputLimiter::lookAheadSamples unless a test
        tries another), from the next prepareToPlay on. */
    void setOutputLimiterLookAhead (int samples) noexcept { outputLimiterLookAhead = samples; }

    /** Largest absolute sample before the output limiter since the last call; resets it. */
    float readAndResetOutputPeak() noexcept { return outputPeak.exchange (0.0f, std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }

    /** Seeds every voice's phase-jitter noise from one number (each voice its own
        stream), so that a render can be repeated bit for bit. Not while rendering. */
    void seedNoiseGenerators (uint64_t seed);

    const PhaserEffect& getPhaser() const noexcept { return phaser; }
    const ChorusEffect& getChorus() const noexcept { return chorus; }
    const ReverbEngine& getReverb() const noexcept { return reverb; }
    /** The rate the effects run at: the host rate, or for hosts below 44100 Hz the host
        rate raised by a power of two to reach 44100 Hz. The voices run at twice it. */
    float getEffectSampleRate() const noexcept { return effectSampleRate; }
    CorvaneSynthesiser& getSynthesiser() noexcept { return synthesiser; }

    /** Skipping of silent stages (on by default): a stage whose input is silent and whose
        state has decayed to zero is not computed, since its output would be silence.
        Off, every stage runs on every block (for comparisons). */
    void setSilenceSkipping (bool on) noexcept { silenceSkipping = on; }
    /** How many stages the last block skipped (0 to 6: voices, oversampler, chorus,
        phaser, drive, reverb), for tests and diagnostics. */
    int getStagesSkipped() const noexcept { return stagesSkipped; }

private:
    void updateVoiceParameters();
    void updateEffectParameters();
    void renderPart (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, juce::MidiBufferIterator firstEvent,
                     juce::MidiBufferIterator lastEvent, int start, int end, bool endsBlock);
    void renderPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int length, bool last);
    void renderAtWorkingRate (float* const* channels, int numChannels, int length, const juce::MidiBuffer& midi,
                              int hostStart, int hostLength, bool last);
    void updateLatency();
    void reportEveryParameterToLv2Host();
    /** All Sound Off (CC 120) in the piece: from its position the output fades to silence
        over soundOffFadeSeconds (the output, after the limiter), the effects' tails, the
        oversamplers' filters and the limiter's look-ahead are cleared at the end of the
        piece, and the next piece fades back in. */
    void applySoundOff (float* const* channels, int numChannels, const juce::MidiBuffer& midi, int start,
                        int length) noexcept;

    // The host record's current-preset identity (the two name hashes).
    // With always set, a record without a current preset carries a blank identity, so
    // that what follows the record starts after the last row for every reader.
    void writeCurrentPresetIdentity (juce::MemoryOutputStream& out, bool always);
    void restoreCurrentPreset (int bankNameHash, int presetNameHash);
    void handleAsyncUpdate() override;

    /** What this instance's delay lines counted on the audio thread, written to standard
        error off it (at prepare, release and destruction). */
    DelayOverflow delayOverflow;
    CorvaneSynthesiser synthesiser;
    ChorusEffect chorus;
    PhaserEffect phaser;
    MultibandDrive drive;
    ReverbEngine reverb;
    EffectFrameBuffer frameBuffer;

public:
    /** The preset banks and the current-preset record. Built after the effect
        stages and before the parameters; the editor keeps a pointer to it. */
    PresetLibrary presetLibrary;

    /** The per-user settings file (the window's zoom, see CorvaneSettings), in the same
        folder as the user presets. Read by the editor, written by its settings pop-up;
        message thread only. */
    juce::PropertiesFile settingsFile;

    /** The preset each step of the history belongs to (made before the history, which
        points to it). */
    PresetHistoryLabels historyLabels { presetLibrary };

    /** The window's undo and redo of the user's gestures and preset loads; it outlives
        every window and a host state restore clears it. Undo and redo bring back the
        preset the sound belonged to as well. Message thread. */
    ParameterHistory history;

    /** The MIDI controllers learned for the controls: they travel in the host's state
        (never in presets) and start from the settings file's defaults. */
    LearnedControllers learnedControllers { *this, history };

    /** Pitch bend, vibrato, swell, velocity and tuning (see PlayingSettings). Message
        thread; the engine takes the new settings up at its next block. Listeners (the
        window) hear of every change through this processor's change broadcaster. */
    void setPlayingSettings (const PlayingSettings& settings);
    const PlayingSettings& getPlayingSettings() const noexcept { return playingSettings; }

    /** Stores the present playing settings as the settings file's defaults, which new
        instances start from; false if the file could not be saved. Message thread. */
    bool savePlayingDefaults();
    /** What the last restore or the settings file's defaults had to leave out of the
        playing settings, in plain words, until taken (the window shows it); empty when
        nothing was left out. */
    juce::String takePlayingNote();

    /** The factory presets the preset manager listed at start-up, as programs. */
    const FactoryPrograms& getFactoryPrograms() const noexcept { return factoryPrograms; }
    /** Program choices and MIDI program changes; a program without a message loop (the
        renderer) calls its applyPending between blocks (the sound never waits for it). */
    ProgramSelector& getProgramSelector() noexcept { return programSelector; }

private:
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> limiterGain { 1.0f };
    std::atomic<float> lowestLimiterGain { 1.0f };
    RampedValue outputGain { 1.0f, 1024 };
    /** After everything else, so that nothing the host receives passes -1 dBTP. */
    OutputLimiter outputLimiter;
    bool outputLimiterEnabled = true;
    int outputLimiterLookAhead = OutputLimiter::lookAheadSamples;
    /** Sets the output gain to the Output Level now, without a ramp. */
    void snapOutputGain() noexcept;
    /** Empties the effects and the oversampling filters: nothing rings on afterwards. */
    void clearEffectTails() noexcept;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    // Hosts below 44100 Hz: the whole chain runs at hostRateFactor times the host
    // rate and this stage brings it down (null when the factor is 1).
    std::unique_ptr<juce::dsp::Oversampling<float>> hostRateStage;
    int hostRateFactor = 1;

    float effectSampleRate = 44100.0f;
    int preparedBlockSize = 0;
    bool hostViewNeedsValues = true; // until the first prepare

    // The audio thread's reads of the parameters (processBlock and what it calls).
    ParameterReader audioParameters;

    CorvaneVoice::Settings appliedVoiceSettings {};
    // The normalised values of the rows the voices' settings come from, as last read.
    static constexpr int voiceParameterCount = 24;
    float appliedVoiceRaw[voiceParameterCount] {};
    double voiceSettingsRate = 0.0;
    bool voiceSettingsApplied = false;

    bool silenceSkipping = true;
    bool oversamplerSilent = false; // its filters hold zeros (only ever claimed after a reset)
    int oversamplerQuietPieces = 0;

    // All Sound Off's fade of the output: out (then the tails are cleared), and in again.
    enum class SoundOff { none, fadingOut, fadingIn };
    SoundOff soundOff = SoundOff::none;
    float soundOffGain = 1.0f;
    static constexpr double soundOffFadeSeconds = 0.005;
    int stagesSkipped = 0;

    PlayingSettings playingSettings; // message thread's copy

    // What a host's state carries (any thread): the session's playing settings, which
    // a restore sets at once, and whether the session has its own (the window changed
    // them or a state brought them) rather than the settings file's defaults. A restore
    // off the message thread leaves the settings themselves to handleAsyncUpdate.
    juce::CriticalSection sessionPlayingLock;
    PlayingSettings sessionPlaying;
    bool sessionOwnsPlaying = false;
    std::optional<PlayingSettings> pendingPlaying;
    PlayingSettings playingFileDefaults; // as read at start-up or saved since
    LeftOutNote playingNote;
    void adoptPlayingSettings (const PlayingSettings& settings, bool sessionOwns);
    void keepPlayingNote (const juce::String& source, const juce::StringArray& dropped);
    /** Reads the chunks after a host record: the MIDI bindings, the playing settings, and
        passes over any other. */
    void restoreChunksAfterRecord (const char* data, size_t size);

    // Built from the first scan, before any audio thread runs; read-only from then on.
    FactoryPrograms factoryPrograms;
    // Last: its timer loads presets into everything above, and stops before any of it goes.
    ProgramSelector programSelector { *this, factoryPrograms };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};

} // namespace corvane
