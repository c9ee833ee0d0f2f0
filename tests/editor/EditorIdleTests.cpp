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

    openUpTo (1, false);
    const auto one = measureIdleLeast (500, 3);
    openUpTo (1, true);
    const auto oneWindow = measureIdleLeast (500, 3);
    openUpTo (16, true);
    const auto sixteenWindows = measureIdleLeast (500, 3);
    closeWindows();
    const auto sixteenClosed = measureIdleLeast (500, 3);

    std::cout << "idle, 1 instance:                " << describe (one) << "\n"
              << "idle, 1 instance, window open:   " << describe (oneWindow) << "\n"
              << "idle, 16 instances, windows open: " << describe (sixteenWindows) << "\n"
              << "idle, 16 instances, closed again: " << describe (sixteenClosed) << std::endl;

    // Closing the windows takes their frames away whole: what is left is the shared cost.
    EXPECT_LE (sixteenClosed.wakeUpsPerSecond, 1.5 * one.wakeUpsPerSecond);
    EXPECT_LE (sixteenClosed.threadMsPerSecond, 1.5 * one.threadMsPerSecond + 0.2);
}

#endif
