# Writes a C++ source that defines one byte array (compiled shader code) as a span named SYMBOL in
# NAMESPACE, declared in HEADER; without INPUT, the span is empty.
#   cmake [-DINPUT=file] -DOUTPUT=file.cpp -DSYMBOL=name -DHEADER=declarations.hpp
#         -DNAMESPACE=kavrel::painter -P embed_bytes.cmake
if(INPUT)
    file(READ ${INPUT} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
        bytes "${bytes}")
    set(origin "Generated from ${INPUT}.")
    string(CONCAT definition
        "alignas(4) static const unsigned char ${SYMBOL}_bytes[${size}] = {\n    ${bytes}\n};\n"
        "const std::span<const unsigned char> ${SYMBOL}{${SYMBOL}_bytes, ${size}};\n")
else()
    set(origin "Generated: this build has no such code.")
    set(definition "const std::span<const unsigned char> ${SYMBOL}{};\n")
endif()
file(WRITE ${OUTPUT}.tmp
"// ${origin}\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n" "${definition}"
"\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
