// SPIR-V shader modules and the reading of their entry points and resource bindings.

#include <map>

#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::invalid;
using detail::ShaderBinding;
using detail::ShaderModuleState;

namespace detail {

// Creates shader modules and works out from their SPIR-V which entry points and resource bindings
// they have. `Device::create_shader_module` checks the header, has `reflect_spirv` fill the module
// state, refuses what bind groups can't express and only then calls the driver. Reflection walks
// the instructions once to collect types, decorations and variables by id, then joins them into
// bindings. The state owns the driver object, and this destructor skips the driver call when
// creation stopped before one was made.
ShaderModuleState::~ShaderModuleState() {
    if (module) core->vk.vkDestroyShaderModule(core->device, module, nullptr);
}

}  // namespace detail

namespace {

// The instructions that reflection looks at. Others are stepped over by their word count, so they
// need no entry here.
constexpr std::uint32_t op_entry_point = 15, op_type_int = 21, op_type_float = 22,
                        op_type_image = 25, op_type_sampler = 26, op_type_sampled_image = 27,
                        op_type_array = 28, op_type_runtime_array = 29, op_type_struct = 30,
                        op_type_pointer = 32, op_variable = 59, op_decorate = 71;
constexpr std::uint32_t decoration_block = 2, decoration_buffer_block = 3, decoration_binding = 33,
                        decoration_descriptor_set = 34;
// Storage classes whose variables can be bound resources; variables of other classes, such as
// stage inputs and outputs, are passed over.
constexpr std::uint32_t storage_uniform_constant = 0, storage_uniform = 2, storage_buffer = 12;

// A type declaration with its operands shifted by two words: `operands[0]` is the instruction's
// word 2. For a pointer that is the storage class, and `operands[1]` is the type pointed to.
struct TypeInfo {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;  // the words after the result id
};

}  // namespace

