# Script mode: writes OUTPUT, a C++ file whose PageAssets() holds every file of PAGE_DIR (its
# bytes as an array, so any content compiles). Run by the build whenever a page file changes.
file(GLOB files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT files)
set(arrays "")
set(table "")
set(index 0)
foreach(name ${files})
  file(READ ${PAGE_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kAsset${index}[] = {${bytes} 0};\n")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  # The token form and its style sheet are what a browser without the token may load.
  if(name STREQUAL "login.html" OR name STREQUAL "style.css")
    set(public true)
  else()
    set(public false)
  endif()
  string(APPEND table "    {\"/${name}\", \"${type}\", {kAsset${index}, ${size}}, ${public}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Made by cmake/EmbedPageAssets.cmake from src/remote/page/; do not edit.
#include \"remote/PageAssets.h\"

namespace kelvara::remote {
namespace {
${arrays}
constexpr PageAsset kAssets[] = {
${table}};
}  // namespace

std::span<const PageAsset> PageAssets() { return kAssets; }

}  // namespace kelvara::remote
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
