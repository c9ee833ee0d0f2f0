// Idle instances with their windows open: each window keeps its own frame timer (the
// meters, the fades), and the instances' own message-thread work stays shared.

#include "IdleCost.h"
#include "PresetTestFolder.h"
#include "TestHelpers.h"

#include "editor/CorvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

#if JUCE_LINUX

using namespace corvane;
using namespace corvane::test;

TEST (IdleInstances, OpenWindowsCostTheirFramesAndNoMore)
{
    corvane::testing::PresetTestFolder folder;
    std::vector<std::unique_ptr<CorvaneAudioProcessor>> processors;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    const auto openUpTo = [&] (size_t n, bool withWindows)
    {
        while (processors.size() < n)
        {
            processors.push_back (std::make_unique<CorvaneAudioProcessor> (folder.roots));
            processors.back()->setPlayConfigDetails (0, 2, 48000.0, 480);
            processors.back()->prepareToPlay (48000.0, 480);
        }
        while (withWindows && editors.size() < n)
            editors.emplace_back (processors[editors.size()]->createEditorIfNeeded());
    };
    const auto closeWindows = [&]
    {
        for (size_t i = 0; i < editors.size(); ++i)
        {
            processors[i]->editorBeingDeleted (editors[i].get()); // as a host's wrapper does
            editors[i].reset();
        }
        editors.clear();
    };

    // The same sixteen instances before their windows open, with them open, and after
    // they close: a closed window must leave none of its frames or timers behind. (Sixteen
    // against one is the instances' own test; comparing like with like here keeps a busy
    // machine's noise, which grows with the instances' work, out of this one's figure.)
    openUpTo (1, false);
    const auto one = measureIdleLeast (500, 3);
    // Six short rounds for the two figures compared: the least of them is what the
    // instances cost, whatever else the machine was doing in the other rounds.
    openUpTo (16, false);
    const auto sixteen = measureIdleLeast (400, 6);
    openUpTo (16, true);
    const auto sixteenWindows = measureIdleLeast (500, 3);
    closeWindows();
    const auto sixteenClosed = measureIdleLeast (400, 6);

    std::cout << "idle, 1 instance:                  " << describe (one) << "\n"
              << "idle, 16 instances:                " << describe (sixteen) << "\n"
              << "idle, 16 instances, windows open:  " << describe (sixteenWindows) << "\n"
              << "idle, 16 instances, closed again:  " << describe (sixteenClosed) << std::endl;

    // The windows' frames are seen while they are open (a quarter more wake-ups: counted,
    // not timed, so a busy machine does not blur them), or this test could not tell...
    ASSERT_GT (sixteenWindows.wakeUpsPerSecond, 1.15 * sixteen.wakeUpsPerSecond);
    // ...and closing them takes their frames away whole: what is left is the shared cost.
    EXPECT_LE (sixteenClosed.wakeUpsPerSecond, 1.08 * sixteen.wakeUpsPerSecond);
    EXPECT_LE (sixteenClosed.threadMsPerSecond, 1.25 * sixteen.threadMsPerSecond + 0.3);
}

#endif
