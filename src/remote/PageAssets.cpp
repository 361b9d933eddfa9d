/*
 * Looks up a built-in page file by its exact request path; nullptr when none matches.
 */
#include "remote/PageAssets.h"

namespace kelvara::remote {

const PageAsset* FindPageAsset(std::string_view path) {
    for (const PageAsset& asset : PageAssets())
        if (asset.path == path) return &asset;
    return nullptr;
}

}  // namespace kelvara::remote
