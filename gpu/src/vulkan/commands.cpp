// Command encoders, render passes and texture-to-buffer copies.

#include <algorithm>

#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::CommandBufferState;
using detail::CommandEncoderState;
using detail::invalid;
using detail::PassAttachments;
using detail::RenderPassState;

namespace detail {

// Records draws and copies into Vulkan command buffers, checking them against WebGPU's rules
// first. An encoder owns one command buffer with its pool; begin_render_pass opens a pass on it,
// the pass records into the same buffer, and finish() hands the buffer over. Recording calls
// return no error: a fault marks the encoder failed and surfaces in finish(). One pass may be open
// at a time, and it must end before a copy, another pass or finish(). Objects that recorded
// commands use are held in the command buffer's keep list.
CommandBufferState::~CommandBufferState() {
    if (!core) return;
    for (VkFramebuffer framebuffer : framebuffers) {
        core->vk.vkDestroyFramebuffer(core->device, framebuffer, nullptr);
    }
    // Destroying the pool frees the command buffer allocated from it. Vulkan demands that the GPU
    // has finished with the buffer and its framebuffers by then, so a reference must be held for
    // as long as the work runs.
    if (pool) core->vk.vkDestroyCommandPool(core->device, pool, nullptr);
}

// The flag is sticky: later valid commands don't clear it, and finish() then returns an error
// instead of a command buffer.
void CommandEncoderState::fail(std::string message) {
    log::error(log_target, "encoder '{}': {}", label, message);
    failed = true;
}

// Logs without failing the encoder. A pass refused by begin_render_pass is marked ended as well,
// so its later commands stop here and record nothing.
bool RenderPassState::usable(std::string_view command) {
    if (ended) {
        log::error(log_target, "{}: the render pass has ended", command);
        return false;
    }
    return true;
}

// Checks that the pipeline has what it needs, then binds the groups that changed since the last
// draw. Binding waits until now because vkCmdBindDescriptorSets needs the pipeline's layout, while
// callers may set groups before the pipeline.
bool RenderPassState::ready_to_draw(std::string_view command) {
    if (!pipeline) {
        fail(fmt::format("{}: no pipeline is set", command));
        return false;
    }
    const auto& groups_needed = pipeline->layout->groups;
    for (std::size_t i = 0; i < groups_needed.size(); ++i) {
        if (i >= groups.size() || !groups[i]) {
            fail(fmt::format("{}: bind group {} is not set", command, i));
            return false;
        }
        // The same layout object passes at once. Different objects are compared by content, and
        // equal entry counts come first because the loop below indexes both lists with one
        // counter.
        if (groups[i]->layout != groups_needed[i] &&
            groups[i]->layout->entries.size() != groups_needed[i]->entries.size()) {
            fail(fmt::format("{}: bind group {} does not match the pipeline's layout", command, i));
            return false;
        }
        if (groups[i]->layout != groups_needed[i]) {
            // Entries are compared by position, so two layouts listing the same bindings in a
            // different order don't match. The group's visibility may be wider than the
            // pipeline's, but not narrower.
            for (std::size_t e = 0; e < groups_needed[i]->entries.size(); ++e) {
                const auto& a = groups[i]->layout->entries[e];
                const auto& b = groups_needed[i]->entries[e];
                if (a.binding != b.binding || descriptor_type(a) != descriptor_type(b) ||
                    !contains(a.visibility, b.visibility)) {
                    fail(fmt::format("{}: bind group {} does not match the pipeline's layout",
                                     command, i));
                    return false;
                }
            }
        }
    }
    for (std::size_t slot = 0; slot < pipeline->vertex_buffers.size(); ++slot) {
        if (slot >= vertex_buffers.size() || !vertex_buffers[slot].buffer) {
            fail(fmt::format("{}: vertex buffer {} is not set", command, slot));
            return false;
        }
    }
    const VkCommandBuffer commands = encoder->commands->buffer;
    // The checks above prove that each index here has a group. Clearing the flag after binding
    // means a run of draws with unchanged groups records no further binds.
    for (std::size_t i = 0; i < groups_needed.size(); ++i) {
        if (!groups_dirty[i]) continue;
        encoder->core->vk.vkCmdBindDescriptorSets(
            commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout->layout,
            static_cast<std::uint32_t>(i), 1, &groups[i]->set,
            static_cast<std::uint32_t>(dynamic_offsets[i].size()), dynamic_offsets[i].data());
        groups_dirty[i] = false;
    }
    return true;
}

}  // namespace detail

