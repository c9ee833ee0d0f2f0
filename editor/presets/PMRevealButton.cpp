/*
 * The preset-name bar. It paints the current entry's name between optional previous and next
 * arrows, dimmed when the entry is invalid, marked with " *" when modified, and shortened to fit.
 * A mouse press released inside, Return or space, and the accessibility press action all reach
 * open, which asks the delegate to open the manager. Arrow clicks and the Left and Right keys step
 * through presets. setEntry and setModified repaint and tell screen readers the value changed;
 * they read it through NameValue.
 */
#include "PMRevealButton.h"
#include "editor/widgets/FocusRing.h"

#include "resources/EmbeddedFonts.h"
#include "resources/ImageStore.h"

namespace corvane
{

// Fills only the font and the six arrow images; every other field keeps its declared default.
PresetDisplayStyle PresetDisplayStyle::standard()
{
    // SharedResourcePointer shares one EmbeddedFonts instance among all pointers alive at the same
    // time.
    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    PresetDisplayStyle style;
    style.font = fonts->presetNameFont;
    style.previousNormal = loadResourceImage (resourcenames::previousNormal);
    style.previousPressed = loadResourceImage (resourcenames::previousPressed);
    style.previousDisabled = loadResourceImage (resourcenames::previousDisabled);
    style.nextNormal = loadResourceImage (resourcenames::nextNormal);
    style.nextPressed = loadResourceImage (resourcenames::nextPressed);
    style.nextDisabled = loadResourceImage (resourcenames::nextDisabled);
    return style;
}

namespace
{
    // A value interface that lets a screen reader read the preset's name.
    class NameValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit NameValue (PMRevealButton& d) : display (d) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            const auto& e = display.getEntry();
            // A modified, invalid entry named Pad is read as "Pad (modified) (not in the list)".
            const auto name = display.isModified() ? e.name + " (modified)" : e.name;
            return e.valid ? name : name + " (not in the list)";
        }
        // Read-only, so writes from a screen reader are ignored.
        void setValueAsString (const juce::String&) override {}

    private:
        PMRevealButton& display;
    };
}

PMRevealButton::PMRevealButton (const PresetDisplayStyle& s) : style (s)
{
    // Until setEntry is called, the bar shows "Unknown" in the invalid colour.
    entry.valid = false;
    entry.name = "Unknown";

    // Without arrows, the two buttons are never added and the text area spans the full width.
    if (style.showArrows)
    {
        previousButton.setImages (style.previousNormal, style.previousPressed, style.previousDisabled);
        nextButton.setImages (style.nextNormal, style.nextPressed, style.nextDisabled);

        for (auto* b : { &previousButton, &nextButton })
        {
            b->setDrawSize (style.arrowSize.x, style.arrowSize.y);
            b->setDelegate (this);
            // The bar's own Left and Right keys step through the presets: the arrows are
            // no Tab stops of their own, so Tab goes from the bar to the zoom.
            b->setWantsKeyboardFocus (false);
            addAndMakeVisible (*b);
        }
    }

    // The font is resized once here. getShownTextFitting measures with this same font, so its fit
    // matches what paint draws.
    style.font = style.font.withHeight (style.fontHeight);

    setTitle ("Preset");
    setDescription ("Opens the preset manager");
    setWantsKeyboardFocus (true);
    // A click opens the manager without moving focus onto the bar.
    setMouseClickGrabsKeyboardFocus (false);
}

void PMRevealButton::setEntry (const PresetEntry& e)
{
    entry = e;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PMRevealButton::setModified (bool shouldBeModified)
{
    // An unchanged state skips the repaint and the screen-reader event.
    if (modified == shouldBeModified)
        return;

    modified = shouldBeModified;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PMRevealButton::resized()
{
    const int h = getHeight();
    // The arrows are squares as tall as the bar, one at each end, moved by the arrow offsets.
    previousButton.setBounds (leftArrowX, leftArrowY, h, h);
    nextButton.setBounds (getWidth() - h + rightArrowX, rightArrowY, h, h);
}

juce::Rectangle<int> PMRevealButton::getTextArea() const
{
    // Each end gives up one height for its arrow, so a 200x30 bar with arrows keeps 140 pixels of
    // text width.
    const int arrows = style.showArrows ? getHeight() : 0;
    return getLocalBounds().withTrimmedLeft (textLeft + arrows).withTrimmedTop (textTop)
                           .withTrimmedRight (textRight + arrows).withTrimmedBottom (textBottom);
}

juce::String PMRevealButton::getShownTextFitting (float width) const
{
    const auto shown = getShownText();
    if (style.font.getStringWidthFloat (shown) <= width)
        return shown;

    // the name gives way, never the mark that says the sound is not the preset's
    const juce::String tail = juce::String ("...") + (modified ? " *" : "");
    auto name = entry.name;
    while (name.isNotEmpty() && style.font.getStringWidthFloat (name.trimEnd() + tail) > width)
        name = name.dropLastCharacters (1);
    return name.trimEnd() + tail;
}

void PMRevealButton::paint (juce::Graphics& g)
{
    if (style.backgroundImage.isValid())
        g.drawImage (style.backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    auto colour = entry.valid ? style.validColour : style.invalidColour;
    // While pressed, the name is drawn at 70% of its alpha.
    if (pressed)
        colour = colour.withMultipliedAlpha (0.7f);

    g.setColour (colour);
    g.setFont (style.font);
    const auto area = getTextArea();
    g.drawText (getShownTextFitting ((float) area.getWidth()), area, justification, false);

    // The ring surrounds only the text part, leaving out an arrow-sized square at each end.
    if (hasKeyboardFocus (false))
    {
        const int h = style.showArrows ? getHeight() : 0;
        FocusRing::draw (g, getLocalBounds().withTrimmedLeft (h).withTrimmedRight (h).toFloat());
    }
}

void PMRevealButton::open()
{
    if (delegate != nullptr)
        delegate->displayClicked();
}

void PMRevealButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void PMRevealButton::mouseUp (const juce::MouseEvent& e)
{
    // Only a release that follows a press on this bar counts.
    if (! pressed)
        return;

    pressed = false;
    repaint();

    const auto p = e.getPosition();
    // Releasing outside the bounds clears the press without opening.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        open();
}

bool PMRevealButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        open();
        return true;
    }

    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey)
    {
        auto& arrow = key == juce::KeyPress::leftKey ? previousButton : nextButton;
        // Left and Right are reported as handled even when no arrow steps, so the key goes no
        // further.
        if (style.showArrows && arrow.isButtonEnabled())
            arrow.click();
        return true;
    }

    return false;
}

void PMRevealButton::buttonClicked (PMSimpleButton* button)
{
    // Without a delegate, arrow clicks do nothing.
    if (delegate == nullptr)
        return;

    if (button == &previousButton)
        delegate->previousPreset();
    else if (button == &nextButton)
        delegate->nextPreset();
}

std::unique_ptr<juce::AccessibilityHandler> PMRevealButton::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { open(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<NameValue> (*this) });
}

} // namespace corvane
