#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>

namespace corvane
{

/** An embedded face that draws the characters it lacks with system faces.

    The embedded faces hold Latin letters only, and the framework's FreeType faces
    answer a missing character with their ".notdef" box instead of falling back, so a
    preset named in another script would show boxes. This face measures and draws
    runs of characters the embedded face has with it (its kerning kept) and every
    other character with a system face that has it: on Linux the one fontconfig names
    first for that character (so Cyrillic, Greek, Hebrew, Arabic, CJK and emoji each
    find their face), else, and on other systems, the given fallback face. */
class ScriptFallbackTypeface : public juce::Typeface
{
public:
    ScriptFallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);

    /** The first installed system face of `names`, or null. */
    static juce::Typeface::Ptr findSystemFace (const char* const* names, int count);

    /** True when the embedded face has a glyph of its own for the character. */
    bool primaryHas (juce::juce_wchar);

    /** The face that draws the character: the embedded face, a system face that has it,
        or (when no installed face has it) the fallback face. */
    juce::Typeface::Ptr faceDrawing (juce::juce_wchar);

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;
    bool isHinted() const override { return primary->isHinted(); }

private:
    /** The face a glyph number of this face belongs to; the number becomes that face's own. */
    juce::Typeface::Ptr faceFor (int& glyphNumber);
    /** The index in `faces` of the face that draws the character (0: the embedded face). */
    int faceIndexFor (juce::juce_wchar);
    /** The index of a system face that has a glyph for the character, or -1. */
    int systemFaceFor (juce::juce_wchar);
    /** The index of the face of that family and style, added when new. */
    int faceNamed (const juce::String& family, const juce::String& style, juce::Typeface::Ptr given);

    juce::Typeface::Ptr primary, fallback;
    juce::String missingOutline;
    juce::CriticalSection lock;
    std::unordered_map<juce::juce_wchar, int> known;
    juce::ReferenceCountedArray<juce::Typeface> faces; // [0] the embedded face, then the system faces used
    juce::StringArray faceKeys;                         // "family/style" of each
    juce::StringArray faceMissing;                      // the outline of each one's box

    JUCE_DECLARE_NON_COPYABLE (ScriptFallbackTypeface)
};

} // namespace corvane
