// Times a frame of about 5,000 vertices in 25 meshes over 3 textures painted into a GLFW window's
// surface (acquire, upload, draw, submit, present, wait) against the same vertices and indices
// drawn by Dear ImGui's own Vulkan back end into a window of its own, on the same adapter, in
// one run, and variants of the mesh pipeline (shaders/mesh_variant.*) with one part changed each.
// Prints the ratios of median rounds; not a pass/fail test. Needs a display
// (scripts/xvfb-session) and, for meaningful figures, a build without sanitizers:
//   cmake --preset host -B build/bench -DCMAKE_BUILD_TYPE=Release -DKAVREL_SANITIZE=OFF
//   cmake --build build/bench --target painter_window_bench &&
//   scripts/xvfb-session build/bench/painter/bench/painter_window_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "bench_frame.hpp"
#include "imgui_vulkan_peer.hpp"
#include "mesh_pipeline_state.hpp"
#include "mesh_variants.hpp"
#include "painter/configuration.hpp"
#include "painter/renderer.hpp"

namespace {

using namespace kavrel;
using namespace kavrel::painter;
using Clock = std::chrono::steady_clock;

// Runs each case as a function that draws one complete frame and reports success. main builds one
// window per back end or peer, a renderer for each painter setting and each pipeline variant, and
// a list of cases over them. It times the cases round-robin, keeps the median round of each and
// prints ratios. painter_frame adds its CPU share to own_seconds here, which main resets before
// each case. Variants go through apply_variant, which needs a renderer whose textures are already
// uploaded.
struct PainterSide {
    gpu::Device device;
    gpu::Queue queue;
    gpu::Surface surface;
    double own_seconds = 0;  // update_buffers and render: the painter's work before the driver's
};

// Draws one frame from acquire to an idle device. False means that no frame was available or that
// presenting failed; seconds_per_frame then stops the case. An empty primitive list is valid input
// and gives the clear-only frame.
bool painter_frame(PainterSide& side, Renderer& renderer,
                   const std::vector<ClippedPrimitive>& primitives) {
    gpu::SurfaceTexture acquired = side.surface.acquire();
    if (!acquired.frame) {
        std::fprintf(stderr, "acquire: %s\n", std::string(gpu::to_string(acquired.status)).c_str());
        return false;
    }
    const gpu::Texture texture = acquired.frame.texture();
    // With 1.0 pixels per point, clip rectangles and vertex positions in points are also pixel
    // positions.
    const ScreenGeometry screen{{texture.width(), texture.height()}, 1.0f};
    gpu::CommandEncoder encoder = side.device.create_command_encoder({"bench frame"}).value();
    gpu::RenderPassColorAttachment color;
    color.view = texture.create_view().value();
    color.clear_value = {0.1, 0.1, 0.1, 1};

    // The clock starts after acquire and encoder creation and stops before finish, submit and
    // present, so waiting for the window system or the GPU does not count as the painter's own
    // time.
    const auto start = Clock::now();
    std::vector<gpu::CommandBuffer> buffers =
        renderer.update_buffers(side.device, side.queue, encoder, primitives, screen);
    {
        gpu::RenderPass pass = encoder.begin_render_pass({"bench pass", {color}, std::nullopt});
        renderer.render(pass, primitives, screen);
        // The pass has to end before the encoder can be finished below.
        pass.end();
    }
    side.own_seconds += std::chrono::duration<double>(Clock::now() - start).count();

    // The frame's own commands go last: the buffers that update_buffers returned prepare resources
    // for it and must run first.
    buffers.push_back(encoder.finish().value());
    side.queue.submit(std::move(buffers));
    const gpu::Status presented = acquired.frame.present();
    // Waiting here puts the GPU's work inside the frame that caused it and keeps frames from
    // overlapping, so the time per frame is a full round trip, not a rate of submission.
    side.device.wait_idle();
    return presented.ok();
}

// Averages wall-clock time over a run of frames, which must be at least 1. The first failing frame
// ends the run with -1, a value no real run can give because the steady clock never goes
// backwards.
template <typename Frame>
double seconds_per_frame(int frames, Frame&& frame) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!frame()) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

