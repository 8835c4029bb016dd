#include "data/assets/asset_table.hpp"

#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

#include "data/assets/generated_assets.hpp"

namespace vessa::data {

const Asset* find_asset(std::string_view path)
{
    if (path == "/") {
        path = "/index.html";
    }
    const auto assets = generated_assets();
    const auto found = std::lower_bound(assets.begin(), assets.end(), path,
                                        [](const Asset& asset, std::string_view key) { return asset.path < key; });
    if (found == assets.end() || found->path != path) {
        return nullptr;
    }
    return &*found;
}

std::span<const Asset> all_assets()
{
    return generated_assets();
}

std::string decompress(const Asset& asset)
{
    // One spare byte, so that data longer than the recorded size is noticed instead of cut off.
    std::string bytes(asset.size + 1, '\0');
    std::size_t size = bytes.size();
    const auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size,
        reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

} // namespace vessa::data
