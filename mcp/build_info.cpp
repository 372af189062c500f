/*
 * Fills the build record from constants picked by preprocessor checks on the target, so a build
 * for any architecture or OS not listed here fails to compile, then turns the record into a JSON
 * object with one key per field.
 */
#include "mcp/build_info.hpp"

#include "mcp/build_commit.hpp"  // generated at build time from the source revision

#include <nlohmann/json.hpp>

namespace zorvane::mcp {
namespace {

#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
#error "unsupported build target"
#endif

#if defined(__linux__)
constexpr std::string_view kOs = "linux";
#else
#error "unsupported build target"
#endif

#if defined(ZORVANE_PROFILE_DEBUG)
// Only the ZORVANE_PROFILE_DEBUG define selects this; every other build reports release.
constexpr std::string_view kProfile = "debug";
#else
constexpr std::string_view kProfile = "release";
#endif

}  // namespace

BuildInfo build_info() {
    // Aggregate order follows BuildInfo's fields (arch, commit, component, os, profile, schema);
    // all are string_view, so reordering the struct would silently swap values.
    return {kArch, kBuildCommit, "zorvane-mcp", kOs, kProfile, "zorvane.build-info.v1"};
}

app::Json build_info_json() {
    const BuildInfo info = build_info();
    app::Json out = app::Json::object();
    out["arch"] = info.arch;
    out["commit"] = info.commit;
    out["component"] = info.component;
    out["os"] = info.os;
    out["profile"] = info.profile;
    out["schema"] = info.schema;
    return out;
}

}  // namespace zorvane::mcp