// Works in two passes because a binding is spread over several instructions linked by ids:
// decorations name the variable, the variable names a pointer type, and that names the resource
// type. On false the module may already hold some entry points.
bool detail::reflect_spirv(std::span<const std::uint32_t> code, ShaderModuleState& module) {
    std::map<std::uint32_t, TypeInfo> types;
    std::map<std::uint32_t, std::uint32_t> sets, bindings;
    std::map<std::uint32_t, bool> blocks, buffer_blocks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> variables;  // (pointer type, id)
    // Instructions begin after the five-word SPIR-V header.
    std::size_t at = 5;
    while (at < code.size()) {
        // The first word packs the length in its high half and the opcode in its low half:
        // 0x0004003B is 4 words with opcode 59, a variable.
        const std::uint32_t count = code[at] >> 16;
        const std::uint32_t opcode = code[at] & 0xFFFF;
        // A length of zero would keep the loop in place forever, and one past the end would read
        // outside the code.
        if (count == 0 || at + count > code.size()) return false;
        const auto word = [&](std::size_t i) { return code[at + i]; };
        switch (opcode) {
            case op_entry_point: {
                if (count < 4) return false;
                const std::uint32_t model = word(1);
                std::string name;
                // The name starts at word 3, four characters to a word with the lowest byte first,
                // and ends at a zero byte. "main" is 0x6E69616D followed by a zero word. The words
                // after it are interface ids, so reading must stop there.
                for (std::size_t i = 3; i < count; ++i) {
                    const std::uint32_t w = word(i);
                    bool end = false;
                    for (int b = 0; b < 4; ++b) {
                        const char c = static_cast<char>((w >> (8 * b)) & 0xFF);
                        if (c == 0) {
                            end = true;
                            break;
                        }
                        name += c;
                    }
                    if (end) break;
                }
                // Other execution models are kept with stage `none` and do not fail the module.
                const ShaderStages stage = model == 0   ? ShaderStages::vertex
                                           : model == 4 ? ShaderStages::fragment
                                           : model == 5 ? ShaderStages::compute
                                                        : ShaderStages::none;
                module.entry_points.emplace_back(stage, name);
                break;
            }
            case op_decorate:
                if (count >= 3) {
                    // Block decorations sit on the struct type's id, while set and binding numbers
                    // sit on the variable's id, so the maps are keyed by different kinds of id.
                    if (word(2) == decoration_block) blocks[word(1)] = true;
                    if (word(2) == decoration_buffer_block) buffer_blocks[word(1)] = true;
                    if (count >= 4 && word(2) == decoration_binding) bindings[word(1)] = word(3);
                    if (count >= 4 && word(2) == decoration_descriptor_set) sets[word(1)] = word(3);
                }
                break;
            case op_type_int:
            case op_type_float:
            case op_type_image:
            case op_type_sampler:
            case op_type_sampled_image:
            case op_type_array:
            case op_type_runtime_array:
            case op_type_struct:
            case op_type_pointer:
                if (count >= 2) {
                    TypeInfo info{opcode, {}};
                    for (std::size_t i = 2; i < count; ++i) info.operands.push_back(word(i));
                    types[word(1)] = std::move(info);
                }
                break;
            case op_variable:
                if (count >= 4 && (word(3) == storage_uniform_constant ||
                                   word(3) == storage_uniform || word(3) == storage_buffer)) {
                    // Only noted for now; the second pass resolves the pointer type once all types
                    // have been collected.
                    variables.emplace_back(word(1), word(2));
                }
                break;
            default:
                break;
        }
        at += count;
    }
    for (const auto& [pointer_type, id] : variables) {
        // Without both a set and a binding number there is no slot to report, so the variable is
        // left out.
        if (!sets.count(id) || !bindings.count(id)) continue;
        const auto pointer = types.find(pointer_type);
        if (pointer == types.end() || pointer->second.operands.size() < 2) continue;
        const std::uint32_t storage = pointer->second.operands[0];
        std::uint32_t type_id = pointer->second.operands[1];
        // Arrays of resources bind like their element.
        while (types.count(type_id) && (types[type_id].opcode == op_type_array ||
                                        types[type_id].opcode == op_type_runtime_array)) {
            // For both array kinds the first operand is the element type. The loop goes on until
            // it leaves the arrays, so an array of arrays unwraps twice.
            type_id = types[type_id].operands[0];
        }
        const auto type = types.find(type_id);
        if (type == types.end()) continue;
        ShaderBinding binding;
        binding.set = sets[id];
        binding.binding = bindings[id];
        const auto& t = type->second;
        if (t.opcode == op_type_struct) {
            // SPIR-V has two ways to mark a storage buffer: the storage buffer class, or the older
            // uniform class with a struct decorated as buffer block. A struct with neither is a
            // uniform buffer.
            binding.type = storage == storage_buffer || buffer_blocks[type_id]
                               ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                               : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        } else if (t.opcode == op_type_sampler) {
            binding.type = VK_DESCRIPTOR_TYPE_SAMPLER;
        } else if (t.opcode == op_type_image || t.opcode == op_type_sampled_image) {
            const TypeInfo* image = &t;
            // A sampled image only wraps an image type, so the properties are read from the inner
            // type, while the descriptor type below still follows the wrapper.
            if (t.opcode == op_type_sampled_image) {
                const auto inner = types.find(t.operands[0]);
                if (inner == types.end()) continue;
                image = &inner->second;
            }
            // Operands 0 to 5 are read below: component type, dimension, depth, arrayed,
            // multisampled and sampled.
            if (image->operands.size() < 6) continue;
            const std::uint32_t dim = image->operands[1];
            const bool depth = image->operands[2] == 1;
            const bool arrayed = image->operands[3] == 1;
            binding.multisampled = image->operands[4] == 1;
            // A value of 2 means the image is read or written without a sampler, which makes it a
            // storage image.
            const bool storage_image = image->operands[5] == 2;
            binding.type = t.opcode == op_type_sampled_image
                               ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER
                           : storage_image ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
                                           : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            // A dimension of 1, the 2D case, takes the last branch together with the values not
            // listed here.
            binding.dimension =
                dim == 0   ? TextureViewDimension::d1
                : dim == 2 ? TextureViewDimension::d3
                : dim == 3
                    ? (arrayed ? TextureViewDimension::cube_array : TextureViewDimension::cube)
                    : (arrayed ? TextureViewDimension::d2_array : TextureViewDimension::d2);
            const auto sampled = types.find(image->operands[0]);
            // Depth wins over the component type. Anything that is neither depth nor integer keeps
            // the field's default, filterable float.
            if (depth) {
                binding.sample_type = TextureSampleType::depth;
            } else if (sampled != types.end() && sampled->second.opcode == op_type_int) {
                binding.sample_type =
                    sampled->second.operands.size() >= 2 && sampled->second.operands[1]
                        ? TextureSampleType::sint
                        : TextureSampleType::uint;
            }
        } else {
            // Other types get no binding, and the module remains valid.
            continue;
        }
        module.bindings.push_back(binding);
    }
    return true;
}

Result<ShaderModule> Device::create_shader_module(const ShaderModuleDescriptor& descriptor) const {
    if (state_->other) return state_->other->create_shader_module(descriptor);
    auto& core = state_->core;
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_shader_module '{}': {}", descriptor.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    const auto code = descriptor.spirv;
    // Five words is the size of the header, so reflection can start right behind it. The length is
    // tested first so that reading word 0 is valid for empty code.
    if (code.size() < 5 || code[0] != 0x07230203) return fault("the code is not SPIR-V");
    auto state = std::make_shared<ShaderModuleState>();
    // The destructor needs the core to destroy the driver object, so it is set before one can
    // exist.
    state->core = core;
    if (!detail::reflect_spirv(code, *state)) return fault("the SPIR-V is malformed");
    if (state->entry_points.empty()) return fault("the module has no entry point");
    // Refused here, before the driver is involved, so the caller gets a message naming the remedy.
    for (const auto& binding : state->bindings) {
        if (binding.type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER) {
            return fault(
                "combined image samplers have no bind group equivalent; use separate "
                "textures and samplers");
        }
    }
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes while the span counts words: 100 words are 400 bytes.
    info.codeSize = code.size() * sizeof(std::uint32_t);
    info.pCode = code.data();
    // The handle is written straight into the state, so from here on the state's destructor
    // releases it.
    const VkResult result =
        core->check(core->vk.vkCreateShaderModule(core->device, &info, nullptr, &state->module));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateShaderModule", result);
    core->set_label(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<std::uint64_t>(state->module),
                    descriptor.label);
    ShaderModule module;
    module.state_ = std::move(state);
    return module;
}

}  // namespace kavrel::gpu
