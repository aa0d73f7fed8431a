# cmake -DINPUT=file -DOUTPUT=source.cpp -P EmbedFile.cmake: writes a C++ source that holds the file's bytes
# as barlines::cli::sample_bytes and its length as sample_size.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT} by cmake/EmbedFile.cmake.\n#include \"sample.h\"\n\nnamespace barlines::cli {\nconst unsigned char sample_bytes[] = {\n${bytes}0};\nconst size_t sample_size = ${size};\n}  // namespace barlines::cli\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
