# cmake -DINPUT=file -DOUTPUT=file.cc -DSYMBOL=NAME -DHEADER=h -P embed_bytes.cmake
# Writes the bytes of INPUT as a C++ array quor::SYMBOL with quor::SYMBOL_SIZE.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated at build time from ${INPUT}.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace quor {\n\n"
  "const uint8_t ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const size_t ${SYMBOL}_SIZE = ${size};\n\n"
  "}  // namespace quor\n")
