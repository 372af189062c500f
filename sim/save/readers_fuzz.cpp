// libFuzzer entry for the readers of saved state: the save buffer decoder, the
// checks behind its per-tile lengths (which inputs of fuzzer size never reach on
// their own) and the colony record. Any crash, sanitizer report or fatal exit is
// a finding; every input must end in a value.
//   build/fuzz/sim/save_fuzz -max_total_time=25 sim/save/fuzz_corpus
#include "sim/grid/tiles.hpp"
#include "sim/save/buffer.hpp"
#include "sim/save/colony_record.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace {

using namespace zorvane;

template <class T>
void fill_to_grid(std::vector<T>& v) {
    v.resize(sim::kTileCount);
}

void fill_to_grid(sim::ScentLayer& layer) {
    std::vector<float> values = layer.floats();
    values.resize(sim::kTileCount);
    layer = std::move(values);
}

// The body with its per-tile sequences brought to full size, so that the column
// and value checks see fuzzer-made tables; a body that passes becomes a World
// that must tick and hash.
void fuzz_body_checks(std::span<const std::uint8_t> body) {
    sim::World w;
    core::Reader r(body);
    const auto gaps = sim::save::read_body_fields(r, w);
    if (!gaps) return;
    sim::SharedEcology& site = w.site;
    fill_to_grid(site.grid.tiles);
    fill_to_grid(site.grid.moisture);
    sim::EnvironmentalFields::visit_members(
        site.fields, [](std::vector<float>& layer) { fill_to_grid(layer); });
    fill_to_grid(w.pheromones.trail.values);
    fill_to_grid(w.pheromones.alarm.values);
    fill_to_grid(w.pheromones.nest.values);
    fill_to_grid(w.dig_marks);
    fill_to_grid(site.waterlogged);
    fill_to_grid(site.waterlog_counters);
    if (!sim::save::check_body(w)) return;
    sim::save::complete_loaded_world(w, *gaps);
    w.tick_with_scope(true, true);
    w.tick_with_scope(true, true);
    (void)w.state_hash();
}

void fuzz_colony_record(std::span<const std::uint8_t> bytes) {
    core::Reader r(bytes);
    const auto colony = sim::colony_record::deserialize(r);
    if (colony) (void)sim::colony_record::validate(*colony);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto world = sim::save::decode(bytes)) (void)world->state_hash();
    if (size >= sim::save::kHeaderBytes) fuzz_body_checks(bytes.subspan(sim::save::kHeaderBytes));
    fuzz_colony_record(bytes);
    return 0;
}
