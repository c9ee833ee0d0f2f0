/*
 * Builds and carries out the MIDI learn items of a control's popup menu, and wires them into the
 * value field's text-editing menu. addItems picks the items from three sources: the learning
 * state, the session bindings and the settings file's defaults. perform turns a chosen id into a
 * change of those bindings, plus a Told that says what to show and where. ValueEntryField appends
 * the items after the editor's own items and routes back only the learn item ids.
 */
#include "MidiLearnMenu.h"

#include "settings/DefaultBindings.h"

namespace corvane
{

void MidiLearnMenu::addItems (juce::PopupMenu& menu, const LearnedControllers& controllers, juce::PropertiesFile& settings, int row)
{
    // Only the row currently waiting for a controller offers Cancel; every other row offers Learn.
    if (controllers.getLearningRow() == row)
        menu.addItem (cancelLearning, "Cancel MIDI learn");
    else
        menu.addItem (learn, "Learn MIDI controller");

    // A negative result means no controller is bound, so Forget appears only for a bound row.
    if (const int controller = controllers.getBindings().controllerFor (row); controller >= 0)
        menu.addItem (forget, "Forget " + ControllerBindings::controllerName (controller));

    // Checked against the settings file's defaults, which can still bind a row this session no
    // longer binds.
    if (const int byDefault = DefaultBindings::controllerFor (settings, row); byDefault >= 0)
        menu.addItem (removeDefault, "Remove " + ControllerBindings::controllerName (byDefault) + " from the default bindings");

    menu.addItem (saveDefaults, "Save as default bindings");
}

MidiLearnMenu::Told MidiLearnMenu::perform (int id, LearnedControllers& controllers, juce::PropertiesFile& settings, int row)
{
    using Where = Told::Where;
    // A row outside the parameter table gives a Told with Where::nothing, so nothing is shown, and
    // the table lookup below stays in range.
    if (! juce::isPositiveAndBelow (row, numSynthParameters))
        return {};
    const juce::String control (synthParameterTable[row].name);

    switch (id)
    {
        case learn:
            controllers.startLearning (row);
            return { Where::readOut, learningPrompt };
        case cancelLearning:
            controllers.cancelLearning();
            return { Where::readOut, "MIDI learn cancelled" };
        case forget:
        {
            // Read before forget so the message can still name the controller.
            const int controller = controllers.getBindings().controllerFor (row);
            if (! controllers.forget (row))
                return {};
            const auto name = ControllerBindings::controllerName (controller);
            // forgotten here only: the defaults would bring it back in every new instance
            if (DefaultBindings::controllerFor (settings, row) == controller)
                return { Where::confirmation, "Forgot " + name + " for " + control + " in this session. It is also one of the default bindings "
                                              "that new instances start with: choose \"Remove " + name + " from the default bindings\" "
                                              "in the control's menu to forget it there too." };
            return { Where::readOut, "Forgot " + name };
        }
        case removeDefault:
        {
            // A negative result means there is no default binding to remove, so nothing is
            // reported.
            const int controller = DefaultBindings::controllerFor (settings, row);
            if (controller < 0)
                return {};
            const auto name = ControllerBindings::controllerName (controller);
            if (! DefaultBindings::removeRow (settings, row))
                return { Where::failure, "Could not remove " + name + " from the default bindings: the settings file cannot be written." };
            return { Where::confirmation, "Removed " + name + " for " + control + " from the default bindings: new instances start without it." };
        }
        case saveDefaults:
        {
            // Counted before saving; one binding reads "Saved 1 MIDI binding", three read "Saved 3
            // MIDI bindings".
            const auto count = (int) controllers.getBindings().list().size();
            if (! controllers.saveDefaults (settings))
                return { Where::failure, "Could not save the default MIDI bindings: the settings file cannot be written." };
            if (count == 0)
                return { Where::confirmation, "Saved: new instances start with no MIDI bindings." };
            return { Where::confirmation, "Saved " + juce::String (count) + (count == 1 ? " MIDI binding" : " MIDI bindings")
                                              + " as the defaults for new instances." };
        }
        // typeValue and any unknown id show nothing.
        default:
            return {};
    }
}

void ValueEntryField::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    juce::TextEditor::addPopupMenuItems (menu, e);
    if (addExtraItems)
    {
        menu.addSeparator();
        addExtraItems (menu);
    }
}

void ValueEntryField::performPopupMenuAction (int id)
{
    // typeValue lies below learn, so it goes to the text editor like every editing id; so does any
    // learn item when performExtraItem is empty.
    if (MidiLearnMenu::isItem (id) && performExtraItem)
        performExtraItem (id);
    else
        juce::TextEditor::performPopupMenuAction (id);
}

} // namespace corvane
