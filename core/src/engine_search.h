#pragma once

#include "lexoria/core/text.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace lexoria::Internal {

// Finds occurrences in time linear in the text also for long patterns, where
// a plain search would compare the pattern again at every place of a text
// made of near misses (a hostile table can hold entries of any length).
template<typename Elem>
class BasicSearcher
{
public:
    using View = std::basic_string_view<Elem>;

    explicit BasicSearcher(View pattern)
        : m_pattern(pattern)
    {
        if (pattern.size() <= ShortPattern)
            return;
        m_failure.assign(pattern.size(), 0);
        for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
            while (k > 0 && pattern[i] != pattern[k])
                k = m_failure[k - 1];
            if (pattern[i] == pattern[k])
                ++k;
            m_failure[i] = k;
        }
    }

    /// Leftmost occurrence at or after `from`, or npos.
    std::size_t find(View text, std::size_t from) const
    {
        if (m_failure.empty())
            return text.find(m_pattern, from);
        const std::size_t m = m_pattern.size();
        for (std::size_t i = from, k = 0; i < text.size(); ++i) {
            while (k > 0 && text[i] != m_pattern[k])
                k = m_failure[k - 1];
            if (text[i] == m_pattern[k] && ++k == m)
                return i + 1 - m;
        }
        return View::npos;
    }

    /// Calls `f` with every occurrence, overlapping ones included, in order.
    template<typename F>
    void forEach(View text, F f) const
    {
        if (m_failure.empty()) {
            for (std::size_t s = text.find(m_pattern); s != View::npos;
                 s = text.find(m_pattern, s + 1))
                f(s);
            return;
        }
        const std::size_t m = m_pattern.size();
        for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
            while (k > 0 && text[i] != m_pattern[k])
                k = m_failure[k - 1];
            if (text[i] == m_pattern[k] && ++k == m) {
                f(i + 1 - m);
                k = m_failure[k - 1];
            }
        }
    }

private:
    static constexpr std::size_t ShortPattern = 16;
    View m_pattern;
    std::vector<std::size_t> m_failure;
};

using Searcher = BasicSearcher<char32_t>;

} // namespace lexoria::Internal