// Gives the encoder a pool of its own. Vulkan pools must not be used from two threads at once, so
// separate pools let separate encoders record in parallel.
Result<CommandEncoder> Device::create_command_encoder(
    const CommandEncoderDescriptor& descriptor) const {
    if (state_->other) return state_->other->create_command_encoder(descriptor);
    auto& core = state_->core;
    if (core->is_destroyed()) return invalid("create_command_encoder: the device is destroyed");
    auto commands = std::make_shared<CommandBufferState>();
    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool_info.queueFamilyIndex = core->adapter->queue_family;
    VkResult result = core->check(
        core->vk.vkCreateCommandPool(core->device, &pool_info, nullptr, &commands->pool));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateCommandPool", result);
    // Set once the pool exists. Before this, ~CommandBufferState returns early, as there is
    // nothing to destroy; from here on, an error return frees the pool through it.
    commands->core = core;
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = commands->pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    result =
        core->check(core->vk.vkAllocateCommandBuffers(core->device, &allocate, &commands->buffer));
    if (result != VK_SUCCESS) return detail::driver_error("vkAllocateCommandBuffers", result);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = core->vk.vkBeginCommandBuffer(commands->buffer, &begin);
    if (result != VK_SUCCESS) return detail::driver_error("vkBeginCommandBuffer", result);
    core->set_label(VK_OBJECT_TYPE_COMMAND_BUFFER,
                    reinterpret_cast<std::uint64_t>(commands->buffer), descriptor.label);
    // finish() closes this label under the same three conditions. They must stay equal, or the
    // begin and end calls no longer pair up.
    if (core->debug_utils && !core->discard_labels && !descriptor.label.empty()) {
        VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
        label.pLabelName = descriptor.label.c_str();
        core->instance_vk().vkCmdBeginDebugUtilsLabelEXT(commands->buffer, &label);
    }
    auto state = std::make_shared<CommandEncoderState>();
    state->core = core;
    state->commands = std::move(commands);
    state->label = descriptor.label;
    CommandEncoder encoder;
    encoder.state_ = std::move(state);
    return encoder;
}

// Works once per encoder, whether it succeeds or not. A failed encoder still has its Vulkan buffer
// ended before the error is returned.
Result<CommandBuffer> CommandEncoder::finish() {
    if (state_->other) return state_->other->finish();
    auto& state = *state_;
    if (state.finished)
        return invalid(fmt::format("finish '{}': the encoder is finished", state.label));
    // Set before the checks that can fail, so a second call is refused even after an error.
    state.finished = true;
    if (state.pass_open) {
        // Ending the buffer now would end it inside the pass; the pass may still end itself.
        state.fail("finish: a render pass is still open");
        return Error{ErrorKind::validation,
                     fmt::format("encoder '{}': a render pass is still open", state.label)};
    }
    const VkCommandBuffer buffer = state.commands->buffer;
    if (state.core->debug_utils && !state.core->discard_labels && !state.label.empty()) {
        state.core->instance_vk().vkCmdEndDebugUtilsLabelEXT(buffer);
    }
    detail::full_barrier(*state.core, buffer);
    const VkResult result = state.core->vk.vkEndCommandBuffer(buffer);
    if (state.failed) {
        return Error{ErrorKind::validation,
                     fmt::format("encoder '{}' recorded invalid commands", state.label)};
    }
    if (result != VK_SUCCESS) return detail::driver_error("vkEndCommandBuffer", result);
    CommandBuffer commands;
    // The encoder gives up its commands here and holds null afterwards. The finished flag keeps
    // later calls on the encoder from reaching them.
    commands.state_ = std::move(state.commands);
    return commands;
}

