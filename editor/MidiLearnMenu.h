#pragma once

#include "plugin/LearnedControllers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{

/** The MIDI learn items of a control's menu and of the value field's menu:
    "Learn MIDI controller" (or "Cancel MIDI learn" while the control waits for one),
    "Forget CC 74" when it has one, and "Save as default bindings". */
struct MidiLearnMenu
{
    enum ItemId : int
    {
        typeValue = 0x4C00, // the control's menu only: opens the value field
        learn,
        cancelLearning,
        forget,
        saveDefaults
    };

    static bool isItem (int id) noexcept { return id >= learn && id <= saveDefaults; }

    /** Appends the items for the control of the given row. */
    static void addItems (juce::PopupMenu&, const LearnedControllers&, int row);

    /** Carries out an item for the row; returns what to tell the musician (empty for
        nothing to tell). */
    static juce::String perform (int id, LearnedControllers&, juce::PropertiesFile& settings, int row);
};

/** The value field: a text editor whose own menu (right-click in it) also offers the MIDI
    learn items of the control it edits. */
class ValueEntryField : public juce::TextEditor
{
public:
    /** Adds the extra items (after the editing ones and a separator). */
    std::function<void (juce::PopupMenu&)> addExtraItems;
    /** Carries out an extra item. */
    std::function<void (int)> performExtraItem;

    void addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*) override;
    void performPopupMenuAction (int) override;
};

} // namespace corvane
