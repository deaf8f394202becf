/* The environment variable that sets vkd3d-shader's debug channels (the library leaves its name
 * to the program). */
#include "vkd3d_common.h"

VKD3D_DEBUG_ENV_NAME("VKD3D_SHADER_DEBUG");
