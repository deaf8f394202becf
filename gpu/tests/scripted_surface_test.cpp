// Scripted surfaces: capabilities and configuration as on a window surface, acquire results
// from the script, presented frames readable afterwards.

#include "gpu/testing.hpp"
#include "gpu_fixture.hpp"

namespace kavrel::gpu {
namespace {

// Checks a surface that needs no window: the tests call it as drawing code would, and steer and
// inspect it through the script made along with it. The script queues acquire statuses and sets
// the largest extent, then gives back the applied configuration and the last presented texture. A
// test has to configure the surface before it can expect a frame, and present that frame before
// the script can show it.
class ScriptedSurfaceTest : public testing::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check
        // keeps the next line from using an instance that was not set up.
        if (HasFatalFailure()) return;
        auto made = instance.create_scripted_surface({{TextureFormat::rgba8unorm}, 64, 48});
        ASSERT_TRUE(made.ok());
        surface = made->surface;
        script = made->script;
    }

    // Marks the test as failed without stopping it when there is no default, since ASSERT macros
    // cannot be used in a function that returns a value. The caller then goes on with an empty
    // configuration.
    SurfaceConfiguration config(std::uint32_t width, std::uint32_t height) {
        auto made = surface.default_config(adapter, width, height);
        EXPECT_TRUE(made);
        return made.value_or(SurfaceConfiguration{});
    }

    Surface surface;
    SurfaceScript script;
};

TEST_F(ScriptedSurfaceTest, OffersWhatAWindowSurfaceOffers) {
    EXPECT_TRUE(adapter.is_surface_supported(surface));
    const auto capabilities = surface.capabilities(adapter);
    EXPECT_EQ(capabilities.formats, std::vector{TextureFormat::rgba8unorm});
    EXPECT_EQ(capabilities.alpha_modes, std::vector{CompositeAlphaMode::opaque});
    EXPECT_EQ(capabilities.usages,
              TextureUsage::render_attachment | TextureUsage::copy_src | TextureUsage::copy_dst);
    const auto configuration = config(32, 16);
    EXPECT_EQ(configuration.format, TextureFormat::rgba8unorm);
    EXPECT_EQ(configuration.present_mode, PresentMode::auto_vsync);

    // An adapter of another instance cannot present to it.
    auto other = Instance::create({Backends::vulkan, InstanceFlags::release, {}, {}, {}});
    ASSERT_TRUE(other.ok());
    const auto adapters = other->enumerate_adapters();
    ASSERT_FALSE(adapters.empty());
    EXPECT_FALSE(adapters.front().is_surface_supported(surface));
    EXPECT_TRUE(surface.capabilities(adapters.front()).formats.empty());
}

// The first extent is 64x48, so a request for 100x20 becomes 64x20: each side is cut on its own,
// without keeping the proportions.
TEST_F(ScriptedSurfaceTest, ConfigureClampsToTheAllowedExtentAndReportsIt) {
    EXPECT_FALSE(script.configuration());
    auto applied = surface.configure(device, config(100, 20));
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(applied->width, 64u);
    EXPECT_EQ(applied->height, 20u);
    ASSERT_TRUE(script.configuration());
    EXPECT_EQ(script.configuration()->width, 64u);

    script.set_max_extent(30, 10);
    // The same request now gives 30x10 frames, as the new extent cuts both sides.
    applied = surface.configure(device, config(100, 20));
    ASSERT_TRUE(applied.ok());
    SurfaceTexture acquired = surface.acquire();
    ASSERT_TRUE(acquired.frame);
    EXPECT_EQ(acquired.frame.texture().width(), 30u);
    EXPECT_EQ(acquired.frame.texture().height(), 10u);
    EXPECT_EQ(acquired.frame.texture().format(), TextureFormat::rgba8unorm);

    // Invalid configurations are refused as on a window surface.
    auto wrong = config(8, 8);
    wrong.format = TextureFormat::bgra8unorm;
    EXPECT_FALSE(surface.configure(device, wrong).ok());
    // No frame size fits a zero extent. The helper still expects default_config to give a value
    // here; the refusal comes from configure.
    script.set_max_extent(0, 0);
    EXPECT_FALSE(surface.configure(device, config(8, 8)).ok());
}

TEST_F(ScriptedSurfaceTest, AcquireBeforeConfigureIsAValidationStatus) {
    // Earlier records are dropped, so that the count of one below belongs to this acquire.
    clear_records();
    SurfaceTexture acquired = surface.acquire();
    EXPECT_EQ(acquired.status, SurfaceStatus::validation);
    EXPECT_FALSE(acquired.frame);
    EXPECT_EQ(layer_errors().size(), 1u);
}

TEST_F(ScriptedSurfaceTest, AcquireReturnsTheScriptedStatusesThenSuccess) {
    ASSERT_TRUE(surface.configure(device, config(8, 8)).ok());
    const struct {
        SurfaceStatus status;
        bool frame;
    } cases[] = {
        {SurfaceStatus::success, true},   {SurfaceStatus::suboptimal, true},
        {SurfaceStatus::timeout, false},  {SurfaceStatus::occluded, false},
        {SurfaceStatus::outdated, false}, {SurfaceStatus::lost, false},
    };
    // All statuses are queued before the first acquire, which shows that they come back in the
    // order pushed, one per acquire.
    for (const auto& c : cases) script.push(c.status);
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.status));
        SurfaceTexture acquired = surface.acquire();
        EXPECT_EQ(acquired.status, c.status);
        EXPECT_EQ(static_cast<bool>(acquired.frame), c.frame);
        if (acquired.frame) {
            EXPECT_EQ(acquired.frame.texture().width(), 8u);
        }
    }
    // The queue is used up by now, and an empty queue means success.
    EXPECT_EQ(surface.acquire().status, SurfaceStatus::success);
}

TEST_F(ScriptedSurfaceTest, PresentedFramesAreCountedAndReadable) {
    ASSERT_TRUE(surface.configure(device, config(4, 2)).ok());
    EXPECT_FALSE(script.last_presented());
    SurfaceTexture acquired = surface.acquire();
    ASSERT_TRUE(acquired.frame);
    auto encoder = device.create_command_encoder({"clear"});
    RenderPassColorAttachment color;
    color.view = acquired.frame.texture().create_view().value();
    // Opaque green: in rgba8unorm each pixel is read back as the bytes 0, 255, 0, 255.
    color.clear_value = {0, 1, 0, 1};
    encoder->begin_render_pass({"clear", {color}, std::nullopt}).end();
    queue.submit({encoder->finish().value()});
    EXPECT_TRUE(acquired.frame.present().ok());
    // A frame dropped unpresented is not counted.
    surface.acquire();

    EXPECT_EQ(script.presented_count(), 1u);
    const Texture presented = script.last_presented();
    ASSERT_TRUE(presented);
    // Reading the pixels back copies from the texture, which needs this usage.
    EXPECT_TRUE(contains(presented.usage(), TextureUsage::copy_src));
    const auto pixels = read_texture(presented);
    // 4x2 pixels of four bytes make 32 bytes. A wrong size ends the test, as the loop indexes by
    // pixel.
    ASSERT_EQ(pixels.size(), 4u * 2 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 1], 255) << "pixel " << i / 4;
        EXPECT_EQ(pixels[i], 0) << "pixel " << i / 4;
    }
}

}  // namespace
}  // namespace kavrel::gpu
