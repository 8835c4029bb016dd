#include "data/assets/asset_table.hpp"

#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "data/assets/mime_types.hpp"

namespace vessa::data {
namespace {

// The test build always builds the UI first; an empty table here means the packer found nothing.
void expect_table_packed()
{
    ASSERT_FALSE(all_assets().empty()) << "the asset table is empty: build the UI (scripts/build.sh) first";
}

TEST(AssetTableTest, RootIsTheIndexPage)
{
    expect_table_packed();
    const Asset* root = find_asset("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, find_asset("/index.html"));
    EXPECT_EQ(root->mime_type, "text/html");
    const std::string page = inflate(*root);
    EXPECT_NE(page.find("<title>Vessa by Tavrin</title>"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(AssetTableTest, EveryFileTheIndexPageLoadsIsInTheTable)
{
    expect_table_packed();
    const std::string page = inflate(*find_asset("/index.html"));
    int scripts = 0;
    int references = 0;
    // Every src="./..." and href="./..." of the page.
    for (auto at = page.find("=\"./"); at != std::string::npos; at = page.find("=\"./", at + 1)) {
        const auto start = at + 3;
        const auto end = page.find('"', start);
        ASSERT_NE(end, std::string::npos);
        const std::string path = page.substr(start, end - start);
        ++references;
        const Asset* asset = find_asset(path);
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_EQ(asset->mime_type, mime_type_for(path)) << path;
        EXPECT_EQ(inflate(*asset).size(), asset->size) << path;
        scripts += asset->mime_type == "text/javascript" ? 1 : 0;
    }
    EXPECT_EQ(scripts, 1);
    EXPECT_GE(references, 3);  // the icon, the script and the style sheet
}

TEST(AssetTableTest, EveryAssetInflatesToItsRecordedSizeInPathOrder)
{
    expect_table_packed();
    std::string_view previous;
    for (const Asset& asset : all_assets()) {
        EXPECT_TRUE(asset.path.starts_with("/")) << asset.path;
        EXPECT_LT(previous, asset.path);
        previous = asset.path;
        EXPECT_EQ(find_asset(asset.path), &asset) << asset.path;
        EXPECT_EQ(asset.mime_type, mime_type_for(asset.path)) << asset.path;
        const std::string bytes = inflate(asset);
        EXPECT_EQ(bytes.size(), asset.size) << asset.path;
        // gzip: magic bytes, then the trailer's size modulo 2^32 agrees with the recorded one.
        ASSERT_GE(asset.gzip.size(), 18u);
        EXPECT_EQ(asset.gzip[0], 0x1f);
        EXPECT_EQ(asset.gzip[1], 0x8b);
        const auto* tail = asset.gzip.data() + asset.gzip.size() - 4;
        const std::uint32_t recorded = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<std::uint32_t>(tail[3]) << 24;
        EXPECT_EQ(recorded, static_cast<std::uint32_t>(asset.size)) << asset.path;
    }
}

TEST(AssetTableTest, PathsMatchExactly)
{
    for (const char* path : {"", "index.html", "/INDEX.HTML", "/index.html ", "/index.htm", "//index.html",
                             "/index.html?x=1", "/assets/", "/missing.png"}) {
        EXPECT_EQ(find_asset(path), nullptr) << path;
    }
}

std::string gzip_of(std::string_view text)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Asset asset_of(const std::string& packed, std::size_t size)
{
    return {"/t.txt", "text/plain", {reinterpret_cast<const unsigned char*>(packed.data()), packed.size()}, size};
}

TEST(AssetTableTest, InflateRoundTripsAndRefusesDamagedData)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string packed = gzip_of(text);
    EXPECT_EQ(inflate(asset_of(packed, text.size())), text);

    const std::string empty = gzip_of("");
    EXPECT_EQ(inflate(asset_of(empty, 0)), "");

    // A recorded size that disagrees with the data, a cut-off stream, flipped bytes: no bytes.
    EXPECT_EQ(inflate(asset_of(packed, text.size() - 1)), "");
    EXPECT_EQ(inflate(asset_of(packed, text.size() + 1)), "");
    EXPECT_EQ(inflate(asset_of(packed.substr(0, packed.size() / 2), text.size())), "");
    std::string damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_EQ(inflate(asset_of(damaged, text.size())), "");
}

TEST(AssetTableTest, MimeTypesByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-B1x2.js", "text/javascript"},
        {"/assets/index-B1x2.css", "text/css"},
        {"/favicon.svg", "image/svg+xml"},
        {"/games/dota2-icon.png", "image/png"},
        {"/assets/vazirmatn-arabic-wght-normal-x.woff2", "font/woff2"},
        {"/assets/ChakraPetch-SemiBold-x.ttf", "font/ttf"},
        {"/manifest.json", "application/json"},
        {"/README", "application/octet-stream"},
        {"/dir.v2/file", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(mime_type_for(path), type) << path;
    }
}

} // namespace
} // namespace vessa::data
