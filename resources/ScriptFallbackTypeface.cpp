#include "ScriptFallbackTypeface.h"

namespace corvane
{

namespace
{
    // A character no font has: the face answers it with its ".notdef" outline.
    constexpr juce::juce_wchar surelyMissing = 0x10FFFD;

    // Glyph numbers are the face's own: character codes in the framework's FreeType
    // faces, glyph indices in the Windows and macOS ones. The fallback face's glyphs
    // carry this bit, so that every glyph number names its face.
    constexpr int fallbackGlyph = 0x40000000;

    juce::String outlineOf (juce::Typeface& face, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path path;
        if (! glyphs.isEmpty())
            face.getOutlineForGlyph (glyphs.getFirst(), path);
        return path.toString();
    }
}

ScriptFallbackTypeface::ScriptFallbackTypeface (juce::Typeface::Ptr p, juce::Typeface::Ptr f)
    : juce::Typeface (p->getName(), p->getStyle()), primary (p), fallback (f)
{
    missingOutline = outlineOf (*primary, surelyMissing);
}

juce::Typeface::Ptr ScriptFallbackTypeface::findSystemFace (const char* const* names, int count)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (int i = 0; i < count; ++i)
        if (installed.contains (names[i]))
            return juce::Font (names[i], "Regular", 10.0f).getTypefacePtr();
    return {};
}

bool ScriptFallbackTypeface::primaryHas (juce::juce_wchar c)
{
    if (c < 0x20 || fallback == nullptr)
        return true;

    const juce::ScopedLock sl (lock);
    const auto found = known.find (c);
    if (found != known.end())
        return found->second;

    const auto outline = outlineOf (*primary, c);
    const bool has = outline != missingOutline || juce::CharacterFunctions::isWhitespace (c);
    known[c] = has;
    return has;
}

juce::Typeface& ScriptFallbackTypeface::faceFor (int& glyphNumber)
{
    if ((glyphNumber & fallbackGlyph) == 0 || fallback == nullptr)
        return *primary;
    glyphNumber &= ~fallbackGlyph;
    return *fallback;
}

void ScriptFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;

    // Runs of characters drawn by one face, so the embedded face keeps its kerning.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const bool own = primaryHas (*t);
        auto end = t;
        while (! end.isEmpty() && primaryHas (*end) == own)
            ++end;

        const juce::String run (t, end);
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        (own ? *primary : *fallback).getGlyphPositions (run, runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (own ? runGlyphs[i] : (runGlyphs[i] | fallbackGlyph));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
        t = end;
    }
}

float ScriptFallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

bool ScriptFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    auto& face = faceFor (glyphNumber);
    return face.getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* ScriptFallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    auto& face = faceFor (glyphNumber);
    return face.getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

} // namespace corvane
