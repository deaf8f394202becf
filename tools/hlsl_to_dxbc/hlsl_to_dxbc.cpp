// hlsl_to_dxbc SOURCE ENTRY PROFILE OUTPUT: compiles one entry point of an HLSL file to a shader
// model 5 container (see hlsl_compiler.hpp), for the build.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hlsl_compiler.hpp"

int main(int argc, char** argv) {
    // Five counts the program name. Wrong usage exits with 2, every later failure with 1.
    if (argc != 5) {
        std::fprintf(stderr, "usage: hlsl_to_dxbc SOURCE ENTRY PROFILE OUTPUT\n");
        return 2;
    }
    const std::string source_path = argv[1], entry_point = argv[2], profile = argv[3];
    const std::string output_path = argv[4];
    std::ifstream input(source_path, std::ios::binary);
    std::stringstream source;
    source << input.rdbuf();
    // Catches a file that did not open. An empty file sets the failure state on `source` instead,
    // so it goes on to the compiler as empty text.
    if (!input) {
        std::fprintf(stderr, "hlsl_to_dxbc: cannot read %s\n", source_path.c_str());
        return 1;
    }
    const kavrel::hlsl::CompiledShader shader =
        kavrel::hlsl::compile_hlsl(source.str(), source_path, entry_point, profile);
    if (!shader.error.empty()) {
        std::fprintf(stderr, "hlsl_to_dxbc: %s (%s, %s): %s\n", source_path.c_str(),
                     entry_point.c_str(), profile.c_str(), shader.error.c_str());
        return 1;
    }
    std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(shader.container.data()),
                 static_cast<std::streamsize>(shader.container.size()));
    // Closing flushes the buffered bytes, so a late write error, such as a full disk, shows in the
    // check that follows.
    output.close();
    if (!output) {
        std::fprintf(stderr, "hlsl_to_dxbc: cannot write %s\n", output_path.c_str());
        // Removes a partial file, which a later build could otherwise take for a finished output.
        std::remove(output_path.c_str());
        return 1;
    }
    return 0;
}
