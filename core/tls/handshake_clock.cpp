#include "core/tls/handshake_clock.hpp"

namespace vessa {

namespace {

int handshake_clock_index()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

HandshakeClock::HandshakeClock(SSL* connection) : connection_(connection)
{
    SSL_set_ex_data(connection_, handshake_clock_index(), this);
    SSL_set_info_callback(connection_, &HandshakeClock::on_info);
}

HandshakeClock::~HandshakeClock()
{
    SSL_set_info_callback(connection_, nullptr);
    SSL_set_ex_data(connection_, handshake_clock_index(), nullptr);
}

void HandshakeClock::on_info(const SSL* connection, int where, int)
{
    if ((where & SSL_CB_HANDSHAKE_DONE) == 0) {
        return;
    }
    auto* clock = static_cast<HandshakeClock*>(SSL_get_ex_data(connection, handshake_clock_index()));
    if (clock != nullptr && !clock->done_) {
        clock->done_ = MonotonicClock::now();
    }
}

} // namespace vessa