// Validates the attachments into local lists, builds the render pass and framebuffer, and then
// begins the pass. It returns a RenderPass in either case; a refused one is already ended and
// ignores commands.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& descriptor) {
    RenderPass pass;
    auto pass_state = std::make_unique<RenderPassState>();
    // The pass shares ownership of the encoder's state, so it can still end itself after the
    // CommandEncoder object is gone.
    pass_state->encoder = state_;
    if (state_->other) {
        pass_state->other = state_->other->begin_render_pass(descriptor);
        pass.state_ = std::move(pass_state);
        return pass;
    }
    pass.state_ = std::move(pass_state);
    auto& p = *pass.state_;
    auto& encoder = *state_;
    const auto refuse = [&](std::string message) {
        encoder.fail(fmt::format("begin_render_pass '{}': {}", descriptor.label, message));
        // Marking the pass ended keeps its destructor from recording vkCmdEndRenderPass for a pass
        // that never began. It also protects pass_open: when another pass is open, dropping the
        // refused one must not clear that pass's flag.
        p.ended = true;
        return std::move(pass);
    };
    if (encoder.finished) return refuse("the encoder is finished");
    if (encoder.pass_open) return refuse("another render pass is open");
    if (descriptor.color_attachments.size() > encoder.core->limits.max_color_attachments) {
        return refuse("too many colour attachments");
    }

    PassAttachments attachments;
    std::vector<VkImageView> views;
    std::vector<VkImageView> resolve_views;
    std::vector<VkClearValue> clears;
    std::vector<std::shared_ptr<void>> keep;
    std::vector<std::shared_ptr<detail::FrameSync>> frames;
    bool sized = false;
    // The first attachment fixes the pass's size and later ones must equal it: after an 800x600
    // colour view, an 800x400 depth view is refused.
    const auto check_size = [&](const detail::TextureViewState& view) {
        if (!sized) {
            p.width = view.width;
            p.height = view.height;
            sized = true;
            return true;
        }
        return view.width == p.width && view.height == p.height;
    };
    // Returns the reason a view can't be attached, or an empty string if it can. Serves colour,
    // resolve and depth views alike.
    const auto attachable = [&](const TextureView& view) -> std::string {
        if (!view) return "a missing view";
        const auto& texture = *view.state_->texture;
        if (texture.core != encoder.core) return "a view of another device";
        if (texture.destroyed)
            return fmt::format("texture '{}' is destroyed", texture.descriptor.label);
        if (!any(texture.descriptor.usage & TextureUsage::render_attachment)) {
            return fmt::format("texture '{}' lacks the render_attachment usage",
                               texture.descriptor.label);
        }
        return {};
    };
    for (std::size_t i = 0; i < descriptor.color_attachments.size(); ++i) {
        const auto& slot = descriptor.color_attachments[i];
        if (!slot) return refuse("gaps between colour attachments are not supported");
        if (auto why = attachable(slot->view); !why.empty()) {
            return refuse(fmt::format("colour attachment {}: {}", i, why));
        }
        const auto& view = *slot->view.state_;
        const auto& texture = *view.texture;
        // Depth and stencil formats belong in the depth_stencil_attachment, which has the opposite
        // check.
        if (has_depth_aspect(view.format) || has_stencil_aspect(view.format)) {
            return refuse(fmt::format("colour attachment {} has a depth or stencil format", i));
        }
        if (!check_size(view)) return refuse("attachments differ in size");
        if (slot->load_op == LoadOp::undefined || slot->store_op == StoreOp::undefined) {
            return refuse(fmt::format("colour attachment {} needs load and store operations", i));
        }
        PassAttachments::Color color;
        color.format = texture.vk_format;
        color.samples = texture.descriptor.sample_count;
        color.load = slot->load_op;
        color.store = slot->store_op;
        if (texture.frame) {
            color.present = true;
            // The image holds a frame once submitted work drew it, or an earlier pass of this
            // encoder does; the frame counts as drawn only when this work is submitted.
            const auto& drawn_here = encoder.commands->frames;
            // True for the first pass that draws a frame, when the image has no contents to load.
            // A second pass of the same encoder finds the frame in commands->frames and so keeps
            // what the first pass drew, although nothing has been submitted yet.
            color.from_undefined =
                !texture.frame->drawn &&
                std::find(drawn_here.begin(), drawn_here.end(), texture.frame) == drawn_here.end();
            frames.push_back(texture.frame);
        }
        views.push_back(view.view);
        keep.push_back(slot->view.state_);
        if (slot->resolve_target) {
            if (auto why = attachable(*slot->resolve_target); !why.empty()) {
                return refuse(fmt::format("resolve target {}: {}", i, why));
            }
            const auto& resolve = *slot->resolve_target->state_;
            // A 4-sample attachment may resolve into a 1-sample view of equal format and size.
            // Resolving from a 1-sample attachment is refused, as there is nothing to average.
            if (texture.descriptor.sample_count == 1 ||
                resolve.texture->descriptor.sample_count != 1 || resolve.format != view.format ||
                resolve.width != view.width || resolve.height != view.height) {
                return refuse(
                    fmt::format("resolve target {} must be a single-sampled view of the "
                                "same format and size as a multisampled attachment",
                                i));
            }
            color.resolve = true;
            if (resolve.texture->frame) {
                color.present = true;
                frames.push_back(resolve.texture->frame);
            }
            resolve_views.push_back(resolve.view);
            keep.push_back(slot->resolve_target->state_);
        } else {
            // The null entry keeps resolve_views in step with the colour attachments; it is
            // filtered out when the framebuffer's list is built.
            resolve_views.push_back(VK_NULL_HANDLE);
        }
        VkClearValue clear{};
        clear.color.float32[0] = static_cast<float>(slot->clear_value.r);
        clear.color.float32[1] = static_cast<float>(slot->clear_value.g);
        clear.color.float32[2] = static_cast<float>(slot->clear_value.b);
        clear.color.float32[3] = static_cast<float>(slot->clear_value.a);
        clears.push_back(clear);
        attachments.colors.push_back(color);
        p.color_formats.push_back(view.format);
        p.samples = color.samples;
    }
    // At this point p.samples holds the last attachment's count, so comparing the whole list with
    // it proves the counts equal. With counts 4 and 1, p.samples is 1 and the first attachment is
    // refused.
    for (const auto& color : attachments.colors) {
        if (color.samples != p.samples) return refuse("colour attachments differ in sample count");
    }
    VkImageView depth_view = VK_NULL_HANDLE;
    VkClearValue depth_clear{};
    if (const auto& ds = descriptor.depth_stencil_attachment) {
        if (auto why = attachable(ds->view); !why.empty())
            return refuse(fmt::format("depth attachment: {}", why));
        const auto& view = *ds->view.state_;
        const TextureFormat format = view.format;
        if (!has_depth_aspect(format) && !has_stencil_aspect(format)) {
            return refuse("the depth attachment has no depth or stencil format");
        }
        if (!check_size(view)) return refuse("attachments differ in size");
        if (!attachments.colors.empty() && view.texture->descriptor.sample_count != p.samples) {
            return refuse("the depth attachment's sample count differs");
        }
        const bool depth_ops =
            ds->depth_load_op != LoadOp::undefined || ds->depth_store_op != StoreOp::undefined;
        const bool stencil_ops =
            ds->stencil_load_op != LoadOp::undefined || ds->stencil_store_op != StoreOp::undefined;
        // A writable aspect needs both operations. A read-only aspect may leave them undefined and
        // gets defaults further down.
        if (has_depth_aspect(format) && !ds->depth_read_only &&
            (ds->depth_load_op == LoadOp::undefined || ds->depth_store_op == StoreOp::undefined)) {
            return refuse("the depth aspect needs load and store operations");
        }
        if (!has_depth_aspect(format) && depth_ops)
            return refuse("depth operations on a format without depth");
        if (has_stencil_aspect(format) && !ds->stencil_read_only &&
            (ds->stencil_load_op == LoadOp::undefined ||
             ds->stencil_store_op == StoreOp::undefined)) {
            return refuse("the stencil aspect needs load and store operations");
        }
        if (!has_stencil_aspect(format) && stencil_ops) {
            return refuse("stencil operations on a format without stencil");
        }
        if (ds->depth_clear_value < 0.0f || ds->depth_clear_value > 1.0f) {
            return refuse("the depth clear value must lie in 0..1");
        }
        attachments.depth_format = view.texture->vk_format;
        attachments.depth_samples = view.texture->descriptor.sample_count;
        // After the checks above, an operation is still undefined only for a read-only aspect or
        // one the format lacks. Load and store preserve the contents, which is what a read-only
        // aspect needs.
        attachments.depth_load =
            ds->depth_load_op == LoadOp::undefined ? LoadOp::load : ds->depth_load_op;
        attachments.depth_store =
            ds->depth_store_op == StoreOp::undefined ? StoreOp::store : ds->depth_store_op;
        attachments.stencil_load =
            ds->stencil_load_op == LoadOp::undefined ? LoadOp::load : ds->stencil_load_op;
        attachments.stencil_store =
            ds->stencil_store_op == StoreOp::undefined ? StoreOp::store : ds->stencil_store_op;
        p.depth_format = format;
        // Without colours, the depth attachment alone decides the sample count that set_pipeline
        // compares.
        if (attachments.colors.empty()) p.samples = attachments.depth_samples;
        depth_view = view.view;
        depth_clear.depthStencil = {ds->depth_clear_value, ds->stencil_clear_value};
        keep.push_back(ds->view.state_);
    }
    // check_size sets this flag for the first accepted attachment, so a false value here means
    // there were neither colours nor depth.
    if (!sized) return refuse("a render pass needs an attachment");

    auto& core = *encoder.core;
    const VkRenderPass render_pass = detail::render_pass_for(core, attachments);
    if (!render_pass) return refuse("the driver refused the render pass");
    // A framebuffer matches its views to the render pass by index, so this order must be the one
    // render_pass_for uses: colours, then the resolve targets present, then depth.
    std::vector<VkImageView> all_views = views;
    for (VkImageView view : resolve_views) {
        if (view) all_views.push_back(view);
    }
    std::vector<VkClearValue> all_clears = clears;
    // Clear values are looked up by attachment index as well. Padding for the resolve targets puts
    // the depth clear at the right place: two colours, one resolve and depth give views 0 to 3,
    // and the depth clear lands at 3.
    all_clears.resize(all_views.size());
    if (depth_view) {
        all_views.push_back(depth_view);
        all_clears.push_back(depth_clear);
    }
    VkFramebufferCreateInfo framebuffer_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebuffer_info.renderPass = render_pass;
    framebuffer_info.attachmentCount = static_cast<std::uint32_t>(all_views.size());
    framebuffer_info.pAttachments = all_views.data();
    framebuffer_info.width = p.width;
    framebuffer_info.height = p.height;
    framebuffer_info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    const VkResult result = core.check(
        core.vk.vkCreateFramebuffer(core.device, &framebuffer_info, nullptr, &framebuffer));
    if (result != VK_SUCCESS) {
        detail::driver_error("vkCreateFramebuffer", result);
        return refuse("no framebuffer");
    }
    auto& commands = *encoder.commands;
    // The framebuffer is needed until the GPU has run the commands, so the command buffer owns it
    // and destroys it in its destructor.
    commands.framebuffers.push_back(framebuffer);
    // The keep and frame lists are moved over after the last possible refusal. A refused pass
    // therefore leaves no frame behind that a later pass would take as drawn.
    for (auto& item : keep) commands.keep.push_back(std::move(item));
    for (auto& frame : frames) commands.frames.push_back(std::move(frame));

    const VkCommandBuffer buffer = commands.buffer;
    if (core.debug_utils && !core.discard_labels && !descriptor.label.empty()) {
        VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
        label.pLabelName = descriptor.label.c_str();
        core.instance_vk().vkCmdBeginDebugUtilsLabelEXT(buffer, &label);
    }
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = render_pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {p.width, p.height}};
    begin.clearValueCount = static_cast<std::uint32_t>(all_clears.size());
    begin.pClearValues = all_clears.data();
    core.vk.vkCmdBeginRenderPass(buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // From here the encoder refuses copies, other passes and finish() until RenderPass::end()
    // clears the flag.
    encoder.pass_open = true;
    p.attachments_ = attachments;
    // Remembers whether a label was begun, so that end() closes exactly what was opened.
    p.labelled = core.debug_utils && !core.discard_labels && !descriptor.label.empty();
    // WebGPU's defaults: the whole target as viewport and scissor.
    p.set_viewport_now(0, 0, static_cast<float>(p.width), static_cast<float>(p.height), 0, 1);
    // Vulkan's dynamic state carries over from one pass to the next within a command buffer.
    // Setting viewport, scissor, blend constants and stencil reference afresh keeps an earlier
    // pass's values out of this one.
    const VkRect2D scissor{{0, 0}, {p.width, p.height}};
    core.vk.vkCmdSetScissor(buffer, 0, 1, &scissor);
    const float blend[4] = {0, 0, 0, 0};
    core.vk.vkCmdSetBlendConstants(buffer, blend);
    core.vk.vkCmdSetStencilReference(buffer, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    return pass;
}

// Records a copy of one texture region into a buffer. It must run outside a render pass, since
// Vulkan forbids image copies inside one.
void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                            const TexelCopyBufferInfo& destination,
                                            const Extent3d& size) {
    if (state_->other) return state_->other->copy_texture_to_buffer(source, destination, size);
    auto& encoder = *state_;
    const auto fail = [&](std::string message) {
        encoder.fail(fmt::format("copy_texture_to_buffer: {}", message));
    };
    if (encoder.finished) return fail("the encoder is finished");
    if (encoder.pass_open) return fail("a render pass is open");
    if (!source.texture || source.texture.state_->core != encoder.core)
        return fail("no texture of this device");
    if (!destination.buffer || destination.buffer.state_->core != encoder.core) {
        return fail("no buffer of this device");
    }
    const auto& texture = *source.texture.state_;
    const auto& t = texture.descriptor;
    const auto& buffer = *destination.buffer.state_;
    if (auto fault = detail::texture_to_buffer_copy_fault(
            t, texture.destroyed, source, buffer.label, buffer.size, buffer.usage, buffer.destroyed,
            destination.layout, size)) {
        return fail(*fault);
    }
    // An empty copy is accepted but records nothing. The test follows validation, so a faulty
    // request of zero size still fails the encoder.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
    const auto& o = source.origin;
    const auto& layout = destination.layout;
    const std::uint32_t texel = detail::texel_size(t.format);
    const std::uint64_t row = std::uint64_t{size.width} * texel;
    // Without a given stride the rows are packed tightly: 100 texels of 4 bytes make 400 bytes per
    // row.
    const std::uint64_t bytes_per_row =
        layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
    VkBufferImageCopy region = detail::image_copy_region(t, source.mip_level, o, size);
    region.bufferOffset = layout.offset;
    // Vulkan counts the row length in texels, WebGPU in bytes: 512 bytes per row at 4 bytes per
    // texel become 128. The division is exact only for a stride that is a multiple of the texel
    // size.
    region.bufferRowLength = static_cast<std::uint32_t>(bytes_per_row / texel);
    region.bufferImageHeight = static_cast<std::uint32_t>(rows_per_image);
    const VkCommandBuffer commands = encoder.commands->buffer;
    // One barrier orders the copy after earlier work on the image, the other orders later work
    // after the copy. The copy names the GENERAL layout, so the image must be in it when the
    // commands run.
    detail::full_barrier(*encoder.core, commands);
    encoder.core->vk.vkCmdCopyImageToBuffer(commands, texture.image, VK_IMAGE_LAYOUT_GENERAL,
                                            buffer.buffer, 1, &region);
    detail::full_barrier(*encoder.core, commands);
    encoder.commands->keep.push_back(source.texture.state_);
    encoder.commands->keep.push_back(destination.buffer.state_);
}

