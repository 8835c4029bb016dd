// The one translation unit that compiles Asio's TLS stream implementation.
#include <boost/asio/ssl/impl/src.hpp>
