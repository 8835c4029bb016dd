// The promotion refresh against the lab's maker service: what is stored, what is refused on the
// wire (every tampering, a downgrade, oversized and non-text bodies, error statuses), and how the
// attempt record holds back downloads.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/base64.hpp"
#include "core/promo/promo_envelope.hpp"
#include "core/promo/promo_refresh.hpp"
#include "tests/lab/maker_service_lab.hpp"
#include "tests/support/promo_signer.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::promo {
namespace {

constexpr std::uint64_t kNow = 1'800'000'000;
const std::string kPromoPath = "/api/apps/promo";

class PromoRefreshLabTest : public lab::MakerServiceLabTest {
protected:
    PromoPass pass(std::uint64_t now = kNow, const std::string* key = nullptr)
    {
        return on_client([&] {
            return run_promo_refresh_pass(cache, {std::string(lab::kLabMakerOrigin) + kPromoPath}, now, key);
        });
    }

    void serve(std::string body) { service->set_reply(kPromoPath, lab::json_reply(std::move(body))); }

    std::optional<std::string> read(const std::filesystem::path& path) const
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    void write(const std::filesystem::path& path, std::string_view text) const
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    test::TempDir folder;
    std::filesystem::path cache = folder.path() / "nested" / "data" / "promo-cache.json";
    test::PromoSigner signer = test::PromoSigner::build_key();
};

TEST_F(PromoRefreshLabTest, StoresAVerifiedEnvelopeAndRecordsTheAttempt)
{
    const std::string v2 = signer.envelope(R"({"version":2})");
    serve(v2);
    EXPECT_EQ(pass(), PromoPass::refreshed); // the missing folder is created with its parents
    EXPECT_EQ(read(cache), v2);
    EXPECT_EQ(read(folder.path() / "nested" / "data" / "promo-cache.attempt"), std::to_string(kNow) + " ok");
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kPromoPath);
    EXPECT_NE(requests[0].head.find("User-Agent: Tavrin-Apps\r\n"), std::string::npos);

    // Within 24 hours of an "ok": no request at all.
    EXPECT_EQ(pass(kNow + 100), PromoPass::recently_tried);
    EXPECT_EQ(service->request_count(kPromoPath), 1U);

