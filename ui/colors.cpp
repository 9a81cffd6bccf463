#include "ui/colors.h"

#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"

#include <algorithm>
#include <cmath>

namespace lexoria {

QColor colorFromRef(std::uint32_t ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

std::uint32_t colorToRef(const QColor &color)
{
    const QColor c = color.toRgb();
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8)
        | (std::uint32_t(c.blue()) << 16);
}

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Below this ratio ordinary body text counts as hard to read.
constexpr double ReadableRatio = 4.5;

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor &background, const QColor &preferred)
{
    if (contrastRatio(background, preferred) >= ReadableRatio)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(background, black) >= contrastRatio(background, white) ? black : white;
}

namespace {

const Settings::Key &keyOf(PaneColors::Pane pane)
{
    return pane == PaneColors::Pane::Cyr ? Settings::ColorCyr : Settings::ColorLat;
}

} // namespace

// No colour reference has its top byte set: a value the store gives back as
// this one is no value of the person's.
constexpr std::int32_t NotStored = -1;

void PaneColors::load(SettingsStore *store)
{
    for (Pane pane : { Pane::Cyr, Pane::Lat }) {
        const Settings::Key &key = keyOf(pane);
        const std::int32_t value
            = store ? store->ReadInt(key.section, key.name, NotStored) : NotStored;
        m_chosen[index(pane)] = value != NotStored;
        m_colors[index(pane)] = std::uint32_t(value != NotStored ? value : key.defaultValue);
    }
}

void PaneColors::setDesktopBase(const QColor &base)
{
    if (base.isValid())
        m_base = base.toRgb();
}

std::uint32_t PaneColors::shown(Pane pane) const
{
    const std::uint32_t ref = color(pane);
    // A light base: the defaults as they always were. The upper pane's
    // default white makes no brush at all (see newBrush), so it shows the
    // desktop's own colours in any theme.
    if (m_chosen[index(pane)] || m_base.lightness() >= 128 || ref == White)
        return ref;
    const QColor tint = colorFromRef(ref);
    const auto mix = [](int base, int colour) { return (base * 4 + colour) / 5; };
    return colorToRef(QColor(mix(m_base.red(), tint.red()), mix(m_base.green(), tint.green()),
        mix(m_base.blue(), tint.blue())));
}

void PaneColors::choose(Pane pane, std::uint32_t ref, SettingsStore *store)
{
    m_colors[index(pane)] = ref;
    m_chosen[index(pane)] = true;
    if (store)
        store->WriteInt(keyOf(pane).section, keyOf(pane).name, std::int32_t(ref));
}

std::optional<QColor> PaneColors::newBrush(Pane pane)
{
    const std::uint32_t ref = shown(pane);
    std::uint32_t &last = m_lastBrush[index(pane)];
    if (ref == last)
        return std::nullopt;
    last = ref;
    return colorFromRef(ref);
}

} // namespace lexoria