// ---- RenderPass ----

RenderPass::RenderPass() = default;
// A moved-from pass has a null state_, which end() accepts; its destructor then does nothing.
RenderPass::RenderPass(RenderPass&&) noexcept = default;
RenderPass& RenderPass::operator=(RenderPass&& other) noexcept {
    if (this != &other) {
        // The pass held so far must be ended before its state is replaced, because state_ is the
        // one handle through which it can be. Otherwise its encoder would keep pass_open set and
        // finish() would fail.
        end();
        state_ = std::move(other.state_);
    }
    return *this;
}
// A pass that goes out of scope ends itself, so an explicit end() is needed only to end it
// earlier.
RenderPass::~RenderPass() { end(); }

// May be called repeatedly: the ended flag turns later calls, including the destructor's, into
// no-ops.
void RenderPass::end() {
    if (state_ && state_->other) return state_->other->end();
    if (!state_ || state_->ended) return;
    auto& p = *state_;
    p.ended = true;
    const VkCommandBuffer buffer = p.encoder->commands->buffer;
    // The order mirrors begin_render_pass: the label was opened outside the Vulkan pass, so it
    // closes after it. The barrier too comes after the pass, where it isn't bound by the limits
    // Vulkan sets on barriers within one.
    p.encoder->core->vk.vkCmdEndRenderPass(buffer);
    if (p.labelled) p.encoder->core->instance_vk().vkCmdEndDebugUtilsLabelEXT(buffer);
    detail::full_barrier(*p.encoder->core, buffer);
    p.encoder->pass_open = false;
}

