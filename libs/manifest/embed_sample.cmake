# cmake -DIN=<json> -DOUT=<cpp> -P embed_sample.cmake
# Writes the sample catalogue as a byte array, so any byte of the file is kept as it is.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from sample_manifest.json by embed_sample.cmake. Do not edit.\n"
  "#include \"manifest/embedded_sample.h\"\n\n"
  "namespace manifest {\nnamespace {\nconstexpr unsigned char kSample[${size}] = {\n${bytes}\n};\n}  // namespace\n\n"
  "std::string_view EmbeddedSample() { return std::string_view(reinterpret_cast<const char*>(kSample), sizeof kSample); }\n\n"
  "}  // namespace manifest\n")
