// Fuzzes the state reader with arbitrary records, in host and preset mode, the MIDI
// bindings and playing settings chunks after a host record included. After every record
// each parameter must hold a finite value in 0..1, the bindings must be valid ones
// (learnable controllers, existing rows, one controller a row), the playing settings
// within their ranges with a tuning of finite frequencies, writing the state and reading
// it back must change neither the values, the bindings nor the playing settings, and a
// block rendered with a note sounding must be finite. The processor's settings and preset folders are a scratch folder of
// the run's own: the machine's saved default bindings never reach it.

#include "plugin/CorvaneAudioProcessor.h"
#include "plugin/PlayingSettingsChunk.h"
#include "presets/PresetFolders.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace
{
    corvane::CorvaneAudioProcessor* processor = nullptr;
    juce::File* scratch = nullptr;

    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Held for the whole run and released when the fuzzer exits, before the
    // framework's leak detectors take stock.
    static juce::ScopedJuceInitialiser_GUI* juceEnvironment = new juce::ScopedJuceInitialiser_GUI();
    scratch = new juce::File (corvane::PresetFolderRoots::newScratchFolder ("corvane-state-fuzzer"));
    processor = new corvane::CorvaneAudioProcessor (corvane::PresetFolderRoots::under (*scratch));
    check (processor->learnedControllers.getBindings().list().empty());
    std::atexit ([]
    {
        delete processor;
        processor = nullptr;
        (void) scratch->deleteRecursively();
        delete scratch;
        delete juceEnvironment;
    });
    processor->setPlayConfigDetails (0, 2, 48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = *processor;

    // The first byte picks the reader's mode; the rest is the record.
    const bool forPreset = size > 0 && (data[0] & 1) != 0;
    const void* record = size > 0 ? data + 1 : data;
    const int length = size > 0 ? (int) size - 1 : 0;
    p.readState (record, length, forPreset);

    float values[corvane::numSynthParameters];
    for (int row = 0; row < corvane::numSynthParameters; ++row)
    {
        values[row] = p.getParameterValue (row);
        check (std::isfinite (values[row]) && values[row] >= 0.0f && values[row] <= 1.0f);
    }

    const auto bindings = p.learnedControllers.getBindings().list();
    std::set<int> rows;
    for (const auto& b : bindings)
        check (corvane::ControllerBindings::isLearnable (b.controller) && b.row >= 0 && b.row < corvane::numSynthParameters
               && rows.insert (b.row).second);
    (void) p.learnedControllers.takeNote();

    const auto playing = p.getPlayingSettings();
    check (playing.bendUpSemitones >= 0.0f && playing.bendUpSemitones <= corvane::PlayingSettings::maxBendSemitones);
    check (playing.bendDownSemitones >= 0.0f && playing.bendDownSemitones <= corvane::PlayingSettings::maxBendSemitones);
    check (playing.wheelVibratoCents >= 0.0f && playing.wheelVibratoCents <= corvane::PlayingSettings::maxVibratoCents);
    check (playing.aftertouchVibratoCents >= 0.0f && playing.aftertouchVibratoCents <= corvane::PlayingSettings::maxVibratoCents);
    check (playing.velocitySensitivity >= 0.0f && playing.velocitySensitivity <= 1.0f);
    for (int key = 0; key < corvane::KeyboardTuning::numKeys; ++key)
        check (std::isfinite (playing.tuning.frequencyOf (key)) && playing.tuning.frequencyOf (key) >= 0.0);
    (void) p.takePlayingNote();

    juce::MemoryBlock written;
    p.writeState (written, forPreset);
    // a record of 133 bytes (141 with the current preset's identity), then, for the host,
    // the bindings chunk (its header and two bytes an entry): always when there are
    // bindings, and with no entries once a restore brought a chunk; then the playing
    // settings' chunk, which says its own length
    const auto* bytes = static_cast<const char*> (written.getData());
    auto writtenSize = written.getSize();
    if (! forPreset)
        for (size_t record : { (size_t) 141, (size_t) 133 })
        {
            const auto chunk = (size_t) corvane::ControllerBindings::chunkHeaderSize + 2 * bindings.size();
            for (size_t at : { record, record + chunk })
                if (writtenSize > at && corvane::PlayingSettingsChunk::starts (bytes + at, writtenSize - at)
                    && corvane::PlayingSettingsChunk::taggedChunkSize (bytes + at, writtenSize - at) == writtenSize - at)
                {
                    writtenSize = at;
                    break;
                }
        }
    const auto chunk = (size_t) corvane::ControllerBindings::chunkHeaderSize + 2 * bindings.size();
    const bool plainRecord = (writtenSize == 133 || writtenSize == 141) && (forPreset || bindings.empty());
    const bool recordAndChunk = ! forPreset && (writtenSize == 133 + chunk || writtenSize == 141 + chunk);
    check (plainRecord || recordAndChunk);
    p.readState (written.getData(), (int) written.getSize(), forPreset);
    for (int row = 0; row < corvane::numSynthParameters; ++row)
        check (p.getParameterValue (row) == values[row]);
    check (p.learnedControllers.getBindings().list() == bindings);
    check (! p.learnedControllers.hasNote()); // what it wrote, it reads whole
    check (p.getPlayingSettings() == playing);
    check (p.takePlayingNote().isEmpty());

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (size % 60), (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (int) (size % 60)), 63);
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            check (std::isfinite (buffer.getSample (ch, i)));
    return 0;
}
