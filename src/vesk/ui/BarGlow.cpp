/*
 * Lights the first rows of an image in place: each column gets a brightness offset built from two
 * soft bands and a left-to-right ramp, scaled by a factor that falls from the top row downwards.
 * Positive offsets screen the colour, slightly less in green and blue, and negative ones scale it
 * darker.
 */
#include "BarGlow.h"

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
// A steep step: 0.5 at zero and within about 2% of 0 or 1 once v is 0.05 away.
double logistic (double v) { return 1.0 / (1.0 + std::exp (-v / 0.012)); }

double bands (double u)
{
    return 0.2 * logistic (u - 0.66) * logistic (0.8 - u) + 0.26 * logistic (0.985 - u) * logistic (u - 0.835);
}

double ramp (double u)
{
    // Gives -0.06 at u = 0 and 0.08 at u = 1; left of u = 0.3 only the darkening term counts.
    return 0.08 * std::pow (juce::jlimit (0.0, 1.0, (u - 0.3) / 0.7), 1.5) - 0.06 * (1.0 - u);
}

float screen (float channel, double h) { return (float) (1.0 - (1.0 - channel) * (1.0 - h)); }
}

void applyBarGlow (juce::Image& image, int rows)
{
    if (! image.isValid() || image.getWidth() <= 0 || rows <= 0)
        return;

    const auto width = image.getWidth();
    const auto n = juce::jmin (rows, image.getHeight());
    std::vector<double> a ((size_t) width), b ((size_t) width);
    for (int i = 0; i < width; ++i)
    {
        const auto u = (i + 0.5) / width;
        a[(size_t) i] = bands (u);
        b[(size_t) i] = ramp (u);
    }

    juce::Image::BitmapData data (image, 0, 0, width, n, juce::Image::BitmapData::readWrite);
    for (int j = 0; j < n; ++j)
    {
        // Runs from about 1 on the top row to 0.75 at row rows; with rows = 4, row 0 gets 0.969.
        const auto g = 0.75 + 0.25 * (1.0 - (j + 0.5) / rows);
        for (int i = 0; i < width; ++i)
        {
            const auto h = 0.42 * (g * a[(size_t) i] + b[(size_t) i]);
            const auto pixel = data.getPixelColour (i, j);
            // Example: the leftmost column has a near 0 and b near -0.06, so h is about -0.025 and
            // each channel is multiplied by about 0.975.
            if (std::abs (h) < 0.0001 || pixel.getAlpha() == 0)
                continue;

            const auto r = pixel.getFloatRed(), gr = pixel.getFloatGreen(), bl = pixel.getFloatBlue();
            const auto lit = h > 0 ? juce::Colour::fromFloatRGBA (screen (r, h), screen (gr, 0.98 * h), screen (bl, 0.94 * h), 1.0f)
                                   : juce::Colour::fromFloatRGBA ((float) (r * (1 + h)), (float) (gr * (1 + h)), (float) (bl * (1 + h)), 1.0f);
            data.setPixelColour (i, j, lit.withAlpha (pixel.getAlpha()));
        }
    }
}
}
