#include "data/assets/asset_table.hpp"

#include <algorithm>
#include <climits>

#include <zlib.h>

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

std::string inflate(const Asset& asset)
{
    std::string bytes(asset.size, '\0');
    if (asset.gzip.size() > UINT_MAX || asset.size > UINT_MAX) {
        return {};
    }
    z_stream stream{};
    // 16 + window bits: read a gzip wrapper, not a zlib one.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return {};
    }
    stream.next_in = const_cast<Bytef*>(asset.gzip.data());
    stream.avail_in = static_cast<uInt>(asset.gzip.size());
    // One spare byte, so that data longer than the recorded size is noticed instead of cut off.
    bytes.push_back('\0');
    stream.next_out = reinterpret_cast<Bytef*>(bytes.data());
    stream.avail_out = static_cast<uInt>(bytes.size());
    const int result = ::inflate(&stream, Z_FINISH);
    const bool complete = result == Z_STREAM_END && stream.total_out == asset.size;
    inflateEnd(&stream);
    if (!complete) {
        return {};
    }
    bytes.resize(asset.size);
    return bytes;
}

} // namespace vessa::data