// Binds a pipeline made for the same device, formats and sample count as the pass. On a refusal
// the previously set pipeline stays recorded, but the encoder has failed.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
    if (state_->other) return state_->other->set_pipeline(pipeline);
    auto& p = *state_;
    if (!p.usable("set_pipeline")) return;
    if (!pipeline || pipeline.state_->core != p.encoder->core)
        return p.fail("set_pipeline: no pipeline of this device");
    const auto& state = *pipeline.state_;
    if (state.color_formats != p.color_formats || state.depth_format != p.depth_format ||
        state.samples != p.samples) {
        return p.fail("set_pipeline: the pipeline's targets differ from the pass's attachments");
    }
    // The Vulkan pipeline is chosen by the pass's attachments_ and not by the pipeline object
    // alone, so one RenderPipeline can serve passes with different attachment setups.
    const VkPipeline variant = detail::pipeline_variant(*pipeline.state_, p.attachments_);
    if (!variant) return p.fail("set_pipeline: the driver refused the pipeline for this pass");
    p.encoder->core->vk.vkCmdBindPipeline(p.encoder->commands->buffer,
                                          VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
    p.pipeline = pipeline.state_;
    // The new pipeline may have another layout, which can disturb sets bound under the old one.
    // Marking the groups dirty makes the next draw bind them again.
    std::fill(p.groups_dirty.begin(), p.groups_dirty.end(), true);
    const std::size_t needed = state.layout->groups.size();
    // The three lists grow together, so an index valid for groups is valid for the offsets and
    // flags too; ready_to_draw relies on that. New slots hold no group, and a draw reports them if
    // they are still unset.
    if (p.groups.size() < needed) {
        p.groups.resize(needed);
        p.dynamic_offsets.resize(needed);
        p.groups_dirty.resize(needed, true);
    }
    p.encoder->commands->keep.push_back(pipeline.state_);
}

