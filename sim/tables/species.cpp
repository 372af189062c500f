/*
 * Gives a species its display text; any value falls back to "lasius-niger".
 */
#include "sim/tables/species.hpp"

namespace zorvane::sim {

std::string_view to_string(SpeciesId species) {
    switch (species) {
        case SpeciesId::LasiusNiger:
            return "lasius-niger";
    }
    return "lasius-niger";
}

}  // namespace zorvane::sim
