#include "core/holdtest/hold_exchange.hpp"

#include <algorithm>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/common/address_text.hpp"
#include "core/holdtest/http1_reader.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::holdtest {

namespace asio = boost::asio;

namespace {

using Clock = MonotonicClock;

// The reader's facts go into the record, and onto the stream what it must know for the next one.
void finish_exchange(Exchange& record, const Http1Reader& reader, HoldStream& stream, const HoldContext& context,
    ExchangeEnd end, std::optional<std::string> error)
{
    record.status = reader.status;
    record.challenged = reader.mitigated || (reader.status && (*reader.status == 403 || *reader.status == 429));
    if (reader.status && *reader.status >= 300 && *reader.status <= 399) {
        record.location = reader.location;
    }
    record.end = end;
    record.error = std::move(error);
    record.done_ms = elapsed_ms(context.started);
    if (reader.close) {
        stream.closed = true;
    }
    if (reader.keep_alive_secs) {
        stream.keep_alive_secs = reader.keep_alive_secs;
    }
}

// A read's end that is no error of the network: the peer closed the TLS session properly.
bool is_orderly_end(const boost::system::error_code& error)
{
    return error == asio::error::eof;
}

} // namespace

ExchangeSettings exchange_settings_for(ExchangePhase phase)
{
    using std::chrono::milliseconds;
    switch (phase) {
    case ExchangePhase::burst:
        return {phase, milliseconds(25'000), milliseconds(5'000), false};
    case ExchangePhase::idle:
        return {phase, milliseconds(25'000), std::nullopt, false};
    case ExchangePhase::control:
    case ExchangePhase::paced:
        return {phase, milliseconds(12'000), milliseconds(5'000), true};
    }
    return {};
}

ExchangeEnd exchange_end_from_io(const boost::system::error_code& error)
{
    if (error == asio::error::connection_reset || error == asio::error::connection_aborted) {
        return ExchangeEnd::reset;
    }
    if (error == asio::error::timed_out) {
        return ExchangeEnd::timeout;
    }
    // A peer that ends the connection without TLS's closing message is an unexpected end.
    if (error == asio::error::broken_pipe || error == asio::ssl::error::stream_truncated || error == asio::error::eof) {
        return ExchangeEnd::closed;
    }
    return ExchangeEnd::failed;
}

std::string hold_request(const HoldContext& context, const std::string& path)
{
    std::string host = context.host;
    if (context.host_ip && context.host_ip->is_v6()) {
        host = "[" + address_text(*context.host_ip) + "]";
    }
    return "GET " + path + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" + "User-Agent: " + context.user_agent + "\r\n" +
           "Accept: */*\r\n" + "Accept-Encoding: identity\r\n" + "Connection: keep-alive\r\n" + "\r\n";
}

std::size_t keep_pending(HoldStream& stream, std::string_view bytes)
{
    const std::size_t room = kMostPendingBytes - std::min(kMostPendingBytes, stream.pending.size());
    const std::size_t taken = std::min(room, bytes.size());
    stream.pending.append(bytes.substr(0, taken));
    return taken;
}

asio::awaitable<Exchange> run_hold_exchange(const HoldContext& context, HoldStream& stream, std::string path,
    std::vector<ByteSample>& samples, ExchangeSettings settings)
{
    const Instant start = Clock::now();
    Exchange record;
    record.conn = stream.index;
    record.phase = settings.phase;
    record.sent = true;
    record.sent_ms = elapsed_ms(context.started);

    const std::string request = hold_request(context, path);
    auto write = asio::async_write(*stream.tls, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
    auto written = co_await with_time_limit(settings.total, std::move(write));
    if (!written) {
        record.end = ExchangeEnd::timeout;
        record.done_ms = elapsed_ms(context.started);
        co_return record;
    }
    if (auto [error, size] = *written; error) {
        record.end = exchange_end_from_io(error);
        record.error = error.message();
        record.done_ms = elapsed_ms(context.started);
        co_return record;
    }

    Http1Reader reader;
    Instant last_arrival = start;
    bool silence_waived = false;
    const std::string carried = std::exchange(stream.pending, std::string());
    if (!carried.empty()) {
        auto fed = http1_feed(reader, carried);
        if (fed.kind == FeedResult::Kind::complete) {
            stream.pending = std::move(fed.following);
            finish_exchange(record, reader, stream, context, ExchangeEnd::complete, std::nullopt);
            co_return record;
        }
        if (fed.kind == FeedResult::Kind::failed) {
            finish_exchange(record, reader, stream, context, ExchangeEnd::failed, std::move(fed.failure));
            co_return record;
        }
    }

    std::vector<char> buffer(kExchangeReadBytes);
    while (true) {
        const auto now = Clock::now();
        const auto since_start = now - start;
        if (since_start >= settings.total) {
            finish_exchange(record, reader, stream, context, ExchangeEnd::timeout, std::nullopt);
            co_return record;
        }
        auto wait = settings.total - since_start;
        if (settings.silence && !silence_waived) {
            const auto quiet_for = now - last_arrival;
            if (quiet_for >= *settings.silence) {
                if (settings.stop_on_silence) {
                    finish_exchange(record, reader, stream, context, ExchangeEnd::timeout, "silence");
                    co_return record;
                }
                // Burst and idle exchanges only note the stall and keep waiting for the total limit.
                silence_waived = true;
            } else {
                wait = std::min<Clock::duration>(wait, *settings.silence - quiet_for);
            }
        }
        auto read_some = stream.tls->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        auto read = co_await with_time_limit(wait, std::move(read_some));
        if (!read) {
            continue;
        }
        auto [error, size] = *read;
        if (size > 0) {
            const std::uint32_t at = elapsed_ms(context.started);
            if (!record.first_byte_ms) {
                record.first_byte_ms = at;
            }
            record.last_byte_ms = at;
            record.bytes += size;
            last_arrival = Clock::now();
            silence_waived = false;
            samples.push_back(ByteSample{at, stream.index, static_cast<std::uint32_t>(size)});
            auto fed = http1_feed(reader, std::string_view(buffer.data(), size));
            if (fed.kind == FeedResult::Kind::complete) {
                keep_pending(stream, fed.following);
                finish_exchange(record, reader, stream, context, ExchangeEnd::complete, std::nullopt);
                co_return record;
            }
            if (fed.kind == FeedResult::Kind::failed) {
                finish_exchange(record, reader, stream, context, ExchangeEnd::failed, std::move(fed.failure));
                co_return record;
            }
        }
        if (!error) {
            continue;
        }
        stream.closed = true;
        if (is_orderly_end(error)) {
            finish_exchange(record, reader, stream, context,
                reader.reads_until_close() ? ExchangeEnd::complete : ExchangeEnd::server_closed, std::nullopt);
            co_return record;
        }
        ExchangeEnd end = exchange_end_from_io(error);
        if (end == ExchangeEnd::closed && reader.reads_until_close()) {
            end = ExchangeEnd::complete;
        }
        finish_exchange(record, reader, stream, context, end, error.message());
        co_return record;
    }
}

asio::awaitable<std::optional<QuietEnd>> watch_idle_connection(HoldStream& stream, std::uint32_t seconds)
{
    const Instant deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<char> buffer(kQuietReadBytes);
    while (true) {
        const auto now = Clock::now();
        if (now >= deadline) {
            co_return std::nullopt;
        }
        if (stream.pending.size() >= kMostPendingBytes) {
            // Enough is kept for the next exchange; the rest waits in the socket.
            co_await sleep_for(deadline - now);
            co_return std::nullopt;
        }
        const std::size_t room = std::min(buffer.size(), kMostPendingBytes - stream.pending.size());
        auto read_some = stream.tls->async_read_some(asio::buffer(buffer.data(), room), asio::as_tuple(asio::use_awaitable));
        auto read = co_await with_time_limit(deadline - now, std::move(read_some));
        if (!read) {
            co_return std::nullopt;
        }
        auto [error, size] = *read;
        if (size > 0) {
            keep_pending(stream, std::string_view(buffer.data(), size));
        }
        if (!error) {
            continue;
        }
        stream.closed = true;
        if (is_orderly_end(error)) {
            co_return QuietEnd{ExchangeEnd::server_closed, std::nullopt};
        }
        ExchangeEnd end = exchange_end_from_io(error);
        // A close that comes when the server said it would is the server's own, not a cut.
        if (end == ExchangeEnd::closed && stream.keep_alive_secs && *stream.keep_alive_secs <= seconds) {
            end = ExchangeEnd::server_closed;
        }
        co_return QuietEnd{end, error.message()};
    }
}

} // namespace vessa::holdtest
