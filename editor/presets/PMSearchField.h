#pragma once

#include "PMSaveAs.h"

#include <functional>

namespace corvane
{

/** The search field above the preset manager's lists: typing filters the presets of
    every bank by name, Return loads the first match, Escape clears the text (and, when
    it is already empty, is left to the panel, which closes), the down arrow moves on
    into the list of matches. */
class PMSearchField : public PMTextInput
{
public:
    PMSearchField();

    std::function<void()> onDownKey;
    std::function<void()> onEscapeWhenEmpty;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMSearchField)
};

} // namespace corvane
