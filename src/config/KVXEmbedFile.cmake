# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P KVXEmbedFile.cmake
# Writes a C++ source holding the bytes of INPUT as kvx::<SYMBOL>Data and kvx::<SYMBOL>Size.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " _bytes "${_bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace kvx {\n"
  "extern const unsigned char ${SYMBOL}Data[] = {\n    ${_bytes}0x00};\n"
  "extern const size_t ${SYMBOL}Size = ${_size};\n"
  "}  // namespace kvx\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
