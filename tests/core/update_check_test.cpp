// The update check's rules: the version comparison of the version file's
// first line, the addresses, and the detached signature of a set-up program.
#include "service/update_check.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavrin {
namespace {

// Positions count from one and whatever stands between them is ignored, so "1-9-9x" reads as
// 1.9.9. If either version lacks a digit at one of the three places, no update is reported.
TEST(UpdateCheckTest, OnlyTheDigitsAtOneThreeAndFiveCount) {
  const struct {
    const char *latest;
    const char *current;
    bool newer;
  } cases[] = {
      {"2.0.0", "1.9.9", true},      {"1.9.9", "1.9.9", false},
      {"2.0.0.123", "1.9.9", true},  {"1.9.8\r\n2.0.0", "1.9.9", false},
      {"1-9-9x", "1.9.8", true},     {"1.10.0", "1.9.9", false}, // reads 1.1.0
      {"x.y.z", "0.0.0", false},     {"2.0", "1.9.9", false},
      {"", "1.9.9", false},          {"9.9.9", "", false},
      {"2.0.0", "abc", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsNewerVersion(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
  // One byte for each digit, the first one highest, so a plain comparison of numbers orders
  // versions: 0x020000 is above 0x010909.
  EXPECT_EQ(PackedVersion("1.2.3"), 0x010203u);
  // The line is cut at 39 characters, however long it is.
  EXPECT_EQ(VersionFileFirstLine(std::string(50, '7') + "\n"), std::string(39, '7'));
  // The host may be given with or without its closing slash; the address gets exactly one.
  EXPECT_EQ(VersionFileUrl("https://h.example/"),
            "https://h.example/images/documents/software/TAVRIN.txt");
  EXPECT_EQ(SignatureUrl("https://h.example"),
            "https://h.example/images/documents/software/Tavrin_Setup.run.sig");
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The key generation allocates the key because k starts as null; the returned pointer owns and
// frees it.
Key NewKey() {
  EVP_PKEY *k = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
  EXPECT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_keygen(ctx.get(), &k), 1);
  return Key(k, &EVP_PKEY_free);
}
std::string PublicPem(EVP_PKEY *k) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), k);
  char *p = nullptr;
  // p points into the BIO's own memory, so the text is copied out before the BIO is freed.
  const long n = BIO_get_mem_data(bio.get(), &p);
  return std::string(p, static_cast<size_t>(n));
}
std::string Sign(EVP_PKEY *k, const std::vector<uint8_t> &data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing and takes the data in one call. Its
  // signature is always 64 bytes.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k);
  std::string sig(64, '\0');
  size_t len = sig.size();
  EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, data.data(),
                 data.size());
  return sig;
}
std::string Base64(const std::string &raw) {
  // Four characters for each started group of three bytes, plus the zero that EVP_EncodeBlock
  // appends: 64 bytes need 4 * 22 + 1 = 89. The returned count leaves the zero out, so the resize
  // drops it.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                reinterpret_cast<const unsigned char *>(raw.data()),
                                static_cast<int>(raw.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(UpdateCheckTest, ASetupIsTakenOnlyWithItsSignature) {
  const Key key = NewKey(), other = NewKey();
  const std::string pem = PublicPem(key.get());
  std::vector<uint8_t> setup(5000);
  for (size_t i = 0; i < setup.size(); ++i)
    setup[i] = static_cast<uint8_t>(i * 31);
  const std::string sig = Sign(key.get(), setup);

  EXPECT_EQ(VerifyDetachedSignature(setup, sig, pem), SignatureCheck::Valid);
  // The signature may also come as Base64 text with a line end.
  EXPECT_EQ(VerifyDetachedSignature(setup, Base64(sig) + "\n", pem), SignatureCheck::Valid);
  EXPECT_EQ(VerifyDetachedSignature(setup, "", pem), SignatureCheck::Missing);
  EXPECT_EQ(VerifyDetachedSignature(setup, Sign(other.get(), setup), pem), SignatureCheck::Invalid);
  // Text that is no signature at all is invalid, not missing; only an empty one counts as missing.
  EXPECT_EQ(VerifyDetachedSignature(setup, "garbage", pem), SignatureCheck::Invalid);
  std::vector<uint8_t> changed = setup;
  // A single changed bit must be enough to refuse the set-up program.
  changed[4000] ^= 1;
  EXPECT_EQ(VerifyDetachedSignature(changed, sig, pem), SignatureCheck::Invalid);
  EXPECT_EQ(VerifyDetachedSignature(setup, sig, "not a key"), SignatureCheck::BadKey);
  // The built-in key is a usable key: a foreign signature is just invalid.
  EXPECT_EQ(VerifyDetachedSignature(setup, sig), SignatureCheck::Invalid);
}

} // namespace
} // namespace tavrin
