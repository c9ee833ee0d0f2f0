/*
 * A transient status message. show stores the text and kind, brings the hidden component to the
 * front and starts a timer; when the timer expires, hide runs. paint draws a dark rounded box with
 * an accent border and stripe, their colour chosen by the kind.
 */
#include "PMMessage.h"

#include "PMTypefaces.h"

namespace corvane
{

PMMessage::PMMessage()
{
    // It never takes focus, so showing a message leaves keyboard focus on whatever control had it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setVisible (false);
}

void PMMessage::show (const juce::String& t, Kind k)
{
    text = t;
    kind = k;
    setTitle (t);
    setVisible (true);
    toFront (false);
    repaint();
    // startTimer restarts a running timer, so a second message gets its full time: 7000 ms for a
    // failure, 3000 ms for a confirmation.
    startTimer (kind == Kind::failure ? failureMs : confirmationMs);

    juce::AccessibilityHandler::postAnnouncement (t, kind == Kind::failure ? juce::AccessibilityHandler::AnnouncementPriority::high
                                                                           : juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void PMMessage::hide()
{
    stopTimer();
    setVisible (false);
}

void PMMessage::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const auto accent = kind == Kind::failure ? juce::Colour (0xFFE0584A) : juce::Colour (0xFF4CC26A);

    g.setColour (juce::Colour (0xF0202022));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    // A 4-pixel strip at the left edge, in the accent colour, marks the kind.
    g.fillRoundedRectangle (area.withWidth (4.0f), 2.0f);

    g.setColour (juce::Colour (0xFFF2F2F2));
    g.setFont (PMTypefaces::list (13.0f));
    // The text can wrap to three lines, and letters may shrink to 90% of their width before the
    // text is cut.
    g.drawFittedText (text, getLocalBounds().reduced (10, 3), juce::Justification::centredLeft, 3, 0.9f);
}

std::unique_ptr<juce::AccessibilityHandler> PMMessage::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace corvane
