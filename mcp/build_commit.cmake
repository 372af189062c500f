# Writes the source revision into a header for the build-info record. Run at every
# build; the header is rewritten only when the revision changes, so nothing else
# recompiles. ZORVANE_COMMIT in the environment overrides git (for builds from an
# exported tree); without either the revision reads as forty zeros.
set(commit "$ENV{ZORVANE_COMMIT}")
if(NOT commit)
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(commit "")
  endif()
endif()
string(TOLOWER "${commit}" commit)
if(NOT commit MATCHES "^[0-9a-f]+$")
  set(commit "")
endif()
string(LENGTH "${commit}" commit_length)
if(NOT commit_length EQUAL 40)
  set(commit "0000000000000000000000000000000000000000")
endif()
set(content "#pragma once\n// Generated at build time; do not edit.\n#include <string_view>\nnamespace zorvane::mcp {\ninline constexpr std::string_view kBuildCommit = \"${commit}\";\n}  // namespace zorvane::mcp\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
