#pragma once

#include <QColor>

#include <cstdint>

namespace lexoria {

/// Colours as the settings store keeps them: 0x00BBGGRR, red in the lowest
/// byte, the top byte 0.
QColor colorFromRef(std::uint32_t ref);
std::uint32_t colorToRef(const QColor &color);

/// Contrast ratio of two colours as the accessibility guidelines define it
/// (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

/// The text colour for a pane painted in `background`: `preferred` (the
/// desktop's own text colour) while it stays readable there, otherwise black
/// or white, whichever contrasts more. A dark desktop theme has light text,
/// which would vanish on the light default pane colours.
QColor readableTextColor(const QColor &background, const QColor &preferred);

} // namespace lexoria
