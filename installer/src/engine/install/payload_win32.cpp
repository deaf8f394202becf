#include "engine/install/payload.hpp"

// Defined by the payload's assembly file, around the package's bytes.
extern "C" const std::uint8_t kavrel_payload_begin[];
extern "C" const std::uint8_t kavrel_payload_end[];

namespace kavrel {

const std::span<const std::uint8_t> PAYLOAD{kavrel_payload_begin, kavrel_payload_end};

}  // namespace kavrel
