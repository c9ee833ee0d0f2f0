#pragma once

#include "parameters/ParameterHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{

/** The undo and redo arrows of the preset bar, enabled while the processor's history
    has a step to take back or to take again. Also the window's keys for them:
    Ctrl+Z and Ctrl+Shift+Z (Cmd on macOS; Ctrl+Y redoes as well). */
class HistoryButtons : public juce::Component,
                       private ParameterHistory::Listener
{
public:
    explicit HistoryButtons (ParameterHistory&);
    ~HistoryButtons() override;

    void resized() override;

    juce::Button& getUndoButton() noexcept { return undoButton; }
    juce::Button& getRedoButton() noexcept { return redoButton; }

    /** Undoes or redoes for the history's keys; false for any other key. */
    static bool handleKey (ParameterHistory&, const juce::KeyPress&);

    /** A small curved arrow, drawn in the preset bar's black. */
    class Arrow : public juce::Button
    {
    public:
        Arrow (const juce::String& name, bool pointsLeft);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        bool left;
    };

private:
    void historyChanged() override;

    ParameterHistory& history;
    Arrow undoButton { "Undo", true }, redoButton { "Redo", false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryButtons)
};

} // namespace corvane
