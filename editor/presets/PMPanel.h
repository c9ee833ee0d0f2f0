/*
 * Declares the button strip and the callbacks it makes. The owner supplies a Delegate, and the
 * panel acts as delegate of its own four buttons, turning each button's click into one Delegate
 * call.
 */
#pragma once

#include "PMSimpleButton.h"

namespace corvane
{

/** The preset manager's button strip: "Save" and "Save as..." on the left,
    "Load..." and "Export..." on the right. */
class PMPanel : public juce::Component,
                public PMSimpleButton::Delegate
{
public:
    // Implemented by the panel's owner. Each method is called only when its own button is clicked.
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void saveAsClicked() = 0;
        virtual void saveClicked() = 0;
        virtual void loadClicked() = 0;
        virtual void exportClicked() = 0;
    };

    PMPanel();

    void setDelegate (Delegate* d) noexcept { delegate = d; }

    PMSimpleButton& getSaveAsButton() noexcept { return saveAsButton; }
    PMSimpleButton& getSaveButton() noexcept { return saveButton; }
    PMSimpleButton& getLoadButton() noexcept { return loadButton; }
    PMSimpleButton& getExportButton() noexcept { return exportButton; }

    void resized() override;
    void buttonClicked (PMSimpleButton*) override;

private:
    PMSimpleButton saveAsButton { "Save as..." }, saveButton { "Save" }, loadButton { "Load..." }, exportButton { "Export..." };
    // Not owned, and null until setDelegate is called.
    Delegate* delegate = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMPanel)
};

} // namespace corvane
