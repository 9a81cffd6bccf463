#pragma once

// Random tables and texts for the tests that set the production conversions
// against the literal passes.

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace lexoria::Testing {

class Generator
{
public:
    explicit Generator(unsigned seed)
        : m_rng(seed)
    {
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // A small alphabet makes entries share prefixes and overlap often.
    char32_t latinChar()
    {
        static const char32_t alphabet[] = U"abcABC\"'`\n č";
        return alphabet[pick(int(std::size(alphabet) - 1))];
    }

    Text entry(bool allowCyrillic)
    {
        const int kind = pick(10);
        const int len = kind == 0 ? 0 : kind < 8 ? 1 + pick(3) : 4 + pick(12);
        Text e;
        for (int i = 0; i < len; ++i) {
            if (allowCyrillic && pick(4) == 0)
                e += builtinCyrLetters()[pick(TableSize)];
            else
                e.push_back(latinChar());
        }
        return e;
    }

    Table table(bool allowCyrillic)
    {
        Table t;
        for (Text &e : t)
            e = entry(allowCyrillic);
        // Duplicates and prefix sharing on purpose.
        for (int i = 0; i < 10; ++i)
            t[pick(TableSize)] = t[pick(TableSize)];
        for (int i = 0; i < 6; ++i) {
            const Text &src = t[pick(TableSize)];
            t[pick(TableSize)] = src.substr(0, src.size() / 2 + 1) + latinChar();
        }
        return t;
    }

    // Texts built from pieces of the table's own entries, so matches abound.
    Text text(const Table &t, int pieces)
    {
        Text s;
        for (int i = 0; i < pieces; ++i) {
            switch (pick(4)) {
            case 0:
                s.push_back(latinChar());
                break;
            case 1:
                s += builtinCyrLetters()[pick(TableSize)];
                break;
            default: {
                const Text &e = t[pick(TableSize)];
                s += e.substr(pick(int(e.size()) + 1));
            }
            }
        }
        return s;
    }

private:
    std::mt19937 m_rng;
};

// Every form of the byte conversions (and of the faithful reading, which
// follows them) that runs here: the vector routes (the widest form), the
// plain ones, and each vector form asked for by name; the process is left on
// the vector routes.
class EachByteRoute
{
public:
    ~EachByteRoute() { setByteRoutes(ByteRoutes::Vector); }
    static std::vector<ByteRoutes> all()
    {
        std::vector<ByteRoutes> routes;
        for (const ByteRoutes r : { ByteRoutes::Vector, ByteRoutes::Plain, ByteRoutes::Sse2,
                 ByteRoutes::Avx2, ByteRoutes::Avx512 }) {
            if (byteRoutesAvailable(r))
                routes.push_back(r);
        }
        return routes;
    }
    static const char *name(ByteRoutes r)
    {
        switch (r) {
        case ByteRoutes::Vector:
            return "vector";
        case ByteRoutes::Plain:
            return "plain";
        case ByteRoutes::Sse2:
            return "sse2";
        case ByteRoutes::Avx2:
            return "avx2";
        case ByteRoutes::Avx512:
            return "avx512";
        }
        return "?";
    }
};

} // namespace lexoria::Testing