// Non-overlapping windows, so that no frame is presented into a covered window.
GLFWwindow* create_window(const char* title, int x, int y) {
    // GLFW would otherwise create an OpenGL context, and a window with one cannot take a Vulkan
    // surface.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // A fixed size keeps every frame at the same pixel count, and the painter's surface keeps the
    // width and height of its first configuration.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(int(bench::frame_width), int(bench::frame_height), title,
                                          nullptr, nullptr);
    // A null window is passed on to main, which checks all of them together.
    if (window) glfwSetWindowPos(window, x, y);
    return window;
}

// The same vertices and indices as one mesh of the first texture: one draw instead of 25.
std::vector<ClippedPrimitive> merged(const std::vector<ClippedPrimitive>& primitives) {
    // Needs at least one primitive, since the clip rectangle comes from the first one, and every
    // primitive must hold a Mesh: std::get throws for a paint callback.
    Mesh one;
    for (const ClippedPrimitive& primitive : primitives) {
        const Mesh& mesh = std::get<Mesh>(primitive.primitive);
        if (one.vertices.empty()) one.texture_id = mesh.texture_id;
        // Indices count from the start of their own mesh, so each is shifted by the vertices
        // already merged. If the first mesh has 200 vertices, index 3 of the second becomes 203.
        const auto base = static_cast<std::uint32_t>(one.vertices.size());
        one.vertices.insert(one.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
        for (std::uint32_t index : mesh.indices) one.indices.push_back(base + index);
    }
    return {{primitives.front().clip_rect, std::move(one)}};
}

// A renderer whose pipeline (and, when asked, sampler) is the bench's own, so that one part of
// the mesh pipeline can be changed at a time.
struct Variant {
    const char* name;
    std::span<const unsigned char> vertex, fragment;
    bool unorm_color = false;    // colour attribute unorm8x4 (needs variant_vs_unorm)
    bool imgui_blend = false;    // the ImGui back end's blend state instead of premultiplied
    bool imgui_sampler = false;  // the ImGui back end's sampler: repeat, linear mipmap mode
};

gpu::ShaderModule variant_shader(const gpu::Device& device, std::span<const unsigned char> bytes) {
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return device.create_shader_module({"bench variant shader", words, {}}).value();
}

// Replaces the renderer's pipeline as create_renderer builds it, with the variant's changes.
void apply_variant(const gpu::Device& device, Renderer& renderer, const Variant& variant) {
    const gpu::BindGroupLayoutEntry uniform =
        uniform_entry(0, gpu::ShaderStages::vertex | gpu::ShaderStages::fragment);
    const gpu::BindGroupLayout uniform_layout =
        device.create_bind_group_layout({"bench uniform layout", {uniform}}).value();
    gpu::RenderPipelineDescriptor pipeline;
    pipeline.label = "bench variant pipeline";
    // Group 0 is the uniform buffer, group 1 the texture. The texture layout is the renderer's own
    // object, so the bind groups it has already made for its textures still fit the new pipeline.
    pipeline.layout =
        device
            .create_pipeline_layout(
                {"bench pipeline layout", {uniform_layout, renderer.texture_bind_group_layout}})
            .value();
    gpu::VertexBufferLayout vertex_layout = mesh_vertex_layout();
    // Relies on colour being the third attribute of the mesh layout. The format decides what type
    // the vertex stage receives, so it has to change together with the shader.
    if (variant.unorm_color) vertex_layout.attributes[2].format = gpu::VertexFormat::unorm8x4;
    pipeline.vertex = {variant_shader(device, variant.vertex), "vs_main", {vertex_layout}};
    pipeline.primitive = mesh_primitive_state();
    pipeline.multisample = multisample_state(1);
    const gpu::BlendState premultiplied = premultiplied_blend();
    // Colours are premultiplied, so this blend multiplies by alpha twice and gives a different
    // picture; only its cost matters here. Source 0.4 with alpha 0.5 over 0.2 gives 0.4 * 0.5 +
    // 0.2 * 0.5 = 0.3, where the premultiplied blend gives 0.4 + 0.1 = 0.5.
    const gpu::BlendState imgui{
        {gpu::BlendFactor::src_alpha, gpu::BlendFactor::one_minus_src_alpha,
         gpu::BlendOperation::add},
        {gpu::BlendFactor::one, gpu::BlendFactor::one_minus_src_alpha, gpu::BlendOperation::add}};
    // The target format must equal that of the surface being drawn to. Variant cases leave
    // Case::format at its default, which is the same bgra8unorm.
    pipeline.fragment =
        gpu::FragmentState{variant_shader(device, variant.fragment),
                           "fs_main_gamma_framebuffer",
                           {{gpu::TextureFormat::bgra8unorm,
                             variant.imgui_blend ? imgui : premultiplied, gpu::ColorWrites::all}}};
    renderer.pipeline = device.create_render_pipeline(pipeline).value();
    if (!variant.imgui_sampler) return;
    gpu::SamplerDescriptor sampler;
    sampler.label = "bench ImGui-like sampler";
    sampler.address_mode_u = sampler.address_mode_v = sampler.address_mode_w =
        gpu::AddressMode::repeat;
    sampler.mag_filter = sampler.min_filter = gpu::FilterMode::linear;
    sampler.mipmap_filter = gpu::MipmapFilterMode::linear;
    sampler.lod_max_clamp = 1000.0f;
    const gpu::Sampler made = device.create_sampler(sampler).value();
    // A bind group cannot be changed once made, so a new sampler means a new group for every
    // texture. Only textures already in the map are covered: one added later would get the
    // renderer's usual sampler.
    for (auto& [id, entry] : renderer.textures) {
        gpu::BindGroupEntry view, sampled, flags;
        view.binding = 0;
        view.texture_view = entry.texture->create_view().value();
        sampled.binding = 1;
        sampled.sampler = made;
        flags.binding = 2;
        // The flags tell the shader which filter and wrap mode to assume, so they are chosen to
        // agree with the sampler bound beside them.
        flags.buffer = renderer.texture_flag_buffers[texture_flags(TextureFilter::linear,
                                                                   TextureWrapMode::repeat)];
        entry.bind_group = device
                               .create_bind_group({"bench variant texture bind group",
                                                   renderer.texture_bind_group_layout,
                                                   {view, sampled, flags}})
                               .value();
    }
}

// One timed case: a frame function and, when it needs one, the surface format it runs in.
struct Case {
    const char* name;
    std::function<bool()> frame;
    gpu::TextureFormat format = gpu::TextureFormat::bgra8unorm;
    // Filled in measured rounds only, then sorted in place, so after the loop the order no longer
    // tells which round a time came from.
    std::vector<double> per_round = {};  // seconds a frame in each round
    double seconds = 0;                  // per frame, the median of the rounds
};

// Returns the exit status, so that main can report a problem and leave in one statement.
int fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", what, why.c_str());
    return 1;
}

}  // namespace

