#pragma once

#include <QColor>

#include <array>
#include <cstdint>
#include <optional>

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

class SettingsStore;

/// The main window's two pane colours (0x00BBGGRR), read from and written to
/// the settings, and the colour each pane last had its brush made in.
class PaneColors
{
public:
    enum class Pane { Cyr, Lat };

    /// ColorCyr and ColorLat from the settings, their defaults without any.
    void load(SettingsStore *store);
    std::uint32_t ColorCyr() const { return color(Pane::Cyr); }
    std::uint32_t ColorLat() const { return color(Pane::Lat); }
    std::uint32_t color(Pane pane) const { return m_colors[index(pane)]; }
    /// The colour the user chose, written to the settings even when it did
    /// not change.
    void choose(Pane pane, std::uint32_t ref, SettingsStore *store);
    /// The brush the pane is to take now, nothing while it keeps the one it
    /// has: only a colour other than the pane's last brush colour, which
    /// starts as white, makes one, so a pane that stays white keeps the
    /// desktop's own colours.
    std::optional<QColor> newBrush(Pane pane);

    /// The desktop's base colour for text fields (QPalette::Base). While the
    /// person has chosen no colour for a pane, the pane's default follows
    /// it: on a dark base the lower pane's cyan becomes a dark tint of that
    /// base, so that the desktop's light text stays readable; a colour the
    /// person chose is kept whatever the base.
    void setDesktopBase(const QColor &base);
    bool chosen(Pane pane) const { return m_chosen[index(pane)]; }

private:
    static constexpr std::uint32_t White = 0x00FFFFFF;
    static std::size_t index(Pane pane) { return pane == Pane::Cyr ? 0 : 1; }

    /// The colour a pane's brush is made in now.
    std::uint32_t shown(Pane pane) const;

    std::array<std::uint32_t, 2> m_colors {};
    std::array<bool, 2> m_chosen {};
    QColor m_base = Qt::white;
    std::array<std::uint32_t, 2> m_lastBrush { White, White };
};

} // namespace lexoria
