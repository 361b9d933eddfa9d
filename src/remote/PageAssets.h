#pragma once
// The page's files, built into the program from src/remote/page/ (labs are often offline: the
// page loads nothing from elsewhere).
#include <span>
#include <string_view>

namespace kelvara::remote {

struct PageAsset {
    std::string_view path;         // "/app.js"
    std::string_view contentType;  // "text/javascript; charset=utf-8"
    std::string_view content;
    bool public_;                  // served before the token is shown (the token form's own files)
};

std::span<const PageAsset> PageAssets();
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace kelvara::remote
