/*
 * Builds the download addresses below a base address, compares a published version line with the
 * current version, and checks a detached Ed25519 signature. The version path goes from the file's
 * text to its first line and then to one packed number, so a single integer comparison decides.
 * The signature path brings raw or base64 input down to 64 bytes before it loads the key. The
 * functions keep no state and share only constants.
 */
#include "service/update_check.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace tavrin {

namespace {

constexpr std::string_view kSoftwarePath = "images/documents/software/";

// The key the maker signs set-up programs with. Only its public half is
// here; the private half never leaves the maker.
constexpr std::string_view kMakerPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAyXvIG9GnIo3uYlcHL12Hu5wb/W6gQN2pz1Yv4+1OZvM=\n"
    "-----END PUBLIC KEY-----\n";

constexpr size_t kEd25519SignatureSize = 64;

std::string Joined(std::string_view base, std::string_view file) {
  std::string url(base);
  if (!url.empty() && url.back() != '/')
    url += '/';
  url += kSoftwarePath;
  url += file;
  return url;
}

// An input of exactly 64 characters is taken as raw bytes before any text handling, so bytes that
// look like blanks are kept.
std::optional<std::vector<uint8_t>> SignatureBytes(std::string_view s) {
  if (s.size() == kEd25519SignatureSize)
    return std::vector<uint8_t>(s.begin(), s.end());
  // Base64 text, blanks and line ends allowed around it.
  std::string text;
  for (char c : s)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
      text += c;
  if (text.size() != 88)
    return std::nullopt;
  // 88 characters are 22 groups of four, and EVP_DecodeBlock writes three bytes for each, padding
  // included: 66. The last two come from the "==" and are cut off below.
  std::vector<uint8_t> out(66);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                static_cast<int>(text.size()));
  if (n != 66 || text[86] != '=' || text[87] != '=')
    return std::nullopt;
  out.resize(kEd25519SignatureSize);
  return out;
}

} // namespace

std::string VersionFileFirstLine(std::string_view file) {
  const size_t end = file.find_first_of("\r\n");
  std::string_view line = file.substr(0, end);
  if (line.size() > kVersionLineMax)
    line = line.substr(0, kVersionLineMax);
  return std::string(line);
}

std::optional<uint32_t> PackedVersion(std::string_view line) {
  auto digit = [&](size_t at) -> std::optional<uint32_t> {
    if (at >= line.size() || line[at] < '0' || line[at] > '9')
      return std::nullopt;
    return static_cast<uint32_t>(line[at] - '0');
  };
  const auto a = digit(0), b = digit(2), c = digit(4);
  if (!a || !b || !c)
    return std::nullopt;
  // "2.1.3" gives 2 x 65536 + 1 x 256 + 3 = 131331.
  return *a * 65536u + *b * 256u + *c;
}

bool IsNewerVersion(std::string_view latestLine, std::string_view currentVersion) {
  const auto latest = PackedVersion(VersionFileFirstLine(latestLine));
  const auto current = PackedVersion(currentVersion);
  // A version that cannot be read on either side means no update, and so do equal versions.
  return latest && current && *latest > *current;
}

std::string VersionFileUrl(std::string_view base) { return Joined(base, "TAVRIN.txt"); }
std::string SetupUrl(std::string_view base) { return Joined(base, kSetupFileName); }
std::string SignatureUrl(std::string_view base) { return SetupUrl(base) + ".sig"; }

std::string_view MakerPublicKeyPem() { return kMakerPublicKey; }

SignatureCheck VerifyDetachedSignature(std::span<const uint8_t> data, std::string_view signature,
                                       std::string_view publicKeyPem) {
  if (signature.empty())
    return SignatureCheck::Missing;
  const auto sig = SignatureBytes(signature);
  if (!sig)
    return SignatureCheck::Invalid;
  // The BIO reads the PEM text in place, so publicKeyPem must stay alive until the key is loaded.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
  if (!bio)
    return SignatureCheck::BadKey;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
    return SignatureCheck::BadKey;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 does its own hashing: the digest argument stays null and the data go in whole, in one
  // call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return SignatureCheck::BadKey;
  // Zero (mismatch) and negative results (error) both count as Invalid.
  const int ok = EVP_DigestVerify(ctx.get(), sig->data(), sig->size(), data.data(), data.size());
  return ok == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

} // namespace tavrin
