#include "core/upnp/soap.hpp"

#include <charconv>

#include "core/common/utf8.hpp"
#include "core/upnp/xml_reader.hpp"

namespace vessa::upnp {
namespace {

// Values are escaped as little as gateways expect: '&' and '<' only.
void append_escaped(std::string& out, std::string_view value)
{
    for (const char c : value) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else {
            out += c;
        }
    }
}

std::uint32_t fault_code(std::string_view body)
{
    const auto text = first_element_text(body, "errorCode");
    if (!text) {
        return 0;
    }
    const std::string_view digits = trim_unicode_space(*text);
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || digits.front() == '-') {
        return 0;
    }
    return code;
}

} // namespace

std::string soap_envelope(std::string_view service_type, std::string_view action, const SoapArguments& arguments)
{
    std::string body = "<?xml version=\"1.0\"?>\r\n";
    body += "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
    body += action;
    body += " xmlns:u=\"";
    body += service_type;
    body += "\">";
    for (const auto& [name, value] : arguments) {
        body += '<';
        body += name;
        body += '>';
        append_escaped(body, value);
        body += "</";
        body += name;
        body += '>';
    }
    body += "</u:";
    body += action;
    body += "></s:Body></s:Envelope>";
    return body;
}

boost::asio::awaitable<std::expected<std::string, SoapFailure>> soap_call(const UpnpHttpClient& client,
    std::shared_ptr<ScanPacer> pacer, ParsedUrl control_url, std::string service_type, std::string action,
    SoapArguments arguments)
{
    const auto permit = co_await pacer_wait(std::move(pacer));
    HttpRequest request;
    request.method = HttpMethod::post;
    request.url = std::move(control_url);
    request.headers = {
        {"Content-Type", "text/xml; charset=\"utf-8\""},
        {"SOAPAction", "\"" + service_type + "#" + action + "\""},
        {"Connection", "close"},
    };
    request.body = soap_envelope(service_type, action, arguments);
    auto response = co_await http_send(client, std::move(request));
    if (!response) {
        co_return std::unexpected(SoapFailure{0});
    }
    auto body = co_await read_body_limited(*response);
    if (!body) {
        co_return std::unexpected(SoapFailure{0});
    }
    const unsigned status = response->status();
    if (status >= 200 && status <= 299) {
        co_return std::move(*body);
    }
    co_return std::unexpected(SoapFailure{fault_code(*body)});
}

std::map<std::string, std::string, std::less<>> parse_soap_values(std::string_view body)
{
    std::map<std::string, std::string, std::less<>> values;
    std::size_t at = 0;
    for (int found = 0; found < 200; ++found) {
        const std::size_t open = body.find("<New", at);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = body.find('>', open);
        if (close == std::string_view::npos) {
            break;
        }
        at = close + 1;
        const std::string_view name = body.substr(open + 1, close - open - 1);
        if (name.find_first_of("/ \t\r\n") != std::string_view::npos) {
            continue;
        }
        const std::string end_tag = "</" + std::string(name) + ">";
        const std::size_t end = body.find(end_tag, at);
        if (end == std::string_view::npos) {
            continue;
        }
        std::string value = decode_xml_entities(trim_unicode_space(body.substr(at, end - at)));
        at = end + end_tag.size();
        if (!value.empty()) {
            values.try_emplace(std::string(name), std::move(value));
        }
    }
    return values;
}

} // namespace vessa::upnp
