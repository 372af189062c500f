# cmake -DINPUT=<catalogue.json> -DOUTPUT=<source.cpp> -P embed_catalogue.cmake
# Writes a source that holds the catalogue's JSON text as one raw string literal, so the
# build needs nothing but CMake and the compiler.
file(READ "${INPUT}" text)
set(delimiter "catalogue")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}" "// Generated at build time from ${INPUT}; do not edit.
#include \"app/localisation/embedded_catalogue.hpp\"

namespace zorvane::app::localisation {

std::string_view embedded_en_gb_catalogue_text() {
    static constexpr std::string_view kText = R\"${delimiter}(${text})${delimiter}\";
    return kText;
}

}  // namespace zorvane::app::localisation
")
