#include "core/mdns/dns_message.hpp"

#include "core/common/ascii_text.hpp"
#include "core/common/utf8.hpp"

namespace vessa::mdns {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t u16_at(Bytes bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

TxtData read_txt(Bytes data)
{
    TxtData txt;
    std::size_t offset = 0;
    while (offset < data.size()) {
        const std::size_t length = data[offset];
        ++offset;
        if (length == 0) {
            continue;
        }
        if (length > data.size() - offset) {
            break;
        }
        const std::string text = utf8_lossy(
            std::string_view(reinterpret_cast<const char*>(data.data() + offset), length));
        offset += length;
        const auto equals = text.find('=');
        if (equals == std::string::npos) {
            txt.pairs.emplace_back(ascii_lowercase(text), std::string());
        } else {
            txt.pairs.emplace_back(ascii_lowercase(text.substr(0, equals)), text.substr(equals + 1));
        }
    }
    return txt;
}

MdnsRecordData read_data(Bytes message, std::uint16_t type, std::size_t start, std::size_t length)
{
    const Bytes data = message.subspan(start, length);
    switch (type) {
    case kTypeA:
        if (length == 4) {
            AData a;
            std::copy(data.begin(), data.end(), a.address.begin());
            return a;
        }
        break;
    case kTypeAaaa:
        if (length == 16) {
            AaaaData aaaa;
            std::copy(data.begin(), data.end(), aaaa.address.begin());
            return aaaa;
        }
        break;
    case kTypePtr:
        if (auto target = read_dns_name(message, start)) {
            return PtrData{std::move(target->name)};
        }
        break;
    case kTypeSrv:
        if (length >= 7) {
            if (auto target = read_dns_name(message, start + 6)) {
                return SrvData{std::move(target->name), u16_at(message, start + 4)};
            }
        }
        break;
    case kTypeTxt:
        return read_txt(data);
    default:
        break;
    }
    return OtherData{};
}

} // namespace

bool encode_dns_name(std::string_view name, std::vector<std::uint8_t>& out)
{
    while (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    std::vector<std::uint8_t> encoded;
    std::size_t start = 0;
    for (;;) {
        const auto dot = name.find('.', start);
        const auto label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63) {
            return false;
        }
        encoded.push_back(static_cast<std::uint8_t>(label.size()));
        encoded.insert(encoded.end(), label.begin(), label.end());
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    encoded.push_back(0);
    out.insert(out.end(), encoded.begin(), encoded.end());
    return true;
}

std::vector<std::uint8_t> build_mdns_query(std::uint16_t id, std::span<const Question> questions)
{
    std::vector<std::uint8_t> message;
    message.reserve(64);
    put_u16(message, id);
    put_u16(message, 0);
    put_u16(message, 0); // question count, set below
    for (int i = 0; i < 3; ++i) {
        put_u16(message, 0);
    }
    std::uint16_t count = 0;
    for (const auto& question : questions) {
        if (!encode_dns_name(question.name, message)) {
            continue;
        }
        put_u16(message, question.type);
        put_u16(message, 0x8001); // IN, unicast response wanted
        ++count;
    }
    message[4] = static_cast<std::uint8_t>(count >> 8);
    message[5] = static_cast<std::uint8_t>(count & 0xff);
    return message;
}

std::vector<std::uint8_t> build_dns_query(std::uint16_t id, std::string_view name, std::uint16_t type)
{
    std::vector<std::uint8_t> message;
    put_u16(message, id);
    put_u16(message, 0x0100); // recursion desired
    put_u16(message, 1);
    for (int i = 0; i < 3; ++i) {
        put_u16(message, 0);
    }
    if (!encode_dns_name(name, message)) {
        return {};
    }
    put_u16(message, type);
    put_u16(message, 1);
    return message;
}

std::optional<ReadName> read_dns_name(Bytes message, std::size_t offset)
{
    std::string name;
    std::optional<std::size_t> after_first_pointer;
    std::size_t jumps = 0;
    while (offset < message.size()) {
        const std::uint8_t length = message[offset];
        if (length == 0) {
            return ReadName{std::move(name), after_first_pointer.value_or(offset + 1)};
        }
        if ((length & 0xC0) == 0xC0) {
            if (offset + 1 >= message.size() || ++jumps > kMaxPointerJumps) {
                return std::nullopt;
            }
            const std::size_t target = static_cast<std::size_t>(length & 0x3F) << 8 | message[offset + 1];
            // A pointer may only point back to what came before it: a forward pointer could reach
            // bytes not yet read as a name, and a pointer to itself would never end.
            if (target >= offset) {
                return std::nullopt;
            }
            if (!after_first_pointer) {
                after_first_pointer = offset + 2;
            }
            offset = target;
            continue;
        }
        if (length >= 64) {
            return std::nullopt;
        }
        if (length > message.size() - offset - 1) {
            return std::nullopt;
        }
        if (!name.empty()) {
            name.push_back('.');
        }
        append_utf8_lossy(name, std::string_view(reinterpret_cast<const char*>(message.data() + offset + 1), length));
        if (name.size() > kMaxNameChars) {
            return std::nullopt;
        }
        offset += 1 + length;
    }
    return std::nullopt;
}

std::optional<MdnsMessage> parse_mdns_message(Bytes message)
{
    if (message.size() < 12) {
        return std::nullopt;
    }
    MdnsMessage parsed;
    parsed.id = u16_at(message, 0);
    const std::uint16_t flags = u16_at(message, 2);
    parsed.isResponse = (flags & 0x8000) != 0;
    parsed.resultCode = static_cast<std::uint8_t>(flags & 0x0F);
    const std::size_t questions = u16_at(message, 4);
    const std::size_t records = std::size_t{u16_at(message, 6)} + u16_at(message, 8) + u16_at(message, 10);
    if (questions > kMaxQuestions || records > kMaxRecords) {
        return std::nullopt;
    }
    std::size_t offset = 12;
    for (std::size_t i = 0; i < questions; ++i) {
        auto name = read_dns_name(message, offset);
        if (!name || name->next + 4 > message.size()) {
            return std::nullopt;
        }
        parsed.questions.push_back({std::move(name->name), u16_at(message, name->next)});
        offset = name->next + 4;
    }
    for (std::size_t i = 0; i < records; ++i) {
        auto name = read_dns_name(message, offset);
        if (!name || name->next + 10 > message.size()) {
            break;
        }
        const std::uint16_t type = u16_at(message, name->next);
        const std::size_t length = u16_at(message, name->next + 8);
        const std::size_t start = name->next + 10;
        if (length > message.size() - start) {
            break;
        }
        parsed.records.push_back({std::move(name->name), type, read_data(message, type, start, length)});
        offset = start + length;
    }
    return parsed;
}

} // namespace vessa::mdns
