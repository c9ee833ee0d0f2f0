// The output meter's diodes and the floating value read-out.

#include "WidgetTestSupport.h"

#include "editor/panels/OVChangeView.h"
#include "editor/panels/OVMeters.h"

#include <gtest/gtest.h>

namespace corvane::test
{

namespace
{
    // A 6 by 6 picture of one solid colour, so any rendered pixel shows which diode picture was
    // drawn there.
    juce::Image solid (juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, 6, 6, true);
        image.clear (image.getBounds(), c);
        return image;
    }

    // Four different opaque colours, one for each diode state.
    const juce::Colour normalColour (0xFF0000FF), yellowColour (0xFF00FF00), redColour (0xFFFF0000), offColour (0xFF808080);

    void setUp (OVMeters& m)
    {
        m.setDiodeImages (solid (normalColour), solid (yellowColour), solid (redColour), solid (offColour));
        // 11 by 142 is the size that the pixel positions in the paint test are worked out from.
        m.setBounds (997, 165, 11, 142);
    }

    // Lit diode indices in ascending order, compared against the range lists below.
    std::vector<int> litDiodes (const OVMeters& m)
    {
        std::vector<int> lit;
        for (int i = 0; i < m.getNumDiodes(); ++i)
            if (m.isDiodeLit (i))
                lit.push_back (i);
        return lit;
    }

    std::vector<int> range (int first, int last)
    {
        std::vector<int> r;
        for (int i = first; i <= last; ++i)
            r.push_back (i);
        return r;
    }
}

