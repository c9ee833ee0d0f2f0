#pragma once

#include "plugin/LearnedControllers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{

/** The MIDI learn items of a control's menu and of the value field's menu:
    "Learn MIDI controller" (or "Cancel MIDI learn" while the control waits for one),
    "Forget CC 74" when it has one, "Remove CC 74 from the default bindings" when the
    settings file's defaults bind one to it, and "Save as default bindings". */
struct MidiLearnMenu
{
    enum ItemId : int
    {
        typeValue = 0x4C00, // the control's menu only: opens the value field
        learn,
        cancelLearning,
        forget,
        saveDefaults,
        removeDefault
    };

    static bool isItem (int id) noexcept { return id >= learn && id <= removeDefault; }

    /** Appends the items for the control of the given row. */
    static void addItems (juce::PopupMenu&, const LearnedControllers&, juce::PropertiesFile& settings, int row);

    /** What an item has to tell the musician, and where: a short note in the control's
        read-out, or a message of the preset manager (a confirmation or a failure). */
    struct Told
    {
        enum class Where { nothing, readOut, confirmation, failure };
        Where where = Where::nothing;
        juce::String text;
    };

    /** The prompt the read-out keeps showing while a control waits for a controller. */
    static constexpr const char* learningPrompt = "Move a controller (right-click to cancel)";

    /** Carries out an item for the row. */
    static Told perform (int id, LearnedControllers&, juce::PropertiesFile& settings, int row);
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
