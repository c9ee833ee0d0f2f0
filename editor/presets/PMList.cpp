/*
 * Shows a scrolling list of rows and turns mouse, keyboard and screen-reader input into requests
 * for the list's owner. Each Item handles its own mouse events and reports them to the list
 * through PMListItemDelegate; the list tracks a row cursor and the highlight, then forwards each
 * request with its listId to its Delegate. A click runs in two steps: the press (itemPressed)
 * hands the list the focus and the cursor, and a release inside the row that has not scrolled
 * reaches choose, then itemClicked. The list owns its rows through an OwnedArray, and clearItems
 * resets the cursor with them.
 */
#include "PMList.h"

#include "PMTypefaces.h"
#include "resources/ImageStore.h"

namespace corvane
{

namespace
{
    // Presents a row to a screen reader: the row text is its title, and its press action runs
    // choose, so it obeys the same rule as a click.
    class ItemHandler : public juce::AccessibilityHandler
    {
    public:
        explicit ItemHandler (PMList::Item& i)
            : juce::AccessibilityHandler (i, juce::AccessibilityRole::listItem,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&i] { i.choose(); })),
              item (i)
        {
        }

        juce::String getTitle() const override { return item.getText(); }

        // Every row is selectable, but only a highlighted one reads as selected.
        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withSelectable();
            return item.isHighlighted() ? state.withSelected() : state;
        }

    private:
        PMList::Item& item;
    };
}

//==============================================================================
PMList::Item::Item (const juce::Font& f, const juce::String& t, int v, bool canDelete, bool isHighlighted)
    : font (f), deleteButton ("Delete " + t), text (t), value (v), deletable (canDelete), highlighted (isHighlighted)
{
    // The list handles the keys; the row itself never takes the focus.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// Skips the repaint when nothing changes, since highlightValue calls this for every row.
void PMList::Item::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

void PMList::Item::paint (juce::Graphics& g)
{
    if (highlighted)
        g.fillAll (juce::Colour (0xFF555555));

    // While held down the text is drawn at reduced alpha.
    g.setColour (juce::Colour (pressed ? 0x70FFFFFF : 0xFFFFFFFF));
    g.setFont (font);
    // A long name stops short of the trash can instead of running under it.
    const int right = deletable ? 20 : 0;
    // Passing true shortens a name that does not fit with an ellipsis.
    g.drawText (text, juce::Rectangle<int> (5, 0, getWidth() - 5 - right, getHeight()), juce::Justification::centredLeft, true);
}

void PMList::Item::resized()
{
    // Rows without a trash can never get the button as a child (see addItem), so it needs no
    // bounds.
    if (deletable)
        deleteButton.setBounds (getWidth() - 20, 0, 20, getHeight());
}

// Comparing this value at press and at release reveals whether the list scrolled in between.
int PMList::Item::listPosition() const
{
    // The list's vertical place inside its viewport: it moves when the list scrolls.
    if (auto* list = getParentComponent())
        return list->getY();
    return 0;
}

void PMList::Item::mouseDown (const juce::MouseEvent& e)
{
    // Every press, right-clicks included, reports first, so the list holds the focus and the
    // cursor before any menu opens.
    if (delegate != nullptr)
        delegate->itemPressed (value);

    if (e.mods.isPopupMenu())
    {
        if (delegate != nullptr)
            delegate->menuRequested (value); // may delete this row: nothing after this
        return;
    }

    // Stored so mouseUp can tell a scrolling drag from a click.
    pressedAtY = listPosition();
    pressed = true;
    repaint();
}

void PMList::Item::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() && delegate != nullptr)
        delegate->renameClicked (value);
}

void PMList::Item::mouseUp (const juce::MouseEvent& e)
{
    // A right-click never sets pressed, so its release chooses nothing.
    if (! pressed)
        return;

    pressed = false;
    repaint();

    const auto p = e.getPosition();
    const bool inside = p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight();
    // Example: a list that moved from y 0 to -24 gives 24, so the release only ends the scroll; a
    // one-unit jitter still counts as a click.
    const bool scrolled = std::abs (pressedAtY - listPosition()) >= 2;

    if (inside && ! scrolled)
        choose(); // may delete this row: nothing after this
}

