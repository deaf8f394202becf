// The adapter descriptions, the framebuffer format choice and the widening of the adapter choice
// after device losses: values that need no device.

#include <gtest/gtest.h>

#include "painter/render_state.hpp"
#include "recovery.hpp"

namespace kavrel::painter {
namespace {

using namespace std::chrono_literals;

// Whole strings are compared, so the order of the pieces and their separators are fixed too. With
// only backend and type set, name, driver, ids, bus id and subgroup sizes are left out, while
// transient_saves_memory and limit_bucket are still written, as None.
TEST(AdapterSummary, WritesOnlyTheKnownPieces) {
    gpu::AdapterInfo info;
    info.backend = gpu::Backend::vulkan;
    info.device_type = gpu::DeviceType::cpu;
    EXPECT_EQ(
        adapter_summary(info),
        "backend: Vulkan, device_type: Cpu, transient_saves_memory: None, limit_bucket: None");

    // The quotes, the backslash and the newline below check the escaping: a quote or backslash
    // gains a backslash in front, and the line break becomes a backslash followed by n, so the
    // summary stays on one line.
    info.name = "llvm \"pipe\"\\1";
    info.driver = "Mesa";
    info.driver_info = "line\nbreak";
    info.vendor = 0x10005;
    // The two ids are padded differently: device 0x7 is written with two digits as 0x07, while
    // vendor ids get at least four.
    info.device = 0x7;
    info.pci_bus_id = "0000:00:02.0";
    info.subgroup_min_size = 8;
    info.subgroup_max_size = 64;
    info.transient_saves_memory = true;
    info.limit_bucket = gpu::LimitBucket{"default"};
    EXPECT_EQ(adapter_summary(info),
              "backend: Vulkan, device_type: Cpu, name: \"llvm \\\"pipe\\\"\\\\1\", "
              "driver: \"Mesa\", driver_info: \"line\\nbreak\", vendor: Mesa (0x10005), "
              "device: 0x07, pci_bus_id: \"0000:00:02.0\", subgroup_size: 8..=64, "
              "transient_saves_memory: Some(true), "
              "limit_bucket: Some(LimitBucket { name: \"default\" })");
}

TEST(AdapterSummary, VendorNamesAndPadding) {
    // Four hex digits is a minimum and not a cut: 0x8 becomes 0x0008, while 0x10005 keeps all
    // five. An id without a known name is still written, under Unknown.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x1002, "vendor: AMD (0x1002)"},     {0x10005, "vendor: Mesa (0x10005)"},
        {0x1234, "vendor: Unknown (0x1234)"}, {0x8, "vendor: Unknown (0x0008)"},
        {0x8086, "vendor: Intel (0x8086)"},
    };
    for (const auto& [vendor, text] : cases) {
        gpu::AdapterInfo info;
        info.vendor = vendor;
        EXPECT_NE(adapter_summary(info).find(text), std::string::npos) << text;
    }
    // Vendor and device keep their defaults here and the largest subgroup size is zero, and each
    // of these leaves its piece out.
    gpu::AdapterInfo info;
    info.subgroup_max_size = 0;
    EXPECT_EQ(adapter_summary(info).find("subgroup"), std::string::npos);
    EXPECT_EQ(adapter_summary(info).find("vendor"), std::string::npos);
    // The colon matters: the summary also has a device_type piece, which a search for the bare
    // word would find.
    EXPECT_EQ(adapter_summary(info).find("device:"), std::string::npos);
}

TEST(DescribeAdapters, NoneWithoutAdapters) { EXPECT_EQ(describe_adapters({}), "(none)"); }

TEST(PreferredFramebufferFormat, FirstOfTheTwoPlainFormatsElseTheFirst) {
    using enum gpu::TextureFormat;
    // The sRGB variant in front is passed over, because only the two plain formats count for the
    // first choice.
    const std::vector<gpu::TextureFormat> mixed = {bgra8unorm_srgb, bgra8unorm, rgba8unorm};
    EXPECT_EQ(preferred_framebuffer_format(mixed).value(), bgra8unorm);
    // Neither plain format outranks the other. The order of the list decides, so rgba8unorm wins
    // here by standing before bgra8unorm.
    const std::vector<gpu::TextureFormat> rgba_first = {rgba16float, rgba8unorm, bgra8unorm};
    EXPECT_EQ(preferred_framebuffer_format(rgba_first).value(), rgba8unorm);
    const std::vector<gpu::TextureFormat> other = {rgba16float};
    EXPECT_EQ(preferred_framebuffer_format(other).value(), rgba16float);
    // An empty list gives an error and no made-up format. The assertion has to stop the test,
    // since the next line reads the error.
    const auto none = preferred_framebuffer_format({});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(to_string(none.error()), "There was no valid format for the surface at all.");
}

TEST(ReplacementEscalation, WidensAtThreeLossesOrSevenAttemptsSoftwareAtSixOrThirteen) {
    struct Case {
        std::size_t losses;
        std::uint32_t attempt;
        ReplacementEscalation escalation;
    };
    // Losses and attempts are judged separately and never added up: 2 losses at attempt 6 set
    // neither flag, though either number one higher would set the first. In the same way 5 losses
    // at attempt 12 stay just below the limits of the second flag.
    const Case cases[] = {
        {1, 1, {false, false}}, {2, 6, {false, false}}, {3, 1, {true, false}},
        {1, 7, {true, false}},  {5, 12, {true, false}}, {6, 1, {true, true}},
        {1, 13, {true, true}},  {1, 90, {true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replacement_escalation(c.losses, c.attempt), c.escalation)
            << c.losses << " losses, attempt " << c.attempt;
    }
}

TEST(PruneLossHistory, DropsEntriesOf180SecondsOrMore) {
    // Starting 1000 s after the clock's origin keeps the older entries positive, the oldest being
    // at 819 s.
    const MonotonicInstant now = MonotonicInstant{} + 1000s;
    std::vector<MonotonicInstant> history = {now - 181s, now - 180s, now - 179999ms,
                                             now - 1s,   now,        now + 5s};
    // The history is pruned in place and the survivors keep their order. An entry of exactly 180 s
    // goes, one a millisecond younger stays, and one later than now stays as well.
    prune_loss_history(history, now);
    EXPECT_EQ(history, (std::vector<MonotonicInstant>{now - 179999ms, now - 1s, now, now + 5s}));
}

TEST(BestReplacementCandidate, PreferenceBeforeTypeEarliestAmongEquals) {
    using enum gpu::DeviceType;
    using gpu::Backend;
    const AdapterCandidate vulkan_discrete{Backend::vulkan, discrete_gpu};
    const AdapterCandidate dx12_integrated{Backend::dx12, integrated_gpu};
    const AdapterCandidate dx12_discrete{Backend::dx12, discrete_gpu};
    const AdapterCandidate vulkan_cpu{Backend::vulkan, cpu};
    const AdapterCandidate dx12_cpu{Backend::dx12, cpu};
    struct Case {
        std::vector<AdapterCandidate> candidates;
        bool allow_software;
        // An index into candidates, or nothing when there are none.
        std::optional<std::size_t> best;
    };
    // Without software, a Direct3D 12 adapter that is not a CPU wins even as an integrated GPU
    // against a discrete Vulkan one. With software allowed that preference is gone: the Vulkan CPU
    // adapter beats the discrete Direct3D 12 one, and the discrete Vulkan adapter beats the
    // integrated one. Two equal candidates give index 0.
    const Case cases[] = {
        {{dx12_discrete, dx12_discrete}, false, 0},
        {{vulkan_discrete, dx12_integrated}, false, 1},
        {{vulkan_cpu, vulkan_discrete}, false, 1},
        {{dx12_cpu, vulkan_discrete}, false, 1},  // a Direct3D 12 CPU adapter is not preferred
        {{vulkan_cpu}, false, 0},                 // but is taken when it is all there is
        {{dx12_discrete, vulkan_cpu}, true, 1},
        {{vulkan_discrete, dx12_integrated}, true, 0},
        {{}, true, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(best_replacement_candidate(cases[i].candidates, cases[i].allow_software),
                  cases[i].best)
            << "case " << i;
    }
}

}  // namespace
}  // namespace kavrel::painter