    // The same text again writes only the record; an equal version with other text is refused.
    EXPECT_EQ(pass(kNow + 90'000), PromoPass::refreshed);
    EXPECT_EQ(read(cache), v2);
    serve(signer.envelope(R"({"version":2,"items":[]})"));
    EXPECT_EQ(pass(kNow + 200'000), PromoPass::failed);
    EXPECT_EQ(read(cache), v2);

    // A lower version is refused and the cache kept; a higher one replaces it.
    serve(signer.envelope(R"({"version":1})"));
    EXPECT_EQ(pass(kNow + 300'000), PromoPass::failed);
    EXPECT_EQ(read(cache), v2);
    EXPECT_EQ(read(promo_attempt_path(cache)), std::to_string(kNow + 300'000) + " fail");
    EXPECT_EQ(open_promo_envelope(cache, *promo_verifying_key())->version, 2U);
    const std::string v3 = signer.envelope(R"({"version":3})");
    serve(v3);
    EXPECT_EQ(pass(kNow + 400'000), PromoPass::refreshed);
    EXPECT_EQ(read(cache), v3);
}

// The newest accepted version is remembered apart from the cache: without the cache, or with a
// damaged one, an older signed envelope or other content under that version is still refused,
// and only the same envelope (or a newer one) brings the cache back.
TEST_F(PromoRefreshLabTest, ALostCacheOpensNoWayToAnOlderEnvelope)
{
    const std::string v5 = signer.envelope(R"({"version":5})");
    serve(v5);
    ASSERT_EQ(pass(), PromoPass::refreshed);

    struct Case {
        std::string name;
        std::optional<std::string> cache_text; // none: the cache file is deleted
        std::string served;
        PromoPass outcome;
    };
    const Case cases[] = {
        {"older, cache deleted", std::nullopt, signer.envelope(R"({"version":4})"), PromoPass::failed},
        {"older, cache damaged", "damaged", signer.envelope(R"({"version":1})"), PromoPass::failed},
        {"same version, other content, cache deleted", std::nullopt, signer.envelope(R"({"version":5,"items":[]})"),
            PromoPass::failed},
        {"the same envelope, cache deleted", std::nullopt, v5, PromoPass::refreshed},
    };
    std::uint64_t now = kNow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now += kPromoOkWindowS;
        if (c.cache_text) {
            write(cache, *c.cache_text);
        } else {
            std::filesystem::remove(cache);
        }
        serve(c.served);
        EXPECT_EQ(pass(now), c.outcome);
        EXPECT_EQ(read(cache), c.outcome == PromoPass::refreshed ? std::optional(c.served) : c.cache_text);
    }
    EXPECT_EQ(read(promo_seen_path(cache)).value_or("").substr(0, 2), "5 ");
}

TEST_F(PromoRefreshLabTest, EveryBadDownloadLeavesTheCacheAndRecordsAFailure)
{
    const std::string cached = signer.envelope(R"({"version":5})");
    write(cache, cached);
    const std::string payload = R"({"version":9})";
    const std::string good_payload = encode_base64(payload);
    const std::string signature = signer.sign_payload(payload);
    std::string url_safe = encode_base64(R"({"version":9,"items":[{"id":"\u00ff>>>??"}]})");
    for (char& c : url_safe) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    std::string pad_bits = good_payload;
    pad_bits[pad_bits.find('=') - 1] += 1;
    // The signature's own text: its padding dropped, or an unused low bit of its last character set.
    const std::string good_signature = encode_base64(signature);
    const std::string unpadded_signature = good_signature.substr(0, good_signature.find('='));
    std::string signature_pad_bits = good_signature;
    {
        constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        char& last = signature_pad_bits[signature_pad_bits.find('=') - 1];
        last = kAlphabet[kAlphabet.find(last) ^ 1];
    }
    std::string big_payload = R"({"version":9,"pad":")" + std::string(200'000, 'p') + R"("})";

    struct Case {
        std::string name;
        lab::MakerReply reply;
    };
    const Case cases[] = {
        {"url-safe", lab::json_reply(test::envelope_text(url_safe, encode_base64(signature)))},
        {"unpadded", lab::json_reply(test::envelope_text(good_payload.substr(0, good_payload.find('=')), encode_base64(signature)))},
        {"pad bits", lab::json_reply(test::envelope_text(pad_bits, encode_base64(signature)))},
        {"unpadded signature", lab::json_reply(test::envelope_text(good_payload, unpadded_signature))},
        {"signature pad bits", lab::json_reply(test::envelope_text(good_payload, signature_pad_bits))},
        {"63-byte signature", lab::json_reply(test::envelope_text(good_payload, encode_base64(signature.substr(0, 63))))},
        {"65-byte signature", lab::json_reply(test::envelope_text(good_payload, encode_base64(signature + "!")))},
        {"wrong key", lab::json_reply(test::PromoSigner::fresh().envelope(payload))},
        {"downgrade", lab::json_reply(signer.envelope(R"({"version":4})"))},
        {"500", lab::json_reply(signer.envelope(payload), 500)},
        {"not text", lab::json_reply(signer.envelope(payload) + "\xff")},
        {"declared 262,145", lab::MakerReply{.body = signer.envelope(payload), .declared_length = 262'145}},
        {"300,000 undeclared", lab::MakerReply{.body = signer.envelope(big_payload) + std::string(300'000, ' '), .close_delimited = true}},
        {"10 MB", lab::json_reply(std::string(10'000'000, ' '))},
    };
    std::uint64_t now = kNow;
    for (const Case& c : cases) {
        now += kPromoFailWindowS;
        service->set_reply(kPromoPath, c.reply);
        EXPECT_EQ(pass(now), PromoPass::failed) << c.name;
        EXPECT_EQ(read(cache), cached) << c.name;
        EXPECT_EQ(read(promo_attempt_path(cache)), std::to_string(now) + " fail") << c.name;
    }
    EXPECT_EQ(service->request_count(kPromoPath), std::size(cases));

    // Within the hour after a failure nothing is asked; after it, a good download is stored.
    serve(signer.envelope(payload));
    EXPECT_EQ(pass(now + kPromoFailWindowS - 1), PromoPass::recently_tried);
    EXPECT_EQ(pass(now + kPromoFailWindowS), PromoPass::refreshed);
    EXPECT_EQ(read(cache), signer.envelope(payload));
}

TEST_F(PromoRefreshLabTest, BodySizeLimitAndDamagedCache)
{
    // Exactly 262,144 bytes (white space may follow the envelope) is accepted.
    std::string exact = signer.envelope(R"({"version":1,"pad":")" + std::string(190'000, 'p') + R"("})");
    ASSERT_LT(exact.size(), kPromoEnvelopeCap);
    exact.append(kPromoEnvelopeCap - exact.size(), ' ');
    write(cache, "damaged");
    serve(exact);
    EXPECT_EQ(pass(), PromoPass::refreshed);
    EXPECT_EQ(read(cache), exact); // a cache that does not verify has no version to protect
}

TEST_F(PromoRefreshLabTest, AttemptRecordsThatDoNotHoldBack)
{
    serve(signer.envelope("{}"));
    const std::string records[] = {std::to_string(kNow - 100), "ok " + std::to_string(kNow - 100),
        std::to_string(kNow + 50) + " ok", "x ok", std::to_string(kNow - 3'700) + " fail",
        std::to_string(kNow - 90'000) + " ok", std::to_string(kNow - 3'700) + " OK"};
    for (const std::string& record : records) {
        write(promo_attempt_path(cache), record);
        EXPECT_EQ(pass(), PromoPass::refreshed) << record;
    }
    for (const std::string& record : {"+" + std::to_string(kNow - 100) + " fail", std::to_string(kNow - 100) + " ok extra",
             std::to_string(kNow - 3'000) + " OK"}) {
        write(promo_attempt_path(cache), record);
        EXPECT_EQ(pass(), PromoPass::recently_tried) << record;
    }
    EXPECT_EQ(service->request_count(kPromoPath), std::size(records));
}

TEST_F(PromoRefreshLabTest, WithoutAKeyNothingIsAskedOrRecorded)
{
    serve(signer.envelope("{}"));
    const std::string no_key;
    EXPECT_EQ(pass(kNow, &no_key), PromoPass::no_key);
    EXPECT_EQ(service->requests().size(), 0U);
    EXPECT_FALSE(std::filesystem::exists(promo_attempt_path(cache)));
    // No endpoint (a build without the maker's host): nothing is asked either.
    EXPECT_EQ(on_client([&] { return run_promo_refresh_pass(cache, promo_endpoints(), kNow); }), PromoPass::refreshed)
        << "test builds name the lab's maker host";
    EXPECT_EQ(on_client([&] { return run_promo_refresh_pass(cache, {}, kNow + 90'000); }), PromoPass::failed);
    EXPECT_EQ(service->request_count(kPromoPath), 1U);
    EXPECT_EQ(on_client([&] { return run_promo_refresh_pass(cache, {"http://tavrin.lab.test/api/apps/promo"}, kNow + 200'000); }),
        PromoPass::failed);
    EXPECT_EQ(service->request_count(kPromoPath), 1U);
}

} // namespace
} // namespace vessa::promo
