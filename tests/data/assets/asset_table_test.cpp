#include "data/assets/asset_table.hpp"

#include <algorithm>
#include <span>
#include <string>

#include <brotli/encode.h>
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
    const std::string page = decompress(*root);
    EXPECT_NE(page.find("<title>Vessa by Tavrin</title>"), std::string::npos);
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(AssetTableTest, EveryFileTheIndexPageLoadsIsInTheTable)
{
    expect_table_packed();
    const std::string page = decompress(*find_asset("/index.html"));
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
        EXPECT_EQ(decompress(*asset).size(), asset->size) << path;
        scripts += asset->mime_type == "text/javascript" ? 1 : 0;
    }
    EXPECT_EQ(scripts, 1);
    EXPECT_GE(references, 3);  // the icon, the script and the style sheet
}

std::string gunzip(std::span<const unsigned char> packed, std::size_t size)
{
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    std::string out(size + 1, '\0');
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

TEST(AssetTableTest, EveryAssetDecompressesToItsRecordedSizeInPathOrder)
{
    expect_table_packed();
    std::string_view previous;
    for (const Asset& asset : all_assets()) {
        EXPECT_TRUE(asset.path.starts_with("/")) << asset.path;
        EXPECT_LT(previous, asset.path);
        previous = asset.path;
        EXPECT_EQ(find_asset(asset.path), &asset) << asset.path;
        EXPECT_EQ(asset.mime_type, mime_type_for(asset.path)) << asset.path;
        const std::string bytes = decompress(asset);
        EXPECT_EQ(bytes.size(), asset.size) << asset.path;
        // Text compresses: scripts, styles, the page and its pictures have a gzip form too, the
        // same bytes; fonts and images, already compressed, may go without.
        const bool text = asset.mime_type.starts_with("text/") || asset.mime_type.starts_with("image/svg");
        if (text && asset.size > 1000) {
            EXPECT_FALSE(asset.gzip.empty()) << asset.path;
        }
        if (!asset.gzip.empty()) {
            EXPECT_EQ(gunzip(asset.gzip, asset.size), bytes) << asset.path;
        }
    }
}

// The page's script holds English; each other language is a file of its own the page fetches
// when a window shows it.
TEST(AssetTableTest, EveryLanguageButEnglishIsAFileOfItsOwn)
{
    expect_table_packed();
    for (const std::string code : {"de", "fa", "ar", "zh", "ru", "es", "tr", "fr", "pt", "id", "vi", "hi", "ur", "uk"}) {
        int files = 0;
        for (const Asset& asset : all_assets()) {
            files += asset.path.starts_with("/assets/texts-" + code + "-") && asset.path.ends_with(".js") ? 1 : 0;
        }
        EXPECT_EQ(files, 1) << code;
    }
    EXPECT_EQ(std::ranges::count_if(all_assets(), [](const Asset& asset) { return asset.path.starts_with("/assets/texts-en"); }), 0);
}

TEST(AssetTableTest, PathsMatchExactly)
{
    for (const char* path : {"", "index.html", "/INDEX.HTML", "/index.html ", "/index.htm", "//index.html",
                             "/index.html?x=1", "/assets/", "/missing.png"}) {
        EXPECT_EQ(find_asset(path), nullptr) << path;
    }
}

std::string brotli_of(std::string_view text)
{
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

Asset asset_of(const std::string& packed, std::size_t size)
{
    return {"/t.txt", "text/plain", {reinterpret_cast<const unsigned char*>(packed.data()), packed.size()}, {}, size};
}

TEST(AssetTableTest, DecompressRoundTripsAndRefusesDamagedData)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string packed = brotli_of(text);
    EXPECT_EQ(decompress(asset_of(packed, text.size())), text);

    const std::string empty = brotli_of("");
    EXPECT_EQ(decompress(asset_of(empty, 0)), "");

    // A recorded size that disagrees with the data, a cut-off stream, no stream: no bytes. (Brotli
    // carries no checksum; the table is part of the program file, not outside input.)
    EXPECT_EQ(decompress(asset_of(packed, text.size() - 1)), "");
    EXPECT_EQ(decompress(asset_of(packed, text.size() + 1)), "");
    EXPECT_EQ(decompress(asset_of(packed.substr(0, packed.size() / 2), text.size())), "");
    EXPECT_EQ(decompress(asset_of("", text.size())), "");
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
