#pragma once

#include "RadioButton.h"
#include "editor/widgets/EComponent.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvane
{

/** A row or column of radio buttons of which exactly one is selected. Its value is the
    selection as a normalised number (see mode); choosing a button reports the index to
    onChange and, when an owner is set, a complete change gesture to the owner. */
class RadioButtons : public EComponent,
                     public RadioButton::Delegate
{
public:
    /** How the value maps to an index, with n buttons:
        0: index = round(value x (n - 1)), value = index / (n - 1);
        1: index = min(round(value x n), n - 1), value = index / n;
        2: index = trunc(value x (n - 1)), value = index / (n - 1). */
    enum Mode : int { evenEnds = 0, lowerSteps = 1, truncated = 2 };

    RadioButtons();
    ~RadioButtons() override;

    /** Takes ownership of button: it gets the next index, this group as its delegate,
        the bounds (0, 0, width, height), and becomes a visible child. */
    virtual void addButton (RadioButton* button, int width, int height, int gap);
    /** A TextRadioButton with the group's font, colours and justification, added as above. */
    virtual void addTextButton (const juce::String& text, int width, int height, int gap);
    virtual void refreshButtons() {}
    /** Removes and deletes every button; the value stays as it is. */
    void removeAllButtons();
    virtual int getSelectedIndex() const;
    /** Moves the group to (x, y) and sizes it to its buttons. */
    virtual void fitAt (int x, int y);
    virtual void forwardEntered (int index);
    virtual void forwardExited (int index);
    /** Selects button i; tells the owner (as a gesture) only if the selection changed,
        and onChange always. */
    virtual void selectIndex (int i);

    using EComponent::setValue;
    /** Stores v and shows the button it selects; nobody is told. */
    void setValue (float v) override;

    int indexForValue (float v) const;
    float valueForIndex (int i) const;

    // RadioButton::Delegate
    void radioButtonClicked (int index) override { selectIndex (index); }
    void radioButtonEntered (int index) override { forwardEntered (index); }
    void radioButtonExited (int index) override { forwardExited (index); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    /** Keys on a focused button: the arrows move the focus to the neighbouring button
        (Up and Left back, Down and Right on), Home and End to the first and the last;
        nothing is chosen until Return or space (the button's own keys). */
    bool keyPressed (const juce::KeyPress&) override;
    /** The button the keys last moved to (-1 before any): it has the focus when shown. */
    int getKeyFocusIndex() const noexcept { return keyFocusIndex; }
    /** The next key starts from the focused (or the selected) button again. */
    void clearKeyFocus() noexcept { keyFocusIndex = -1; }

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    RadioButton* getButton (int i) const { return juce::isPositiveAndBelow (i, getNumButtons()) ? buttons[(size_t) i].get() : nullptr; }

    std::function<void (int)> onChange;
    RadioButton::Delegate* hoverListener = nullptr; // not owned
    bool vertical = false;
    int mode = evenEnds;

    juce::Font font;
    juce::Colour textOff { 0xA0E0E0E0 }, textOn { 0xF0F0F0F0 }, textHover { 0xF0FFFFFF };
    juce::Colour backgroundOff { 0xF0202020 }, backgroundOn { 0xA0202020 }, backgroundHover { 0xF0202020 };
    juce::Justification justification { juce::Justification::centred };

private:
    void showSelection (int index);

    std::vector<std::unique_ptr<RadioButton>> buttons;
    std::vector<int> gaps;
    int keyFocusIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadioButtons)
};

} // namespace corvane