// Stores the group and leaves the Vulkan bind to the next draw. Setting an index twice before a
// draw thus binds just the later group.
void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) {
    if (state_->other) return state_->other->set_bind_group(index, group, dynamic_offsets);
    auto& p = *state_;
    if (!p.usable("set_bind_group")) return;
    if (index >= p.encoder->core->limits.max_bind_groups)
        return p.fail(fmt::format("set_bind_group: index {} exceeds the limit", index));
    if (!group || group.state_->core != p.encoder->core)
        return p.fail("set_bind_group: no bind group of this device");
    // Vulkan takes one offset per dynamic binding, so the counts must match exactly.
    if (dynamic_offsets.size() != group.state_->dynamic_count) {
        return p.fail(fmt::format("set_bind_group: {} dynamic offsets for {} dynamic bindings",
                                  dynamic_offsets.size(), group.state_->dynamic_count));
    }
    // Setting index 2 first grows the lists to three. Slots 0 and 1 stay empty, which matters only
    // if the pipeline uses them.
    if (p.groups.size() <= index) {
        p.groups.resize(index + 1);
        p.dynamic_offsets.resize(index + 1);
        p.groups_dirty.resize(index + 1, true);
    }
    p.groups[index] = group.state_;
    // The offsets are copied because the caller's span may be gone by the time a draw reads them.
    p.dynamic_offsets[index].assign(dynamic_offsets.begin(), dynamic_offsets.end());
    p.groups_dirty[index] = true;
    p.encoder->commands->keep.push_back(group.state_);
}

