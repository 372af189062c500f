#pragma once
// The en-GB reference catalogue carried inside the program: catalogue 0 of every
// localiser, the fallback text of every message and the contract for locale files.
//   auto en_gb = localisation::parse_catalogue(localisation::embedded_en_gb_catalogue_text(), nullptr);
// The text is generated at build time from app/localisation/en_gb/catalogue.json.
#include <string_view>

namespace zorvane::app::localisation {

[[nodiscard]] std::string_view embedded_en_gb_catalogue_text();

}  // namespace zorvane::app::localisation