// 18 diodes, a level floor of -100 dB, no lit diode, and no mouse clicks taken by the meter or its
// children.
TEST (WidgetMeter, StartsDarkWithEighteenDiodesAndNoMouse)
{
    OVMeters m;
    EXPECT_EQ (m.getNumDiodes(), 18);
    EXPECT_FLOAT_EQ (m.getLevelDb(), -100.0f);
    EXPECT_TRUE (litDiodes (m).empty());
    bool self = true, children = true;
    m.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

// Diode 0 sits at -100 dB, diode 8 at -30, diode 16 at -1 and diode 17 at about 2.04. The gaps
// shrink toward the top.
TEST (WidgetMeter, Thresholds)
{
    OVMeters m;
    const float expected[] = { -100.0f, -75.25f, -65.0f, -57.13f, -50.50f, -44.66f, -39.38f, -34.52f, -30.0f,
                               -25.75f, -21.74f, -17.92f, -14.27f, -10.77f, -7.40f, -4.15f, -1.00f, 2.04f };
    for (int i = 0; i < 18; ++i)
        EXPECT_NEAR (m.getThresholdDb (i), expected[i], 0.01f) << i;
}

// A level just above a threshold lights that diode. -30.1 stops at diode 7, while -29.9 passes
// diode 8's -30. The bottom diode needs -99.8, and -99.9 leaves it dark.
TEST (WidgetMeter, LitDiodesForLevels)
{
    OVMeters m;
    setUp (m);
    struct Case { float db; std::vector<int> lit; };
    // The level is in dBFS: diode 16 lights at the limiter's ceiling (-1 dBFS), the top
    // one 3 dB past it.
    const Case cases[] = {
        { -100.0f, {} }, { -99.9f, {} }, { -99.8f, { 0 } },
        { -30.1f, range (0, 7) }, { -29.9f, range (0, 8) },
        { -1.1f, range (0, 15) }, { -0.9f, range (0, 16) }, { 0.0f, range (0, 16) }, { 2.0f, range (0, 16) },
        { 2.1f, range (0, 17) },
    };
    for (const auto& c : cases)
    {
        m.setLevelDb (c.db);
        EXPECT_EQ (litDiodes (m), c.lit) << c.db << " dB";
    }

    // At a level that lights every diode, diodes up to 12 use the normal picture, 13 to 15 the
    // yellow one, and 16 and 17 the red one. A dark diode uses the off picture.
    m.setLevelDb (10.0f);
    EXPECT_EQ (m.getDiodeImageFor (12), OVMeters::normal);
    for (int i : { 13, 14, 15 })
        EXPECT_EQ (m.getDiodeImageFor (i), OVMeters::yellow) << i;
    for (int i : { 16, 17 })
        EXPECT_EQ (m.getDiodeImageFor (i), OVMeters::red) << i;
    m.setLevelDb (-50.0f);
    EXPECT_EQ (m.getDiodeImageFor (17), OVMeters::off);
}

// Gain reduction is given in positive dB. 0.1 dB lights diode 0, 3 dB lights diode 3, and 9 and 40
// dB light up to 4 and 5.
TEST (WidgetMeter, ReductionDiodesLightFromTheTopYellowThenRedFromThreeDecibels)
{
    OVMeters m;
    setUp (m);
    struct Case { float db; std::vector<int> lit; };
    const Case cases[] = {
        { 0.0f, {} }, { 0.09f, {} }, { 0.1f, { 0 } }, { 1.5f, range (0, 1) }, { 2.99f, range (0, 2) },
        { 3.0f, range (0, 3) }, { 9.0f, range (0, 4) }, { 40.0f, range (0, 5) },
    };
    for (const auto& c : cases)
    {
        m.setReductionDb (c.db);
        std::vector<int> lit;
        // The loop bound also checks index numReductionDiodes itself, so a diode past the highest
        // expected one would show up.
        for (int i = 0; i < OVMeters::numReductionDiodes + 1; ++i)
            if (m.isReductionDiodeLit (i))
                lit.push_back (i);
        EXPECT_EQ (lit, c.lit) << c.db << " dB";
    }
    m.setReductionDb (40.0f);
    for (int i : { 0, 1, 2 })
        EXPECT_EQ (m.getReductionImageFor (i), OVMeters::yellow) << i;
    for (int i : { 3, 4, 5 })
        EXPECT_EQ (m.getReductionImageFor (i), OVMeters::red) << i;
    m.setReductionDb (0.0f);
    EXPECT_EQ (m.getReductionImageFor (0), OVMeters::off);
}

TEST (WidgetMeter, PaintsDiodesFromTheBottomAndSkipsMissingPictures)
{
    OVMeters m;
    setUp (m);
    // -2 dB lights diodes 0 to 15, because diode 16 needs -1.
    m.setLevelDb (-2.0f);
    auto image = render (m);
    EXPECT_EQ (image.getPixelAt (1, 140), normalColour);    // diode 0 at y 139
    EXPECT_EQ (image.getPixelAt (1, 1), offColour);         // diode 17 at the top, dark
    // The diode pitch is 139/17, about 8.18 pixels. Diode 15 sits at 142 - 15 × 8.18 - 1.5, which
    // rounds to y 18.
    const int y15 = juce::roundToInt (142.0f - 15.0f * (139.0f / 17.0f) - 1.5f);
    EXPECT_EQ (image.getPixelAt (1, y15), yellowColour);

    // the reduction column, right of it, from the top: diode 0 lit, diode 1 dark
    const int y1 = juce::roundToInt (139.0f / 17.0f + 1.5f);
    EXPECT_EQ (image.getPixelAt (9, 1), offColour);
    m.setReductionDb (0.5f);
    image = render (m);
    EXPECT_EQ (image.getPixelAt (9, 1), yellowColour);
    EXPECT_EQ (image.getPixelAt (9, y1), offColour);
    EXPECT_EQ (image.getPixelAt (5, 1).getAlpha(), 0) << "nothing between the columns";

    // With no yellow picture, diode 15 stays transparent and the other diodes are drawn as before.
    m.setDiodeImages (solid (normalColour), {}, solid (redColour), solid (offColour));
    image = render (m);
    EXPECT_EQ (image.getPixelAt (1, y15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 140), normalColour);
    EXPECT_EQ (image.getPixelAt (1, 1), offColour);

    // With no diodes, nothing is painted.
    m.setNumDiodes (0);
    EXPECT_EQ (render (m).getPixelAt (1, 140).getAlpha(), 0);
}

// The read-out starts fully transparent, with a 12-point default sans-serif font, and takes no
// mouse clicks.
TEST (WidgetChangeView, StartsInvisibleAndDrawsItsBox)
{
    OVChangeView view;
    EXPECT_EQ (view.getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (view.font.getHeight(), 12.0f);
    EXPECT_EQ (view.font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (view.displayHoldCounter, 0);
    EXPECT_FALSE (view.displayPressed);
    EXPECT_EQ (view.displayAlpha, 0.0f);
    bool self = true, children = true;
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    view.setSize (50, 16);
    auto image = render (view);
    // With no text, the centre pixel shows only the box fill, and the edge pixel at x 0 is the
    // brighter frame.
    EXPECT_EQ (image.getPixelAt (25, 8), juce::Colour (0xFF26262B)) << "empty text: only the box";
    const auto frame = image.getPixelAt (0, 8);
    EXPECT_GT (frame.getBrightness(), 0.6f);

    view.text = "71 %";
    image = render (view);
    // More than 10 bright pixels inside the frame show that the text "71 %" was drawn.
    int bright = 0;
    for (int x = 2; x < 48; ++x)
        for (int y = 2; y < 14; ++y)
            bright += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (bright, 10) << "the text is drawn";
}

} // namespace corvane::test