// Binds at once, unlike set_bind_group, as vertex buffers don't depend on a pipeline layout.
void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset,
                                   std::uint64_t size) {
    if (state_->other) return state_->other->set_vertex_buffer(slot, buffer, offset, size);
    auto& p = *state_;
    if (!p.usable("set_vertex_buffer")) return;
    if (slot >= p.encoder->core->limits.max_vertex_buffers)
        return p.fail("set_vertex_buffer: slot out of range");
    if (!buffer || buffer.state_->core != p.encoder->core)
        return p.fail("set_vertex_buffer: no buffer of this device");
    const auto& b = *buffer.state_;
    if (!any(b.usage & BufferUsage::vertex))
        return p.fail(
            fmt::format("set_vertex_buffer: buffer '{}' lacks the vertex usage", b.label));
    // With whole_size, offset 64 in a 256-byte buffer gives 192 bytes. An offset past the end
    // gives 0 here and is then refused by the next test, which checks the offset before
    // subtracting it.
    if (size == whole_size) size = offset <= b.size ? b.size - offset : 0;
    if (offset % 4 != 0 || offset > b.size || size > b.size - offset) {
        return p.fail(
            fmt::format("set_vertex_buffer: range {}+{} is outside buffer '{}' of {} bytes", offset,
                        size, b.label, b.size));
    }
    if (p.vertex_buffers.size() <= slot) p.vertex_buffers.resize(slot + 1);
    // vkCmdBindVertexBuffers takes an offset but no size, so the size is kept here for draw() to
    // check against.
    p.vertex_buffers[slot] = {buffer.state_, offset, size};
    const VkDeviceSize vk_offset = offset;
    p.encoder->core->vk.vkCmdBindVertexBuffers(p.encoder->commands->buffer, slot, 1, &b.buffer,
                                               &vk_offset);
    p.encoder->commands->keep.push_back(buffer.state_);
}

// Records the range and format next to the Vulkan bind, since draw_indexed needs both to check its
// index range.
void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset,
                                  std::uint64_t size) {
    if (state_->other) return state_->other->set_index_buffer(buffer, format, offset, size);
    auto& p = *state_;
    if (!p.usable("set_index_buffer")) return;
    if (!buffer || buffer.state_->core != p.encoder->core)
        return p.fail("set_index_buffer: no buffer of this device");
    const auto& b = *buffer.state_;
    if (!any(b.usage & BufferUsage::index))
        return p.fail(fmt::format("set_index_buffer: buffer '{}' lacks the index usage", b.label));
    if (format != IndexFormat::uint16 && format != IndexFormat::uint32)
        return p.fail("set_index_buffer: no index format");
    const std::uint64_t index_size = format == IndexFormat::uint16 ? 2 : 4;
    if (size == whole_size) size = offset <= b.size ? b.size - offset : 0;
    // The offset must be a multiple of the index size: 6 is accepted for uint16 and refused for
    // uint32.
    if (offset % index_size != 0 || offset > b.size || size > b.size - offset) {
        return p.fail(
            fmt::format("set_index_buffer: range {}+{} is outside buffer '{}' of {} bytes", offset,
                        size, b.label, b.size));
    }
    p.index_buffer = {buffer.state_, offset, size};
    p.index_format = format;
    p.encoder->core->vk.vkCmdBindIndexBuffer(
        p.encoder->commands->buffer, b.buffer, offset,
        format == IndexFormat::uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    p.encoder->commands->keep.push_back(buffer.state_);
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) {
    if (state_->other)
        return state_->other->set_viewport(x, y, width, height, min_depth, max_depth);
    auto& p = *state_;
    if (!p.usable("set_viewport")) return;
    // The fault check gets the pass's size, so the limits are those of the attachments. A refused
    // viewport leaves the earlier one in force.
    if (auto fault =
            detail::viewport_fault(x, y, width, height, min_depth, max_depth, p.width, p.height)) {
        return p.fail(*fault);
    }
    p.set_viewport_now(x, y, width, height, min_depth, max_depth);
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                  std::uint32_t height) {
    if (state_->other) return state_->other->set_scissor_rect(x, y, width, height);
    auto& p = *state_;
    if (!p.usable("set_scissor_rect")) return;
    if (auto fault = detail::scissor_fault(x, y, width, height, p.width, p.height)) {
        return p.fail(*fault);
    }
    // Vulkan's scissor offset is signed. The casts come after scissor_fault has checked the
    // rectangle against the target's size.
    const VkRect2D rect{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)},
                        {width, height}};
    p.encoder->core->vk.vkCmdSetScissor(p.encoder->commands->buffer, 0, 1, &rect);
}

