#include "core/tls/tls_configs.hpp"
#include "core/tls/trust_anchors.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vessa {
namespace {

TEST(TlsConfigsTest, BuiltOnceAndSharedEvenUnderConcurrentFirstUse)
{
    std::vector<TlsConfig> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < seen.size(); ++index) {
        threads.emplace_back([&seen, index] { seen[index] = timing_tls_config(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& config : seen) {
        EXPECT_EQ(config, seen.front());
    }
    EXPECT_NE(timing_tls_config(), hold_tls_config());
    EXPECT_NE(web_tls_config(), dot_tls_config());
    EXPECT_EQ(web_tls_config(), web_tls_config());
}

TEST(TlsConfigsTest, CommonSettings)
{
    for (auto config : {&web_tls_config, &dot_tls_config, &timing_tls_config, &hold_tls_config}) {
        SSL_CTX* context = config()->native_handle();
        EXPECT_EQ(SSL_CTX_get_min_proto_version(context), TLS1_2_VERSION);
        EXPECT_EQ(SSL_CTX_get_verify_mode(context) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
        EXPECT_NE(SSL_CTX_get_cert_store(context), nullptr);
    }
}

TEST(TlsConfigsTest, RootStoreIsNewOnEveryCall)
{
    auto first = web_pki_root_store();
    auto second = web_pki_root_store();
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), second.get());
}

TEST(TlsConfigsTest, RootStoreHoldsTheBuiltInAnchorsOnly)
{
    // Outside a lab nothing else is added, whatever the machine's own trust folder holds.
    const auto& anchors = built_in_anchor_certificates();
    ASSERT_GT(anchors.size(), 100u);
    EXPECT_EQ(anchors.size(), built_in_trust_anchors().size());
    auto store = web_pki_root_store();
    EXPECT_EQ(static_cast<std::size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get()))), anchors.size());
    const auto bundle = trust_anchor_bundle();
    std::size_t certificates = 0;
    for (auto at = bundle.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = bundle.find("-----BEGIN CERTIFICATE-----", at + 1)) {
        ++certificates;
    }
    EXPECT_EQ(certificates, anchors.size());
}

} // namespace
} // namespace vessa
