// The render state on lavapipe: the adapter choice, its log records and the renderer built for
// the surface's format.

#include <cstdlib>

#include "painter_fixture.hpp"

namespace kavrel::painter::testing {
namespace {

// Builds render states on lavapipe and checks which adapter and surface format come out, what
// fails and what gets logged. SetUp makes a GPU instance from the test configuration and a
// scripted surface on it. A test then adjusts its own copy of the configuration and calls
// create(), which runs create_render_state against that instance and surface. The outcome is read
// from the returned state or error and from log_, which belongs to the base fixture, whose SetUp
// runs first.
class RenderStateTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        auto instance = gpu::Instance::create(
            std::get<GpuSetupCreateNew>(test_configuration().gpu_setup).instance_descriptor);
        ASSERT_TRUE(instance.ok());
        instance_ = instance.value();
        surface_ = instance_.create_scripted_surface(descriptor_).value();
    }
    void TearDown() override {
        // Unset here rather than in the test that sets it, because a failed ASSERT leaves a test
        // early and the variable would stay in the process for later tests.
        PainterTest::TearDown();
        ::unsetenv("DYLD_LIBRARY_PATH");
    }
    PainterResult<RenderState> create(const PainterConfiguration& configuration) {
        auto state = create_render_state(instance_, configuration, surface_.surface, {});
        // A successful state's device is added to the base fixture's devices_; after a failure
        // there is no device to add.
        if (state.ok()) devices_.push_back(state->device);
        return state;
    }

    // The sRGB format comes first on purpose: a state that simply took the first format would fail
    // the check for rgba8unorm.
    gpu::ScriptedSurfaceDescriptor descriptor_{
        {gpu::TextureFormat::bgra8unorm_srgb, gpu::TextureFormat::rgba8unorm}};
    gpu::Instance instance_;
    gpu::ScriptedSurface surface_;
};

TEST_F(RenderStateTest, ChoosesTheCpuAdapterAndWarnsOfTheSoftwareRasterizer) {
    auto state = create(test_configuration());
    ASSERT_TRUE(state.ok()) << to_string(state.error());
    EXPECT_EQ(state->adapter.info().device_type, gpu::DeviceType::cpu);
    EXPECT_EQ(state->available_adapters.size(), 1u);
    EXPECT_EQ(state->target_format, gpu::TextureFormat::rgba8unorm);
    // Comparing state_ tests identity: the state must hold the very instance it was given, not an
    // equal new one.
    EXPECT_EQ(state->instance.state_, instance_.state_);
    EXPECT_TRUE(state->renderer->renderer.pipeline);
    EXPECT_EQ(state->device.limits().max_texture_dimension_2d, 8192u);

    const auto warnings = log_->messages(log::Level::warn, log_target::general);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Software rasterizer detected - loss of performance expected. " +
                               adapter_summary(state->adapter.info()));
    // One adapter: no count of the available ones.
    EXPECT_EQ(log_->messages(log::Level::info, log_target::general), std::vector<std::string>{});
}

TEST_F(RenderStateTest, SelectorErrorFailsWithItsTextAndLogsNothing) {
    PainterConfiguration configuration = test_configuration();
    int calls = 0;
    std::get<GpuSetupCreateNew>(configuration.gpu_setup).native_adapter_selector =
        std::make_shared<const NativeAdapterSelector>(
            [&calls](const std::vector<gpu::Adapter>& adapters,
                     const gpu::Surface* surface) -> std::variant<gpu::Adapter, std::string> {
                ++calls;
                EXPECT_EQ(adapters.size(), 1u);
                // create() passes the fixture's surface, so the selector must be handed it and not
                // null.
                EXPECT_NE(surface, nullptr);
                // The string alternative of the variant means refusal, and its text ends up behind
                // "Adapter selection failed: ".
                return std::string("none of these");
            });
    auto state = create(configuration);
    ASSERT_FALSE(state.ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(to_string(state.error()), "Adapter selection failed: none of these");
    // Counts records of all levels and targets, so not even the software rasterizer warning may
    // come before the selector's refusal.
    EXPECT_EQ(log_->records().size(), 0u);
}

TEST_F(RenderStateTest, NoAdapterLogsByTheDyldLibraryPath) {
    PainterConfiguration configuration = test_configuration();
    auto& descriptor = std::get<GpuSetupCreateNew>(configuration.gpu_setup).instance_descriptor;
    descriptor.backends = gpu::Backends::metal;  // enumerates nothing here
    instance_ = gpu::Instance::create(descriptor).value();
    struct Case {
        const char* dyld;  // null: unset
        log::Level level;
    };
    // An empty value counts as set and warns like a path does. The bytes ff fe are not valid
    // UTF-8, and such a value is treated as unset.
    for (const Case c : {Case{nullptr, log::Level::info}, Case{"", log::Level::warn},
                         Case{"/opt/lib", log::Level::warn}, Case{"\xff\xfe", log::Level::info}}) {
        if (c.dyld) {
            ::setenv("DYLD_LIBRARY_PATH", c.dyld, 1);
        } else {
            ::unsetenv("DYLD_LIBRARY_PATH");
        }
        // The log keeps growing over the four cases, so each one is measured from its own starting
        // count.
        const std::size_t before = log_->records().size();
        auto state = create(configuration);
        ASSERT_FALSE(state.ok());
        EXPECT_TRUE(std::holds_alternative<RequestAdapterError>(state.error()));
        const auto records = log_->records();
        ASSERT_EQ(records.size(), before + 1) << (c.dyld ? c.dyld : "unset");
        EXPECT_EQ(records.back().level, c.level);
        EXPECT_EQ(records.back().target, log_target::general);
        // Both sides are bools: the variable must be named in the warning and must not be named in
        // the info record.
        EXPECT_EQ(records.back().message.find("DYLD_LIBRARY_PATH") != std::string::npos,
                  c.level == log::Level::warn);
    }
}

TEST_F(RenderStateTest, ExistingSetupUsesItsObjectsAndStillReports) {
    auto adapter = instance_.request_adapter({}).value();
    auto device = adapter.request_device(default_device_descriptor(adapter)).value();
    devices_.push_back(device.device);
    PainterConfiguration configuration = test_configuration();
    configuration.gpu_setup = GpuSetupExisting{instance_, adapter, device.device, device.queue};
    auto state = create(configuration);
    ASSERT_TRUE(state.ok()) << to_string(state.error());
    // The state must carry on with the caller's device instead of requesting a second one.
    EXPECT_EQ(state->device.state_, device.device.state_);
    EXPECT_EQ(state->adapter, adapter);
    EXPECT_EQ(state->available_adapters.size(), 1u);
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::general).size(), 1u);
}

TEST_F(RenderStateTest, SurfaceWithoutFormatsFails) {
    descriptor_.formats = {};
    surface_ = instance_.create_scripted_surface(descriptor_).value();
    PainterConfiguration configuration = test_configuration();
    // This selector accepts an adapter without looking at the surface, so the missing formats are
    // what makes the creation fail, not the adapter choice.
    std::get<GpuSetupCreateNew>(configuration.gpu_setup).native_adapter_selector =
        std::make_shared<const NativeAdapterSelector>(
            [](const std::vector<gpu::Adapter>& adapters,
               const gpu::Surface*) -> std::variant<gpu::Adapter, std::string> {
                return adapters.front();
            });
    auto state = create(configuration);
    ASSERT_FALSE(state.ok());
    EXPECT_TRUE(std::holds_alternative<NoSurfaceFormatsAvailable>(state.error()));
}

}  // namespace
}  // namespace kavrel::painter::testing
