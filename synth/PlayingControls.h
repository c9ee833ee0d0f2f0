#pragma once

#include "PlayingSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace corvane
{

/** What the audio thread needs of the playing settings: plain numbers only (the tuning's
    key frequencies without its texts), so that a copy never allocates. */
struct PlayingControls
{
    float bendUpSemitones = 2.0f;
    float bendDownSemitones = 2.0f;
    float wheelVibratoCents = 50.0f;
    float aftertouchVibratoCents = 0.0f;
    float velocitySensitivity = 0.0f;
    bool swellDarkens = false;
    /** Twelve-tone equal temperament at 440 Hz: the voices keep their own pitch formula. */
    bool standardTuning = true;
    std::array<double, KeyboardTuning::numKeys> keyHz {};

    PlayingControls();
    /** The settings' numbers, each clamped to its range (a value out of range or not a
        number takes the nearest sound one). */
    static PlayingControls from (const PlayingSettings&);

    /** Hz for a key, 0 for a key the tuning leaves silent. */
    double frequencyOf (int key) const noexcept
    {
        return key >= 0 && key < KeyboardTuning::numKeys ? keyHz[(size_t) key] : 0.0;
    }
};

/** Hands PlayingControls from the message thread to the audio thread without a lock on
    the audio thread and without allocating: three copies, one the writer fills, one the
    reader plays and one between them, swapped by one atomic index. */
class PlayingControlsExchange
{
public:
    /** Any thread but the audio thread. */
    void publish (const PlayingControls&);

    /** Audio thread: takes the newest published copy, if one came since the last call;
        returns whether it did. */
    bool collect() noexcept;

    /** Audio thread: the copy it plays. */
    const PlayingControls& current() const noexcept { return slots[(size_t) front]; }

private:
    static constexpr int fresh = 4;
    std::array<PlayingControls, 3> slots;
    std::atomic<int> middle { 1 };
    int back = 2;  // the writer's (under writerLock)
    int front = 0; // the reader's
    juce::SpinLock writerLock;
};

} // namespace corvane
