// The playing settings as the audio thread receives them: whole copies, the newest one,
// and numbers a musician cannot break the engine with.

#include "synth/PlayingControls.h"

#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace corvane;

CORVANE_THREADED_TEST (PlayingControlsExchange, TheReaderOnlyEverSeesWholeCopiesAndEndsOnTheNewest)
{
    // Every copy carries its number in every field: a copy torn between two publishes
    // would show two numbers.
    const auto copyNumbered = [] (int n)
    {
        PlayingControls c;
        c.bendUpSemitones = c.bendDownSemitones = c.wheelVibratoCents = (float) n;
        for (auto& hz : c.keyHz)
            hz = (double) n;
        return c;
    };

    PlayingControlsExchange exchange;
    constexpr int publishes = 20000;
    std::atomic<bool> done { false };
    std::thread window ([&]
    {
        for (int n = 1; n <= publishes; ++n)
            exchange.publish (copyNumbered (n));
        done = true;
    });

    int torn = 0, backwards = 0, last = 0;
    bool collected = false; // until the first copy arrives the reader plays the defaults
    const auto check = [&]
    {
        collected = exchange.collect() || collected;
        if (! collected)
            return;
        const auto& c = exchange.current();
        const int n = (int) c.bendUpSemitones;
        bool whole = c.bendDownSemitones == (float) n && c.wheelVibratoCents == (float) n;
        for (double hz : c.keyHz)
            whole = whole && hz == (double) n;
        torn += whole ? 0 : 1;
        backwards += n < last ? 1 : 0;
        last = n;
    };
    while (! done)
        check();
    window.join();
    check();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (last, publishes);
}

TEST (PlayingControls, SettingsOutOfRangeOrNotANumberBecomeSoundValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PlayingSettings s;
    s.bendUpSemitones = 90.0f;
    s.bendDownSemitones = nan;
    s.wheelVibratoCents = -5.0f;
    s.aftertouchVibratoCents = std::numeric_limits<float>::infinity();
    s.velocitySensitivity = 3.0f;
    const auto c = PlayingControls::from (s);
    EXPECT_EQ (c.bendUpSemitones, PlayingSettings::maxBendSemitones);
    EXPECT_EQ (c.bendDownSemitones, 2.0f);
    EXPECT_EQ (c.wheelVibratoCents, 0.0f);
    EXPECT_EQ (c.aftertouchVibratoCents, 0.0f);
    EXPECT_EQ (c.velocitySensitivity, 1.0f);

    // The standard tuning is played by the voices' own formula; any other by its table.
    EXPECT_TRUE (PlayingControls::from ({}).standardTuning);
    PlayingSettings tuned;
    tuned.tuning = KeyboardTuning::equalTemperament (442.0);
    const auto t = PlayingControls::from (tuned);
    EXPECT_FALSE (t.standardTuning);
    EXPECT_DOUBLE_EQ (t.frequencyOf (69), 442.0);
    EXPECT_EQ (t.frequencyOf (128), 0.0);
}
