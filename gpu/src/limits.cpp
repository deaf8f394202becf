// The two standard limit sets and the check of a request against an adapter's limits.

#include "gpu/limits.hpp"

#include <fmt/format.h>

namespace kavrel::gpu {

namespace {

// Zero is refused first because value & (value - 1) alone would accept it. 256 & 255 is 0 and
// passes; 384 & 383 is 256 and fails.
bool is_power_of_two(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

Limits Limits::defaults() { return Limits{}; }

Limits Limits::downlevel_defaults() {
    Limits limits;
// Each entry of the limit list becomes one assignment, so a limit added to the list is covered
// here without an edit.
#define KAVREL_GPU_LIMIT_DOWNLEVEL(name, standard, downlevel, kind) limits.name = downlevel;
    KAVREL_GPU_LIMITS(KAVREL_GPU_LIMIT_DOWNLEVEL)
#undef KAVREL_GPU_LIMIT_DOWNLEVEL
    return limits;
}

// Builds the set that asks for the least: 0 where a larger value is better, and a very large value
// where a smaller one is better.
Limits Limits::minimum() {
    Limits limits;
#define KAVREL_GPU_LIMIT_MINIMUM(name, standard, downlevel, kind) \
    limits.name = std::string_view(#kind) == "max" ? 0 : ~std::uint64_t{0} >> 1;
    KAVREL_GPU_LIMITS(KAVREL_GPU_LIMIT_MINIMUM)
#undef KAVREL_GPU_LIMIT_MINIMUM
    // Alignments are powers of two; the largest one any adapter needs here.
    limits.min_uniform_buffer_offset_alignment = 256;
    limits.min_storage_buffer_offset_alignment = 256;
    // The two overrides matter because the value from the loop, 2^63 - 1, is not a power of two
    // and first_unmet_limit would refuse it.
    return limits;
}

// Stops at the first failure in list order. A "max" limit fails when the request is above the
// offer; any other kind fails when it is below the offer or not a power of two. With 64 offered as
// an alignment, 256 passes while 32 and 100 fail.
std::optional<std::string> first_unmet_limit(const Limits& requested, const Limits& offered) {
#define KAVREL_GPU_LIMIT_CHECK(name, standard, downlevel, kind)                                    \
    if (std::string_view(#kind) == "max"                                                           \
            ? requested.name > offered.name                                                        \
            : (requested.name < offered.name || !is_power_of_two(requested.name))) {               \
        return fmt::format("limit '{}' value {} is better than allowed {}", #name, requested.name, \
                           offered.name);                                                          \
    }
    KAVREL_GPU_LIMITS(KAVREL_GPU_LIMIT_CHECK)
#undef KAVREL_GPU_LIMIT_CHECK
    return std::nullopt;
}

// The default set is tried first, so an adapter that meets both sets is reported as "default".
std::optional<LimitBucket> limit_bucket_of(const Limits& offered) {
    if (!first_unmet_limit(Limits::defaults(), offered)) return LimitBucket{"default"};
    if (!first_unmet_limit(Limits::downlevel_defaults(), offered)) return LimitBucket{"downlevel"};
    return std::nullopt;
}

std::string debug_string(const std::optional<bool>& value) {
    if (!value) return "None";
    return *value ? "Some(true)" : "Some(false)";
}

std::string debug_string(const std::optional<LimitBucket>& bucket) {
    if (!bucket) return "None";
    // Doubled braces are fmt's escape for single ones, giving Some(LimitBucket { name: "default"
    // }).
    return fmt::format("Some(LimitBucket {{ name: \"{}\" }})", bucket->name);
}

}  // namespace kavrel::gpu
