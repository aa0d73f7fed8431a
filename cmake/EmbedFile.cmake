# cmake -DINPUT=file -DOUTPUT=source.cpp [-DNAME=sample -DHEADER=sample.h] -P EmbedFile.cmake: writes a C++
# source that holds the file's bytes as barlines::cli::NAME_bytes and its length as NAME_size. An empty
# INPUT gives no bytes.
if(NOT NAME)
  set(NAME sample)
endif()
if(NOT HEADER)
  set(HEADER sample.h)
endif()
set(hex "")
if(INPUT)
  file(READ "${INPUT}" hex HEX)
endif()
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT} by cmake/EmbedFile.cmake.\n#include \"${HEADER}\"\n\nnamespace barlines::cli {\nconst unsigned char ${NAME}_bytes[] = {\n${bytes}0};\nconst size_t ${NAME}_size = ${size};\n}  // namespace barlines::cli\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
