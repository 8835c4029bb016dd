// Build-time generator of the embedded AS table. Reads the pinned source data (IPv4 ranges with
// AS number and name; IPv4 ranges with a country), writes the block and a C++ source that embeds
// it with its installed values:
//
//   generate_asn_block --ranges asn-ipv4-num.csv --countries asn-country-ipv4-num.csv
//       --version 2.3.2026061719 --block out.bin --source out.cpp
//
// An AS's country is the one that covers most of its addresses. The version's last part
// (YYYYMMDDHH) is when the data set was made and becomes the block's build time, so the same
// input always gives the same block.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/asndb/asn_block_writer.hpp"

namespace {

using vessa::asndb::SourceRange;
using vessa::asndb::SourceRecord;

struct Options {
    std::string ranges;
    std::string countries;
    std::string version;
    std::string block;
    std::string source;
};

std::optional<Options> read_options(int argc, char** argv)
{
    Options options;
    const std::pair<std::string_view, std::string*> flags[] = {
        {"--ranges", &options.ranges}, {"--countries", &options.countries}, {"--version", &options.version},
        {"--block", &options.block}, {"--source", &options.source},
    };
    for (int i = 1; i + 1 < argc; i += 2) {
        bool known = false;
        for (const auto& [flag, target] : flags) {
            if (argv[i] == flag) {
                *target = argv[i + 1];
                known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
    }
    for (const auto& [flag, target] : flags) {
        if (target->empty()) {
            return std::nullopt;
        }
    }
    return options;
}

// Splits one CSV line into fields; quoted fields may hold commas and doubled quotes.
std::vector<std::string> csv_fields(std::string_view line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::optional<std::uint32_t> number(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct Row {
    std::uint32_t first;
    std::uint32_t last;
    std::vector<std::string> rest;
};

// Reads "first,last,..." rows; fails with the file and line on anything else.
std::optional<std::vector<Row>> read_rows(const std::string& path, std::size_t fields)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "generate_asn_block: cannot open " << path << "\n";
        return std::nullopt;
    }
    std::vector<Row> rows;
    std::string line;
    std::size_t line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty()) {
            continue;
        }
        auto parts = csv_fields(line);
        const auto first = parts.size() == fields ? number(parts[0]) : std::nullopt;
        const auto last = parts.size() == fields ? number(parts[1]) : std::nullopt;
        if (!first || !last || *last < *first) {
            std::cerr << "generate_asn_block: " << path << ":" << line_number << ": unreadable row\n";
            return std::nullopt;
        }
        rows.push_back({*first, *last, {parts.begin() + 2, parts.end()}});
    }
    return rows;
}

// Unix seconds of the YYYYMMDDHH stamp that ends the data package's version.
std::optional<std::uint64_t> version_time(std::string_view version)
{
    const auto dot = version.rfind('.');
    const std::string_view stamp = dot == std::string_view::npos ? version : version.substr(dot + 1);
    if (stamp.size() != 10 || !number(stamp)) {
        return std::nullopt;
    }
    const auto part = [&](std::size_t at, std::size_t length) { return *number(stamp.substr(at, length)); };
    std::tm time{};
    time.tm_year = static_cast<int>(part(0, 4)) - 1900;
    time.tm_mon = static_cast<int>(part(4, 2)) - 1;
    time.tm_mday = static_cast<int>(part(6, 2));
    time.tm_hour = static_cast<int>(part(8, 2));
    const std::time_t seconds = timegm(&time);
    if (seconds < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(seconds);
}

// The source has a few overlapping rows; the earlier row keeps its addresses and the later one
// starts after it (a row left empty is dropped).
std::vector<SourceRange> without_overlaps(const std::vector<Row>& rows, std::size_t& clipped)
{
    std::vector<SourceRange> ranges;
    ranges.reserve(rows.size());
    std::uint64_t next_free = 0;
    for (const auto& row : rows) {
        SourceRange range{row.first, row.last, *number(row.rest[0])};
        if (range.first < next_free) {
            ++clipped;
            if (range.last < next_free) {
                continue;
            }
            range.first = static_cast<std::uint32_t>(next_free);
        }
        next_free = static_cast<std::uint64_t>(range.last) + 1;
        ranges.push_back(range);
    }
    return ranges;
}

// For each AS, the country covering most of its addresses ("  " when no country range covers it).
std::unordered_map<std::uint32_t, std::array<char, 2>> countries_of(
    const std::vector<SourceRange>& ranges, const std::vector<Row>& country_rows)
{
    std::unordered_map<std::uint32_t, std::map<std::string, std::uint64_t>> covered;
    std::size_t c = 0;
    for (const auto& range : ranges) {
        while (c < country_rows.size() && country_rows[c].last < range.first) {
            ++c;
        }
        for (std::size_t k = c; k < country_rows.size() && country_rows[k].first <= range.last; ++k) {
            const std::uint64_t from = std::max(range.first, country_rows[k].first);
            const std::uint64_t to = std::min(range.last, country_rows[k].last);
            covered[range.asn][country_rows[k].rest[0]] += to - from + 1;
        }
    }
    std::unordered_map<std::uint32_t, std::array<char, 2>> result;
    for (const auto& [asn, counts] : covered) {
        std::string best;
        std::uint64_t most = 0;
        for (const auto& [country, count] : counts) {
            if (count > most && country.size() == 2) {
                best = country;
                most = count;
            }
        }
        if (!best.empty()) {
            result[asn] = {best[0], best[1]};
        }
    }
    return result;
}

// The block's path is written into an assembler string inside a C++ string; rather than escape
// it twice, paths that would need escaping are refused.
bool plain_path(const std::string& path)
{
    return path.find_first_of("\"\\\n") == std::string::npos;
}

// FNV-1a of the block. Compiler caches key on the source text, not on the .incbin file, so the
// source carries the block's checksum to change whenever the block does.
std::uint64_t checksum(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

std::string embedding_source(const std::string& block_path, const vessa::asndb::BlockImage& image)
{
    std::ostringstream s;
    s << "// Generated at build time by generate_asn_block from the pinned source data; do not edit.\n"
      << "#include \"data/asn/embedded_asn_database.hpp\"\n\n"
      << "// The block goes into the object file as it is (.incbin), which costs nothing to compile.\n"
      << "__asm__(\n"
      << "    \"# block checksum " << checksum(image.bytes) << "\\n\"\n"
      << "    \".section .rodata.vessa_asn_block,\\\"a\\\"\\n\"\n"
      << "    \".balign 16\\n\"\n"
      << "    \".globl vessa_embedded_asn_block\\n\"\n"
      << "    \".hidden vessa_embedded_asn_block\\n\"\n"
      << "    \".type vessa_embedded_asn_block, @object\\n\"\n"
      << "    \".size vessa_embedded_asn_block, " << image.bytes.size() << "\\n\"\n"
      << "    \"vessa_embedded_asn_block:\\n\"\n"
      << "    \".incbin \\\"" << block_path << "\\\"\\n\"\n"
      << "    \".previous\\n\");\n\n"
      << "extern \"C\" const std::uint8_t vessa_embedded_asn_block[];\n\n"
      << "namespace vessa {\n\n"
      << "AsnBlock embedded_asn_block()\n{\n"
      << "    return AsnBlock{\n"
      << "        .bytes = {vessa_embedded_asn_block, " << image.bytes.size() << "u},\n"
      << "        .range_count = " << image.range_count << "u,\n"
      << "        .record_count = " << image.record_count << "u,\n"
      << "        .build_time = " << image.build_time << "u,\n"
      << "    };\n}\n\n"
      << "} // namespace vessa\n";
    return s.str();
}

bool write_file(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::cerr << "generate_asn_block: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = read_options(argc, argv);
    if (!options) {
        std::cerr << "usage: generate_asn_block --ranges CSV --countries CSV --version TEXT --block OUT --source OUT\n";
        return 2;
    }
    const auto build_time = version_time(options->version);
    if (!build_time) {
        std::cerr << "generate_asn_block: the version " << options->version << " does not end in YYYYMMDDHH\n";
        return 1;
    }
    auto rows = read_rows(options->ranges, 4);
    auto country_rows = read_rows(options->countries, 3);
    if (!rows || !country_rows) {
        return 1;
    }
    for (const auto& row : *rows) {
        if (!number(row.rest[0])) {
            std::cerr << "generate_asn_block: unreadable AS number " << row.rest[0] << "\n";
            return 1;
        }
    }
    const auto by_start = [](const Row& a, const Row& b) { return a.first < b.first; };
    std::stable_sort(rows->begin(), rows->end(), by_start);
    std::stable_sort(country_rows->begin(), country_rows->end(), by_start);

    std::size_t clipped = 0;
    const auto ranges = without_overlaps(*rows, clipped);
    const auto countries = countries_of(ranges, *country_rows);

    // One record per AS; the name of its first row (the source gives one name per AS).
    std::unordered_map<std::uint32_t, std::size_t> record_of;
    std::vector<SourceRecord> records;
    for (const auto& row : *rows) {
        const std::uint32_t asn = *number(row.rest[0]);
        if (asn == 0 || record_of.contains(asn)) {
            continue;
        }
        SourceRecord record{.asn = asn, .country = {' ', ' '}, .name = row.rest[1]};
        if (const auto found = countries.find(asn); found != countries.end()) {
            record.country = found->second;
        }
        record_of.emplace(asn, records.size());
        records.push_back(std::move(record));
    }

    auto image = vessa::asndb::write_asn_block(ranges, std::move(records), *build_time);
    if (!image) {
        std::cerr << "generate_asn_block: " << image.error() << "\n";
        return 1;
    }
    if (!plain_path(options->block)) {
        std::cerr << "generate_asn_block: the block's path may not hold quotes, backslashes or line breaks\n";
        return 1;
    }
    const std::string source = embedding_source(options->block, *image);
    if (!write_file(options->block, image->bytes.data(), image->bytes.size())
        || !write_file(options->source, source.data(), source.size())) {
        return 1;
    }
    std::cout << "generate_asn_block: " << image->range_count << " ranges, " << image->record_count
              << " records (with the placeholder), " << image->bytes.size() << " bytes, " << clipped
              << " overlapping source rows clipped, " << countries.size() << " ASes with a country\n";
    return 0;
}
