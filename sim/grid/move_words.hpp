#pragma once
// Every tile's move mask at once, eight tiles to a machine word: the fast form of the move rule
// (move_rule.hpp), judging a whole grid on the first tick after every load or copy.
//   move_rule::judge_all<WORLD_W, WORLD_H>(grid.tiles.data(), masks.data());
// The same bits as move_rule::move_mask gives tile by tile, which a table test holds it to;
// sized by its template so that the test can run it on grids small enough to fill every corner
// every way. Allocates its scratch.
#include "sim/grid/move_steps.hpp"
#include "sim/grid/tiles.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zorvane::sim::move_rule {

namespace words {

// Eight neighbouring bytes of a row as one word.
inline std::uint64_t word_at(const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace words

// The masks of the W x H tiles (flat index y * W + x) into `masks`, as many. A border of one
// tile that is neither open nor solid stands for the outside. The tiles' kinds become bytes of
// 0 or 1 first; then eight tiles are judged at once in a word, each move a shift of those bytes
// (a byte of 0 or 1 shifted by at most 7 stays in its byte).
template <std::size_t W, std::size_t H>
void judge_all(const Tile* tiles, std::uint8_t* masks) {
    using words::word_at;
    constexpr std::size_t kW = W + 2;
    constexpr std::size_t kH = H + 2;
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    // Whole words over a row reach a little past its end, into the next row or this tail.
    constexpr std::size_t kRowWords = (W + kWord - 1) / kWord;
    constexpr std::size_t kTail = kRowWords * kWord - W + kWord;
    std::vector<std::uint8_t> solid(kW * kH + kTail, 0);
    std::vector<std::uint8_t> dug(kW * kH + kTail, 0);
    std::vector<std::uint8_t> open(kW * kH + kTail, 0);
    std::vector<std::uint8_t> cling(kW * kH + kTail, 0);
    for (std::size_t y = 0; y < H; ++y) {
        for (std::size_t x = 0; x < W; ++x) {
            const Tile t = tiles[y * W + x];
            const std::size_t p = (y + 1) * kW + x + 1;
            solid[p] = is_solid(t) ? 1 : 0;
            dug[p] = is_tunnel_or_chamber(t) ? 1 : 0;
            open[p] = is_open(t) ? 1 : 0;
        }
    }
    std::array<std::uint8_t, kRowWords * kWord> row{};
    for (std::size_t y = 0; y < H; ++y) {
        const std::size_t first = (y + 1) * kW + 1;
        for (std::size_t i = 0; i < kRowWords; ++i) {
            const std::uint8_t* s = solid.data() + first + i * kWord;
            const std::uint64_t c = word_at(open.data() + first + i * kWord) &
                                    (word_at(s + kW) | word_at(s - kW) | word_at(s - 1) | word_at(s + 1));
            std::memcpy(row.data() + i * kWord, &c, kWord);
        }
        // The row's last word spilled into the border and the next row: only its own tiles count.
        std::memcpy(cling.data() + first, row.data(), W);
    }
    for (std::size_t y = 0; y < H; ++y) {
        const std::size_t first = (y + 1) * kW + 1;
        for (std::size_t i = 0; i < kRowWords; ++i) {
            const std::size_t p = first + i * kWord;
            const std::uint64_t here_dug = word_at(dug.data() + p);
            std::uint64_t mask = 0;
            for (std::size_t k = 0; k < behavior::kSurfaceMoveOrder.size(); ++k) {
                const auto at = [p](std::ptrdiff_t offset) {
                    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + offset);
                };
                const std::ptrdiff_t dx = behavior::kSurfaceMoveOrder[k].dx;
                const std::ptrdiff_t dy = behavior::kSurfaceMoveOrder[k].dy * static_cast<std::ptrdiff_t>(kW);
                const std::size_t n = at(dy + dx);
                std::uint64_t ok = word_at(cling.data() + n);
                if (k >= 4) {
                    // Both corners solid, or one where a dug tile is at either end.
                    const std::uint64_t side = word_at(solid.data() + at(dx));
                    const std::uint64_t vertical = word_at(solid.data() + at(dy));
                    const std::uint64_t any_dug = here_dug | word_at(dug.data() + n);
                    ok &= (side & vertical) | (any_dug & (side | vertical));
                }
                mask |= ok << k;
            }
            std::memcpy(row.data() + i * kWord, &mask, kWord);
        }
        std::memcpy(masks + y * W, row.data(), W);
    }
}

}  // namespace zorvane::sim::move_rule
