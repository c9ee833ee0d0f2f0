#include "MidiLearnMenu.h"

namespace corvane
{

void MidiLearnMenu::addItems (juce::PopupMenu& menu, const LearnedControllers& controllers, int row)
{
    if (controllers.getLearningRow() == row)
        menu.addItem (cancelLearning, "Cancel MIDI learn");
    else
        menu.addItem (learn, "Learn MIDI controller");

    if (const int controller = controllers.getBindings().controllerFor (row); controller >= 0)
        menu.addItem (forget, "Forget " + ControllerBindings::controllerName (controller));

    menu.addItem (saveDefaults, "Save as default bindings");
}

juce::String MidiLearnMenu::perform (int id, LearnedControllers& controllers, juce::PropertiesFile& settings, int row)
{
    switch (id)
    {
        case learn:
            controllers.startLearning (row);
            return "Move a controller";
        case cancelLearning:
            controllers.cancelLearning();
            return {};
        case forget:
        {
            const int controller = controllers.getBindings().controllerFor (row);
            if (controllers.forget (row))
                return "Forgot " + ControllerBindings::controllerName (controller);
            return {};
        }
        case saveDefaults:
        {
            const auto count = (int) controllers.getBindings().list().size();
            if (! controllers.saveDefaults (settings))
                return "Could not save the default MIDI bindings: the settings file cannot be written.";
            if (count == 0)
                return "Saved: new instances start with no MIDI bindings.";
            return "Saved " + juce::String (count) + (count == 1 ? " MIDI binding" : " MIDI bindings")
                 + " as the defaults for new instances.";
        }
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
    if (MidiLearnMenu::isItem (id) && performExtraItem)
        performExtraItem (id);
    else
        juce::TextEditor::performPopupMenuAction (id);
}

} // namespace corvane
