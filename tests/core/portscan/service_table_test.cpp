#include "core/portscan/service_table.hpp"

#include <gtest/gtest.h>

#include "core/httptiming/response_head.hpp"

namespace vessa::portscan {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string mysql_greeting(std::string_view version)
{
    std::string payload = "\x0a" + std::string(version) + std::string("\0\x08\0\0\0abcdefgh\0", 14) + std::string(16, 'x');
    std::string packet;
    packet.push_back(static_cast<char>(payload.size()));
    packet += std::string("\0\0\0", 3);
    return packet + payload;
}

TEST(ServiceTableTest, ServicesAreNamedFromWhatTheySay)
{
    struct Case {
        std::uint16_t port;
        std::string bytes;
        ServiceMatch expected;
    };
    const std::string long_line = std::string(300, 'a');
    const Case cases[] = {
        {2222, "SSH-2.0-OpenSSH_9.6\r\n", {"SSH-2.0-OpenSSH_9.6", "ssh", true}},
        {22, "", {std::nullopt, "ssh", false}},
        {24, "", {std::nullopt, std::nullopt, false}},
        {12345, "", {std::nullopt, std::nullopt, false}},
        {25, "220 mail.lab.test ESMTP Postfix\r\n", {"220 mail.lab.test ESMTP Postfix", "smtp", true}},
        {2525, "220 (vsFtpd 3.0.3)\r\n", {"220 (vsFtpd 3.0.3)", "ftp", true}},
        {21, "220 Welcome\r\n", {"220 Welcome", "ftp", true}},
        {2525, "220 Welcome\r\n", {"220 Welcome", "smtp", true}},
        {6380, "-ERR unknown command 'GET'\r\n", {"-ERR unknown command 'GET'", "redis", true}},
        {6379, "+PONG\r\n", {"+PONG", "redis", true}},
        {110, "+OK POP3 ready\r\n", {"+OK POP3 ready", "pop3", true}},
        {143, "* OK IMAP4rev1 ready\r\n", {"* OK IMAP4rev1 ready", "imap", true}},
        {5900, "RFB 003.008\n", {"RFB 003.008", "vnc", true}},
        {8081, "HTTP/1.1 400 Bad Request\r\n", {"HTTP/1.1 400 Bad Request", "http", true}},
        {3306, mysql_greeting("8.0.36"), {"8.0.36", "mysql", true}},
        {4433, std::string("\x16\x03\x01\x00\x05", 5), {std::nullopt, "tls", true}},
        {23, std::string("\xff\xfd\x18", 3), {std::nullopt, "telnet", true}},
        {9999, "hello\x01\x7f\xc3\xa9 there\r\nsecond", {"hello there", std::nullopt, false}},
        {9999, long_line, {std::string(120, 'a'), std::nullopt, false}},
        {80, "   \r\n", {std::nullopt, "http", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identify_service(c.port, bytes_of(c.bytes)), c.expected) << c.port << " " << c.bytes;
    }
}

TEST(ServiceTableTest, WellKnownPortsAndProbes)
{
    EXPECT_EQ(service_for_port(8443), "https");
    EXPECT_EQ(service_for_port(27017), "mongodb");
    EXPECT_EQ(service_for_port(2), std::nullopt);
    EXPECT_EQ(probe_kind_for_port(8009), ProbeKind::listen);
    EXPECT_EQ(probe_kind_for_port(8888), ProbeKind::http);
    EXPECT_EQ(probe_kind_for_port(993), ProbeKind::tls);
    EXPECT_EQ(probe_kind_for_port(6379), ProbeKind::redis);
}

TEST(ServiceTableTest, ResponseHeadsNeedTheBlankLineAndAStatus)
{
    using httptiming::header_value;
    using httptiming::parse_response_head;
    const auto head = parse_response_head("HTTP/1.1 301 Moved\r\nSERVER:  lab-httpd \r\nbroken\r\n\r\nbody");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 301);
    EXPECT_EQ(header_value(head->headers, "server"), "lab-httpd");
    EXPECT_FALSE(parse_response_head("HTTP/1.1 200 OK\r\nServer: x\r\n"));
    EXPECT_FALSE(parse_response_head("SIP/2.0 200 OK\r\n\r\n"));
    EXPECT_FALSE(parse_response_head("HTTP/1.1 OK\r\n\r\n"));
    EXPECT_FALSE(parse_response_head("HTTP/1.1\r\n\r\n"));
}

} // namespace
} // namespace vessa::portscan
