#include "core/promo/promo_envelope.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/base64.hpp"
#include "tests/support/promo_signer.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::promo {
namespace {

using test::envelope_text;
using test::PromoSigner;

class PromoEnvelopeTest : public ::testing::Test {
protected:
    std::expected<PromoConfig, std::string> verify(const std::string& text) const
    {
        return verify_promo_envelope(text, *key);
    }

    PromoSigner signer = PromoSigner::build_key();
    std::expected<PromoVerifyingKey, std::string> key = promo_verifying_key(signer.public_key_base64());
};

TEST_F(PromoEnvelopeTest, TheBuildKeyVerifiesASignedPayload)
{
    ASSERT_TRUE(promo_verifying_key()) << "test builds carry the test key";
    const auto config = verify_promo_envelope(signer.envelope(R"({"version":7,"items":[]})"), *promo_verifying_key());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->version, 7U);
    EXPECT_TRUE(config->items.empty());
    // An empty payload object is the built-in configuration.
    EXPECT_EQ(verify(signer.envelope("{}"))->items, builtin_promo_items());
}

TEST_F(PromoEnvelopeTest, KeyErrors)
{
    EXPECT_EQ(promo_verifying_key("").error(), "public key must be 32 bytes");
    EXPECT_EQ(promo_verifying_key(encode_base64(std::string(31, 'k'))).error(), "public key must be 32 bytes");
    EXPECT_FALSE(promo_verifying_key("IRbsz9QbLrcfKJeNUSS73JHoC1jOoAMwt0iQ_DX51eM="));
}

TEST_F(PromoEnvelopeTest, EveryTamperingIsRefused)
{
    const std::string payload = R"({"version":3})";
    const std::string good_payload = encode_base64(payload);
    const std::string signature = signer.sign_payload(payload);
    const std::string good_signature = encode_base64(signature);
    // A payload whose Base64 has characters the URL-safe alphabet writes differently.
    const std::string wide_payload = R"({"version":3,"items":[{"id":"x","name":"\u00ff\u00fe>>>???"}]})";
    const std::string wide_text = encode_base64(wide_payload);
    ASSERT_NE(wide_text.find_first_of("+/"), std::string::npos);
    std::string url_safe = wide_text;
    for (char& c : url_safe) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    std::string unpadded = good_payload;
    ASSERT_EQ(unpadded.back(), '=');
    while (unpadded.back() == '=') {
        unpadded.pop_back();
    }
    std::string pad_bits = good_payload; // "...=" : set the unused low bits of the last data character
    const std::size_t last = pad_bits.find('=') - 1;
    pad_bits[last] = static_cast<char>(pad_bits[last] + 1);
    ASSERT_TRUE(decode_base64_strict(good_payload));
    ASSERT_FALSE(decode_base64_strict(pad_bits));

    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    const std::string wrong_key = encode_base64(PromoSigner::fresh().sign_payload(payload));
    const std::string reindented = encode_base64("{ \"version\": 3 }");
    const Case cases[] = {
        {"url-safe payload", envelope_text(url_safe, good_signature), "bad payload"},
        {"unpadded payload", envelope_text(unpadded, good_signature), "bad payload"},
        {"pad bits", envelope_text(pad_bits, good_signature), "bad payload"},
        {"line break", envelope_text(good_payload.substr(0, 4) + "\\n" + good_payload.substr(4), good_signature), "bad payload"},
        {"unpadded signature", envelope_text(good_payload, good_signature.substr(0, good_signature.size() - 2)), "bad signature"},
        {"63 bytes", envelope_text(good_payload, encode_base64(signature.substr(0, 63))), "bad signature"},
        {"65 bytes", envelope_text(good_payload, encode_base64(signature + "x")), "bad signature"},
        {"wrong key", envelope_text(good_payload, wrong_key), "signature does not match"},
        {"no prefix", envelope_text(good_payload, encode_base64(signer.sign_raw(payload))), "signature does not match"},
        {"re-indented", envelope_text(reindented, good_signature), "signature does not match"},
        {"second payload", R"({"payload":")" + good_payload + R"(","payload":")" + good_payload + R"(","signature":")" + good_signature + R"("})", "unsigned or malformed"},
        {"no signature", R"({"payload":")" + good_payload + R"("})", "unsigned or malformed"},
        {"trailing text", envelope_text(good_payload, good_signature) + "x", "unsigned or malformed"},
        {"number", R"({"payload":1,"signature":")" + good_signature + R"("})", "unsigned or malformed"},
        {"not json", "payload", "unsigned or malformed"},
    };
    for (const Case& c : cases) {
        const auto config = verify(c.text);
        ASSERT_FALSE(config) << c.name;
        EXPECT_EQ(config.error(), c.error) << c.name;
    }
    // The same faults in the signature text.
    std::string url_safe_signature = good_signature;
    for (char& c : url_safe_signature) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    if (url_safe_signature != good_signature) {
        EXPECT_EQ(verify(envelope_text(good_payload, url_safe_signature)).error(), "bad signature");
    }
    const auto extra = verify(R"({"note":"hi","payload":")" + good_payload + R"(","signature":")" + good_signature + R"("} )");
    ASSERT_TRUE(extra) << extra.error();
    EXPECT_EQ(extra->version, 3U);
}

TEST_F(PromoEnvelopeTest, ThePayloadIsReadOnlyAfterTheSignature)
{
    for (std::string_view payload : {R"({"version":-1})", R"({"version":1.5})", "not json"}) {
        const auto config = verify(signer.envelope(payload));
        ASSERT_FALSE(config);
        EXPECT_TRUE(config.error().starts_with("not a valid config: ")) << config.error();
    }
    // Garbage under a wrong signature is reported as the signature's fault.
    EXPECT_EQ(verify(envelope_text(encode_base64("not json"), encode_base64(std::string(64, 's')))).error(),
        "signature does not match");
}

TEST_F(PromoEnvelopeTest, OpeningAFileVerifiesItAgain)
{
    test::TempDir folder;
    const auto write = [&](std::string_view name, std::string_view content) {
        std::ofstream(folder.path() / name, std::ios::binary) << content;
        return folder.path() / name;
    };
    EXPECT_EQ(open_promo_envelope(write("good.json", signer.envelope(R"({"version":4})")), *key)->version, 4U);
    EXPECT_FALSE(open_promo_envelope(folder.path() / "missing.json", *key));
    EXPECT_FALSE(open_promo_envelope(write("empty.json", ""), *key));
    EXPECT_FALSE(open_promo_envelope(write("latin1.json", "{\"payload\":\"\xe9\"}"), *key));
    std::string edited = signer.envelope(R"({"version":4})");
    edited[20] = edited[20] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(open_promo_envelope(write("edited.json", edited), *key));
    EXPECT_FALSE(open_promo_envelope(write("other.json", PromoSigner::fresh().envelope("{}")), *key));
}

} // namespace
} // namespace vessa::promo
