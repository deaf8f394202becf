# Writes a C++ source holding one SPIR-V binary as a byte array.
#   cmake -DINPUT=file.spv -DOUTPUT=file.cpp -DSYMBOL=name -DHEADER=declarations.hpp -P embed_spirv.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
    bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}.\n#include \"${HEADER}\"\n\nnamespace kavrel::painter {\n\n"
"alignas(4) static const unsigned char ${SYMBOL}_bytes[${size}] = {\n    ${bytes}\n};\n"
"const std::span<const unsigned char> ${SYMBOL}{${SYMBOL}_bytes, ${size}};\n\n"
"}  // namespace kavrel::painter\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
