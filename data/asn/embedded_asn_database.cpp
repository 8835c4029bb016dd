#include "data/asn/embedded_asn_database.hpp"

namespace vessa {

void install_embedded_asn_database()
{
    install_asn_database(embedded_asn_block());
}

} // namespace vessa
