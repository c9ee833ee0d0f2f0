#pragma once

#include "PMSimpleButton.h"

namespace corvane
{

/** What a list row reports to its list. */
struct PMListItemDelegate
{
    virtual ~PMListItemDelegate() = default;
    virtual void itemClicked (int value) = 0;
    virtual void deleteClicked (int value) = 0;
    /** A press on the row (before its click counts): the list takes the keyboard focus. */
    virtual void itemPressed (int value) = 0;
    virtual void renameClicked (int value) = 0;
    virtual void menuRequested (int value) = 0;
};

/** A list of 24-unit rows (the preset manager's category and preset lists). Each row
    carries a value (a bank or preset index), may be highlighted and may have a trash
    can; an empty list shows "[EMPTY]", or the text its owner gives for the case (a
    search without matches says so).

    Keyboard: the up and down arrows (and Home, End, Page Up, Page Down) move a row
    cursor, Return or space chooses the row under it as a click would, Delete or
    Backspace asks to delete it when it has a trash can, F2 asks to rename it. A press
    on a row gives the list the keyboard focus; the cursor's outline shows only once a
    key has moved it. A double-click asks to rename a row, a right-click (or the menu
    key) asks for its menu. A screen reader sees a list of list items, the highlighted
    one selected. */
class PMList : public juce::Component,
               public PMListItemDelegate
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void itemClicked (int listId, int value) = 0;
        virtual void deleteClicked (int listId, int value) = 0;
        virtual void renameClicked (int /*listId*/, int /*value*/) {}
        virtual void menuRequested (int /*listId*/, int /*value*/) {}
    };

    class Item : public juce::Component,
                 public PMSimpleButton::Delegate
    {
    public:
        Item (const juce::Font&, const juce::String& text, int value, bool deletable, bool highlighted);

        void setDelegate (PMListItemDelegate* d) noexcept { delegate = d; }

        const juce::String& getText() const noexcept { return text; }
        int getValue() const noexcept { return value; }
        bool isDeletable() const noexcept { return deletable; }
        bool isHighlighted() const noexcept { return highlighted; }
        bool isPressed() const noexcept { return pressed; }
        void setHighlighted (bool);
        PMSimpleButton& getDeleteButton() noexcept { return deleteButton; }

        /** A click (or Return) on the row: reported unless the row is already highlighted. */
        void choose();

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void buttonClicked (PMSimpleButton*) override;

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        int listPosition() const;

        bool pressed = false;
        juce::Font font;
        int pressedAtY = 0;
        PMListItemDelegate* delegate = nullptr;
        PMSimpleButton deleteButton;
        juce::String text;
        int value;
        bool deletable;
        bool highlighted;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Item)
    };

    static constexpr int rowHeight = 24;

    PMList (int listId, Delegate*);
    ~PMList() override;

    int getListId() const noexcept { return listId; }

    void addItem (const juce::String& text, int value, bool deletable, bool highlighted);
    /** Removes and deletes every row. */
    void clearItems();
    int getNumItems() const noexcept { return items.size(); }
    Item* getItem (int index) const noexcept { return items[index]; }

    /** Highlights exactly the rows carrying value. */
    void highlightValue (int value);
    void clearHighlight();

    /** Places row i at (0, 24 * i, width, 24). */
    void layoutItems();

    /** The keyboard's row cursor, -1 when there is none. */
    int getCursorRow() const noexcept { return cursorRow; }
    void setCursorRow (int row);
    /** Whether the cursor's outline is drawn (after a key, not after a click). */
    bool isCursorShown() const noexcept { return cursorShown; }
    void setCursorShown (bool shown) { cursorShown = shown; repaint(); }

    /** The text an empty list shows ("[EMPTY]" unless set). */
    void setEmptyText (const juce::String& text);
    const juce::String& getEmptyText() const noexcept { return emptyText; }

    /** The colour of the "[EMPTY]" text: a light grey that reads on the list's well. */
    static constexpr juce::uint32 emptyTextColour = 0xFF8C8C8C;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override { repaint(); }

    void itemClicked (int value) override;
    void deleteClicked (int value) override;
    void itemPressed (int value) override;
    void renameClicked (int value) override;
    void menuRequested (int value) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** The first highlighted row, -1 when none is. */
    int highlightedRow() const;

    juce::Font font;
    int listId;
    Delegate* delegate;
    juce::OwnedArray<Item> items;
    int cursorRow = -1;
    bool cursorShown = false;
    juce::String emptyText { "[EMPTY]" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMList)
};

} // namespace corvane