void PMList::Item::choose()
{
    // Choosing the row already highlighted reports nothing, whether it comes from a click, Return
    // or a screen reader.
    if (! highlighted && delegate != nullptr)
        delegate->itemClicked (value);
}

void PMList::Item::buttonClicked (PMSimpleButton* b)
{
    if (b == &deleteButton && delegate != nullptr)
        delegate->deleteClicked (value);
}

std::unique_ptr<juce::AccessibilityHandler> PMList::Item::createAccessibilityHandler()
{
    return std::make_unique<ItemHandler> (*this);
}

//==============================================================================
PMList::PMList (int id, Delegate* d)
    : font (PMTypefaces::list (13.0f)), listId (id), delegate (d)
{
    // The list, not its rows, holds the focus, so every key reaches keyPressed.
    setWantsKeyboardFocus (true);
}

PMList::~PMList()
{
    // Rows leave the component before the OwnedArray deletes them.
    clearItems();
}

void PMList::addItem (const juce::String& text, int value, bool deletable, bool highlighted)
{
    // Each row keeps its own copy of the font at 13 units.
    font = font.withHeight (13.0f);

    auto* item = new Item (font, text, value, deletable, highlighted);
    item->setDelegate (this);

    if (deletable)
    {
        auto& trash = item->getDeleteButton();
        const auto normal = loadImage ("pm_trash_normal");
        // The normal picture is reused for the button's third state.
        trash.setImages (normal, loadImage ("pm_trash_pressed"), normal);
        trash.setDrawSize (18.0f, 18.0f);
        // The trash can reports to its row, whose buttonClicked passes the request to the list.
        trash.setDelegate (item);
        // The list offers deletion through the Delete key; the trash can stays out of the Tab order.
        trash.setWantsKeyboardFocus (false);
        trash.setMouseClickGrabsKeyboardFocus (false);
        item->addAndMakeVisible (trash);
    }

    addAndMakeVisible (item);
    items.add (item);
}

void PMList::clearItems()
{
    for (auto* item : items)
        removeChildComponent (item);

    items.clear();
    // The cursor pointed into the deleted rows; keyPressed and focusGained fall back to the
    // highlighted row.
    cursorRow = -1;
    repaint();
}

void PMList::highlightValue (int value)
{
    // Every row carrying the value is highlighted, so duplicate values highlight several rows.
    for (auto* item : items)
        item->setHighlighted (item->getValue() == value);
}

void PMList::clearHighlight()
{
    for (auto* item : items)
        item->setHighlighted (false);
}

void PMList::layoutItems()
{
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, rowHeight * i, getWidth(), rowHeight);
}

void PMList::resized()
{
    layoutItems();
}

void PMList::paint (juce::Graphics& g)
{
    // Rows paint themselves; the list draws only the empty-list text.
    if (! items.isEmpty())
        return;

    g.setColour (juce::Colour (emptyTextColour));
    g.setFont (font);
    g.drawText (emptyText, getLocalBounds(), juce::Justification::centred, true);
}

void PMList::setEmptyText (const juce::String& text)
{
    if (text != emptyText)
    {
        emptyText = text;
        repaint();
    }
}

void PMList::paintOverChildren (juce::Graphics& g)
{
    // hasKeyboardFocus (false) asks about the list itself, which is where the focus stays.
    if (! cursorShown || ! hasKeyboardFocus (false))
        return;
    if (juce::isPositiveAndBelow (cursorRow, items.size()))
        drawKeyboardFocusOutline (g, items[cursorRow]->getBounds().toFloat());
    else if (items.isEmpty()) // an empty list reached by Tab: the ring goes round it
        drawKeyboardFocusOutline (g, getLocalBounds().toFloat());
}