void RenderPass::set_blend_constant(const Color& color) {
    if (state_->other) return state_->other->set_blend_constant(color);
    auto& p = *state_;
    if (!p.usable("set_blend_constant")) return;
    const float constants[4] = {static_cast<float>(color.r), static_cast<float>(color.g),
                                static_cast<float>(color.b), static_cast<float>(color.a)};
    p.encoder->core->vk.vkCmdSetBlendConstants(p.encoder->commands->buffer, constants);
}

// Applies to front and back faces alike and holds until it is set again or the next pass resets it
// to 0.
void RenderPass::set_stencil_reference(std::uint32_t reference) {
    if (state_->other) return state_->other->set_stencil_reference(reference);
    auto& p = *state_;
    if (!p.usable("set_stencil_reference")) return;
    p.encoder->core->vk.vkCmdSetStencilReference(p.encoder->commands->buffer,
                                                 VK_STENCIL_FACE_FRONT_AND_BACK, reference);
}

// Checks that each vertex buffer the pipeline uses is long enough before recording the draw.
void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) {
    if (state_->other)
        return state_->other->draw(vertex_count, instance_count, first_vertex, first_instance);
    auto& p = *state_;
    if (!p.usable("draw") || !p.ready_to_draw("draw")) return;
    for (std::size_t slot = 0; slot < p.pipeline->vertex_buffers.size(); ++slot) {
        const auto& layout = p.pipeline->vertex_buffers[slot];
        // With a stride of 0 the elements share the same bytes, so the count doesn't affect how
        // much is read.
        if (layout.array_stride == 0) continue;
        // Buffers that step per instance are measured by instances, the others by vertices. The
        // sum is 64 bits wide, so two large 32-bit arguments can't wrap to a small count.
        const std::uint64_t count = layout.step_mode == VertexStepMode::instance
                                        ? std::uint64_t{first_instance} + instance_count
                                        : std::uint64_t{first_vertex} + vertex_count;
        // A full stride is counted for each element, the last included. First vertex 2 and 3
        // vertices make 5 elements, which at a stride of 12 need 60 bytes of the bound range, not
        // of the whole buffer.
        if (count * layout.array_stride > p.vertex_buffers[slot].size) {
            return p.fail(
                fmt::format("draw: {} elements do not fit vertex buffer {}", count, slot));
        }
    }
    p.encoder->core->vk.vkCmdDraw(p.encoder->commands->buffer, vertex_count, instance_count,
                                  first_vertex, first_instance);
}

// Adds an index buffer to what ready_to_draw demands and checks the index range against the bytes
// bound.
void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                              std::uint32_t first_index, std::int32_t base_vertex,
                              std::uint32_t first_instance) {
    if (state_->other)
        return state_->other->draw_indexed(index_count, instance_count, first_index, base_vertex,
                                           first_instance);
    auto& p = *state_;
    if (!p.usable("draw_indexed") || !p.ready_to_draw("draw_indexed")) return;
    if (!p.index_buffer.buffer) return p.fail("draw_indexed: no index buffer is set");
    const std::uint64_t index_size = p.index_format == IndexFormat::uint16 ? 2 : 4;
    // First index 6 and 6 uint16 indices end at index 12, so the range must hold 24 bytes. The sum
    // is widened before adding, as in draw().
    if ((std::uint64_t{first_index} + index_count) * index_size > p.index_buffer.size) {
        return p.fail(fmt::format(
            "draw_indexed: indices {}..{} are outside the index buffer range of {} bytes",
            first_index, std::uint64_t{first_index} + index_count, p.index_buffer.size));
    }
    p.encoder->core->vk.vkCmdDrawIndexed(p.encoder->commands->buffer, index_count, instance_count,
                                         first_index, base_vertex, first_instance);
}

}  // namespace kavrel::gpu

namespace kavrel::gpu::detail {

// Records without validation, so callers pass checked or known values. For y 0 and height 600,
// Vulkan gets y 600 and height -600: clip-space y of 1 then lands on row 0, the top, and -1 on row
// 600.
void RenderPassState::set_viewport_now(float x, float y, float width, float height, float min_depth,
                                       float max_depth) {
    // A negative height flips Vulkan's y axis, so WebGPU's clip space (y up) holds.
    const VkViewport viewport{x, y + height, width, -height, min_depth, max_depth};
    encoder->core->vk.vkCmdSetViewport(encoder->commands->buffer, 0, 1, &viewport);
}

}  // namespace kavrel::gpu::detail
