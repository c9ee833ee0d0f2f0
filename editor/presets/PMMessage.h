#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{

/** A short message of the preset manager: a confirmation ("Saved ...") or what
    failed and why. It shows for a few seconds (failures longer) over the lower part
    of the panel, or above the preset bar while the panel is closed; a click hides it
    at once. Screen readers hear it as an announcement. */
class PMMessage : public juce::Component,
                  private juce::Timer
{
public:
    enum class Kind { confirmation, failure };

    PMMessage();

    /** Shows the text (the owner places and adds the component). */
    void show (const juce::String& text, Kind);
    void hide();

    const juce::String& getText() const noexcept { return text; }
    Kind getKind() const noexcept { return kind; }

    static constexpr int confirmationMs = 3000;
    static constexpr int failureMs = 7000;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override { hide(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override { hide(); }

    juce::String text;
    Kind kind = Kind::confirmation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMMessage)
};

} // namespace corvane