void PMList::setCursorRow (int row)
{
    // Clamps the row: -1 becomes 0 and 9 on five rows becomes 4; an empty list gets -1.
    cursorRow = items.isEmpty() ? -1 : juce::jlimit (0, items.size() - 1, row);
    repaint();

    if (cursorRow < 0)
        return;

    // Keep the cursor row in view.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        const int top = rowHeight * cursorRow;
        const int viewTop = viewport->getViewPositionY(), viewHeight = viewport->getMaximumVisibleHeight();

        // Example: cursor row 10 has its top at 240; in a 120-unit view scrolled to 0 its bottom
        // (264) falls outside, so the view moves to 144.
        if (top < viewTop)
            viewport->setViewPosition (viewport->getViewPositionX(), top);
        else if (top + rowHeight > viewTop + viewHeight)
            viewport->setViewPosition (viewport->getViewPositionX(), top + rowHeight - viewHeight);
    }

    // Moves the screen reader's focus to the row the cursor now marks.
    if (auto* handler = items[cursorRow]->getAccessibilityHandler())
        handler->grabFocus();
}

int PMList::highlightedRow() const
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isHighlighted())
            return i;
    return -1;
}

void PMList::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByTabKey)
        cursorShown = true;

    // The cursor starts on the highlighted row (the current bank or preset).
    if (cursorRow < 0)
        cursorRow = highlightedRow();

    // highlightedRow may be -1, so jmax gives the first row; an empty list stays at -1.
    setCursorRow (juce::jmax (0, cursorRow));
}

bool PMList::keyPressed (const juce::KeyPress& key)
{
    if (items.isEmpty())
        return false;

    // A rebuilt list (a click loads a preset, and the lists follow the library) has no
    // cursor: the keys act on the highlighted row, the one just clicked.
    if (cursorRow < 0)
        cursorRow = highlightedRow();

    // One row less than a parent-height of rows, at least 1: a 240-unit parent pages by 9.
    const int page = juce::jmax (1, (getParentHeight() / rowHeight) - 1);
    const int row = juce::jmax (0, cursorRow);
    cursorShown = true;

    if (key == juce::KeyPress::upKey)            setCursorRow (row - 1);
    else if (key == juce::KeyPress::downKey)     setCursorRow (cursorRow < 0 ? 0 : row + 1);
    else if (key == juce::KeyPress::homeKey)     setCursorRow (0);
    else if (key == juce::KeyPress::endKey)      setCursorRow (items.size() - 1);
    else if (key == juce::KeyPress::pageUpKey)   setCursorRow (row - page);
    else if (key == juce::KeyPress::pageDownKey) setCursorRow (row + page);
    else if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        if (cursorRow >= 0)
            items[cursorRow]->choose();
    }
    else if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        if (cursorRow >= 0 && items[cursorRow]->isDeletable())
            deleteClicked (items[cursorRow]->getValue());
    }
    else if (key == juce::KeyPress::F2Key)
    {
        if (cursorRow >= 0)
            renameClicked (items[cursorRow]->getValue());
    }
    else if (key.getKeyCode() == juce::KeyPress::F10Key && key.getModifiers().isShiftDown())
    {
        if (cursorRow >= 0)
            menuRequested (items[cursorRow]->getValue());
    }
    else
    {
        return false;
    }

    return true;
}

void PMList::itemClicked (int value)
{
    // The last row carrying the value becomes the cursor.
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->getValue() == value)
            cursorRow = i;

    highlightValue (value);

    if (delegate != nullptr)
        delegate->itemClicked (listId, value);
}

void PMList::deleteClicked (int value)
{
    if (delegate != nullptr)
        delegate->deleteClicked (listId, value);
}

void PMList::itemPressed (int value)
{
    // A click hands the list the keyboard focus, so the keys work on from here, but
    // draws no outline: that is for keyboard users.
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->getValue() == value)
            cursorRow = i;

    // A click hides the outline; only Tab or a key shows it again.
    cursorShown = false;
    if (isShowing() && ! hasKeyboardFocus (false))
        grabKeyboardFocus();
    repaint();
}

void PMList::renameClicked (int value)
{
    if (delegate != nullptr)
        delegate->renameClicked (listId, value);
}

void PMList::menuRequested (int value)
{
    if (delegate != nullptr)
        delegate->menuRequested (listId, value);
}

std::unique_ptr<juce::AccessibilityHandler> PMList::createAccessibilityHandler()
{
    // Rows supply their own list-item handlers.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::list);
}

} // namespace corvane