int main() {
    if (!glfwInit() || !glfwVulkanSupported()) return fail("glfw", "no display or no Vulkan");
    GLFWwindow* painter_window = create_window("painter", 0, 0);
    GLFWwindow* peer_window = create_window("ImGui Vulkan back end", 640, 0);
    GLFWwindow* robust_window = create_window("ImGui Vulkan back end, robust", 0, 500);
    GLFWwindow* robust_one_window = create_window("ImGui Vulkan back end, one mesh", 640, 500);
    if (!painter_window || !peer_window || !robust_window || !robust_one_window)
        return fail("glfw", "no window");

    gpu::InstanceDescriptor instance_descriptor;
    // Restricted to Vulkan so that both sides go through the same graphics API.
    instance_descriptor.backends = gpu::Backends::vulkan;
    auto instance = gpu::Instance::create(instance_descriptor);
    if (!instance) return fail("instance", instance.error().message);
    auto surface = instance->create_surface(painter_window);
    if (!surface) return fail("surface", surface.error().message);
    auto adapter = instance->request_adapter(
        {gpu::PowerPreference::high_performance, false, &surface.value()});
    if (!adapter) return fail("adapter", adapter.error().message);
    // Uses the painter's default device request, so the limits are those the product runs with.
    auto device = adapter->request_device(default_device_descriptor(adapter.value()));
    if (!device) return fail("device", device.error().message);
    PainterSide side{device->device, device->queue, surface.value()};
    auto config =
        side.surface.default_config(adapter.value(), bench::frame_width, bench::frame_height);
    if (!config) return fail("surface", "no configuration");
    config->present_mode = gpu::PresentMode::fifo;
    const auto configure = [&](gpu::TextureFormat format) {
        config->format = format;
        const auto configured = side.surface.configure(side.device, *config);
        if (!configured) fail("configure", configured.error().message);
        return configured.ok();
    };

    std::vector<ColorImage> images = bench::frame_textures();
    std::vector<TextureId> ids;
    // The id is the image's index, and every renderer below uploads the same images under the same
    // ids. One primitive list therefore works with all of them.
    for (std::size_t i = 0; i < images.size(); ++i) ids.push_back({TextureId::Kind::managed, i});
    const std::vector<ClippedPrimitive> primitives = bench::frame_primitives(ids);
    const std::vector<ClippedPrimitive> one_mesh = merged(primitives);
    const std::vector<ClippedPrimitive> nothing;

    RendererOptions dithering_off, dithering_on, predictable;
    dithering_on.dithering = true;
    predictable.predictable_texture_filtering = true;
    const gpu::TextureFormat unorm = gpu::TextureFormat::bgra8unorm;
    const gpu::TextureFormat srgb = gpu::TextureFormat::bgra8unorm_srgb;
    Renderer plain = create_renderer(side.device, unorm, dithering_off);
    Renderer dithered = create_renderer(side.device, unorm, dithering_on);
    Renderer predictable_filtering = create_renderer(side.device, unorm, predictable);
    // A pipeline is tied to its target format, so this renderer can only draw while the surface is
    // sRGB; its case below names that format.
    Renderer linear_framebuffer = create_renderer(side.device, srgb, dithering_off);
    for (Renderer* renderer : {&plain, &dithered, &predictable_filtering, &linear_framebuffer}) {
        for (std::size_t i = 0; i < images.size(); ++i)
            renderer->update_texture(side.device, side.queue, ids[i], {images[i], {}, {}});
    }

    // The trailing flags are, in order, unorm_color, imgui_blend and imgui_sampler. Rows that set
    // the first one also use variant_vs_unorm.
    const Variant variants[] = {
        {"variant: copy of the product's stages", variant_vs_word, variant_fs_copy},
        {"variant: the earlier predictable-filtering path", variant_vs_word, variant_fs_earlier},
        {"variant: texture() hoisted out of the branch", variant_vs_word, variant_fs_hoisted},
        {"variant: no predictable-filtering path", variant_vs_word, variant_fs_no_predictable},
        {"variant: predictable path, clamp-only wrap", variant_vs_word, variant_fs_clamp_only},
        {"variant: no dithering test", variant_vs_word, variant_fs_no_dithering},
        {"variant: texel times colour only", variant_vs_word, variant_fs_sample_only},
        {"variant: copy, unorm8x4 colour", variant_vs_unorm, variant_fs_copy, true},
        {"variant: copy, ImGui's blend", variant_vs_word, variant_fs_copy, false, true},
        {"variant: copy, ImGui's sampler", variant_vs_word, variant_fs_copy, false, false, true},
        {"variant: texel x colour, unorm, ImGui blend+sampler", variant_vs_unorm,
         variant_fs_sample_only, true, true, true},
    };
    // The cases keep references to these renderers, so each is allocated on its own and stays at
    // one address while the vector grows.
    std::vector<std::unique_ptr<Renderer>> variant_renderers;
    for (const Variant& variant : variants) {
        variant_renderers.push_back(
            std::make_unique<Renderer>(create_renderer(side.device, unorm, dithering_off)));
        Renderer& renderer = *variant_renderers.back();
        for (std::size_t i = 0; i < images.size(); ++i)
            renderer.update_texture(side.device, side.queue, ids[i], {images[i], {}, {}});
        // Comes after the uploads because the sampler change rebuilds the bind groups of textures
        // that exist by now.
        apply_variant(side.device, renderer, variant);
    }

    const std::string adapter_name = adapter->info().name;
    // A peer receives its meshes at creation and its frame call takes none, so the single-mesh
    // case needs a peer and a window of its own. The last argument turns robust buffer access on.
    auto peer =
        bench::ImGuiVulkanPeer::create(peer_window, adapter_name, images, primitives, false);
    auto robust_peer =
        bench::ImGuiVulkanPeer::create(robust_window, adapter_name, images, primitives, true);
    auto robust_one_peer =
        bench::ImGuiVulkanPeer::create(robust_one_window, adapter_name, images, one_mesh, true);
    if (!peer || !robust_peer || !robust_one_peer) return fail("ImGui peer", "set-up failed");

    // The returned function holds references to the renderer and the list, not copies. Both must
    // be named objects that live until the last round.
    const auto painter = [&](Renderer& renderer, const std::vector<ClippedPrimitive>& drawn) {
        return [&] { return painter_frame(side, renderer, drawn); };
    };
    // These are indices into the case list below and must follow its order. Variants are appended
    // after them, so case_count is also the index of the first variant.
    enum : std::size_t {
        painter_plain,
        painter_dithered,
        painter_predictable,
        painter_linear,
        painter_one,
        painter_clear,
        imgui,
        imgui_robust,
        imgui_robust_one,
        imgui_clear,
        case_count
    };
    std::vector<Case> cases = {
        {"painter, dithering off", painter(plain, primitives)},
        {"painter, dithering on", painter(dithered, primitives)},
        {"painter, predictable filtering", painter(predictable_filtering, primitives)},
        {"painter, sRGB surface (fs_main_linear_framebuffer)",
         painter(linear_framebuffer, primitives), srgb},
        {"painter, the meshes as one mesh", painter(plain, one_mesh)},
        {"painter, clear only", painter(plain, nothing)},
        {"ImGui back end", [&] { return peer->frame(); }},
        {"ImGui back end, robust buffer access", [&] { return robust_peer->frame(); }},
        {"ImGui back end, robust buffer access, one mesh",
         [&] { return robust_one_peer->frame(); }},
        {"ImGui back end, clear only", [&] { return peer->frame(false); }},
    };
    // Checks the enumeration only, so a case added to or moved in the list needs the same change
    // in both places.
    static_assert(case_count == 10);
    for (std::size_t i = 0; i < std::size(variants); ++i)
        cases.push_back({variants[i].name, painter(*variant_renderers[i], primitives)});

    // Round -1 is the warm-up: 10 frames a case, not recorded. Seven measured rounds follow, and
    // an odd number gives a true middle value.
    constexpr int warm_up = 10, frames = 100, rounds = 7;
    double plain_own = 0;
    for (int round = -1; round < rounds; ++round) {  // interleaved so drift hits all alike
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Case& c = cases[i];
            if (config->format != c.format && !configure(c.format)) return 1;
            side.own_seconds = 0;
            const double seconds = seconds_per_frame(round < 0 ? warm_up : frames, c.frame);
            if (seconds < 0) return fail("bench", std::string(c.name) + ": a frame failed");
            if (round < 0) continue;
            c.per_round.push_back(seconds);
            // Adds this round's average per frame; the sum is divided by the number of rounds when
            // printed. Seven rounds of 0.2 ms add up to 1.4 ms and print as 0.2 ms.
            if (i == painter_plain) plain_own += side.own_seconds / frames;
        }
        // Handled between rounds, outside any timed run, so that the window system still sees the
        // windows respond.
        glfwPollEvents();
    }
    // The median round of each case: a shared machine's bursts land in single rounds.
    for (Case& c : cases) {
        std::sort(c.per_round.begin(), c.per_round.end());
        // With seven sorted times this is index 3, the fourth smallest.
        c.seconds = c.per_round[c.per_round.size() / 2];
    }

    const auto ms = [&](std::size_t i) { return cases[i].seconds * 1e3; };
    const auto ratio = [&](std::size_t a, std::size_t b) {
        return cases[a].seconds / cases[b].seconds;
    };
    // The meshes' share of a frame: the frame less the clear-only frame of the same path.
    const auto meshes = [&](std::size_t i, std::size_t clear) {
        return (cases[i].seconds - cases[clear].seconds) * 1e3;
    };
    // Cases 0 to 5 and the variants from 10 on use the painter's clear frame, 6 to 9 the ImGui
    // one. The robust peers thus share the clear time of the peer without robust access, and the
    // sRGB case uses one taken on the bgra8unorm surface.
    const auto clear_of = [&](std::size_t i) {
        return i < imgui || i >= case_count ? painter_clear : imgui_clear;
    };
    std::printf("window frame: 5000 vertices in 25 meshes, 3 textures, %ux%u, fifo, adapter %s\n",
                bench::frame_width, bench::frame_height, adapter_name.c_str());
    std::printf(
        "both sides: bgra8unorm surface unless named, premultiplied-alpha blend, linear "
        "filtering\n");
    // The clear-only cases subtract themselves here and show 0.000 ms for their meshes.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::printf("  %-52s %7.3f ms a frame, meshes %6.3f ms\n", cases[i].name, ms(i),
                    meshes(i, clear_of(i)));
    }
    // The GPU layer's devices always bounds-check buffer reads: the like-for-like peer does too.
    std::printf("painter / ImGui back end, same device features (robust buffer access):\n");
    // Compares whole frames, presenting included. The target is printed for the reader and does
    // not affect the exit status.
    std::printf("  dithering off: %.2f (target <= 1.00)\n", ratio(painter_plain, imgui_robust));
    std::printf("  dithering on:  %.2f\n", ratio(painter_dithered, imgui_robust));
    std::printf("painter / ImGui back end without robust buffer access, dithering off: %.2f\n",
                ratio(painter_plain, imgui));
    std::printf("clear-only frame, painter path / ImGui path: %.2f\n",
                ratio(painter_clear, imgui_clear));
    // Removing the shared cost makes differences in drawing stand out. Frames of 2.0 and 2.2 ms
    // with clears of 1.0 ms give 0.91 as whole frames but 1.0 / 1.2 = 0.83 for the meshes.
    std::printf(
        "meshes alone, painter / ImGui: %.2f; painter / ImGui with robust buffer access: "
        "%.2f\n",
        meshes(painter_plain, painter_clear) / meshes(imgui, imgui_clear),
        meshes(painter_plain, painter_clear) / meshes(imgui_robust, imgui_clear));
    // Each line: the mesh time of one case over that of another, each less its path's clear.
    struct Attribution {
        const char* what;
        std::size_t measured, against;
    };
    // The first index is the numerator, so a value above 1 means that the named feature, or the
    // painter in the last row, costs more.
    const Attribution attributions[] = {
        {"robust buffer access, ImGui side (robust / not)", imgui_robust, imgui},
        {"sRGB decode, linear / gamma framebuffer entry", painter_linear, painter_plain},
        {"predictable filtering (on / off)", painter_predictable, painter_plain},
        {"dithering (on / off)", painter_dithered, painter_plain},
        {"25 draws and binds / one draw, painter", painter_plain, painter_one},
        {"25 draws and binds / one draw, ImGui (robust)", imgui_robust, imgui_robust_one},
        {"one mesh, painter / ImGui (robust)", painter_one, imgui_robust_one},
    };
    std::printf("attribution (ratios of mesh times in this run):\n");
    for (const Attribution& a : attributions) {
        std::printf(
            "  %-50s %.2f\n", a.what,
            meshes(a.measured, clear_of(a.measured)) / meshes(a.against, clear_of(a.against)));
    }
    std::printf("mesh pipeline variants, meshes / the ImGui back end's (robust), 25 meshes:\n");
    // The reference row for the variants: all of them are divided by the same robust ImGui time,
    // so two rows can be compared directly.
    std::printf("  %-52s %.2f\n", "product",
                meshes(painter_plain, painter_clear) / meshes(imgui_robust, imgui_clear));
    for (std::size_t i = case_count; i < cases.size(); ++i) {
        std::printf("  %-52s %.2f\n", cases[i].name,
                    meshes(i, painter_clear) / meshes(imgui_robust, imgui_clear));
    }
    // The time is a mean over the rounds while the frame it is compared with is a median, so the
    // percentage is approximate.
    std::printf(
        "painter CPU time per frame before the driver (update_buffers + render): %.3f ms "
        "(%.0f%% of the frame)\n",
        plain_own / rounds * 1e3, 100.0 * plain_own / rounds / cases[painter_plain].seconds);

    // Each peer draws into one of the windows, so the peers go before the windows, and GLFW itself
    // last.
    peer.reset();
    robust_peer.reset();
    robust_one_peer.reset();
    for (GLFWwindow* window : {robust_one_window, robust_window, peer_window, painter_window})
        glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
