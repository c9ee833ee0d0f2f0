#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{

/** The output meter: a column of diodes lit from the bottom for the engine's peak level in
    dBFS (before the output limiter, so its top lights show the sound going over), and
    beside it a short column lit from the top for the limiter's gain reduction in dB. */
class OVMeters : public juce::Component
{
public:
    enum DiodeImage { normal = 0, yellow, red, off };

    OVMeters();

    void setDiodeImages (const juce::Image& normalImage, const juce::Image& yellowImage,
                         const juce::Image& redImage, const juce::Image& offImage);
    void setDiodeSize (float size) { diodeSize = size; repaint(); }
    void setNumDiodes (int n) { numDiodes = n; repaint(); }
    void setLevelDb (float db) noexcept { levelDb = db; }
    /** The limiter's gain reduction to show, in dB (0 when it rests). */
    void setReductionDb (float db) noexcept { reductionDb = db; }

    float getLevelDb() const noexcept { return levelDb; }
    float getReductionDb() const noexcept { return reductionDb; }
    int getNumDiodes() const noexcept { return numDiodes; }

    /** The reductions at which the diodes of the reduction column light, from the top. */
    static constexpr float reductionSteps[] = { 0.1f, 1.0f, 2.0f, 3.0f, 6.0f, 10.0f };
    static constexpr int numReductionDiodes = 6;
    /** Where the reduction column sits, right of the level column, in units. */
    static constexpr float reductionColumnX = 8.0f;
    bool isReductionDiodeLit (int diode) const;
    /** Which picture reduction diode i (0 at the top) shows: yellow below 3 dB, red from
        3 dB (more than a sound should lean on the limiter). */
    DiodeImage getReductionImageFor (int diode) const;

    /** Threshold of diode i (0 at the bottom): 105 sqrt(i / n) - 100 dB. */
    float getThresholdDb (int diode) const;
    bool isDiodeLit (int diode) const;
    /** Which picture diode i shows at the current level. */
    DiodeImage getDiodeImageFor (int diode) const;

    void paint (juce::Graphics&) override;

private:
    std::array<juce::Image, 4> diodeImages;
    float diodeSize = 3.0f;
    int numDiodes = 18;
    float levelDb = -100.0f;
    float reductionDb = 0.0f;
};

} // namespace corvane
