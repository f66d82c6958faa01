#pragma once
// The program's update check: the version file published on the maker's web
// server, its comparison with the program's own version, the addresses of
// the version file and the set-up program, and the check of the set-up
// program's detached signature against the maker's public key built into the
// program (Ed25519, OpenSSL's libcrypto).
//
// Version file: its first line starts with the version as three single
// decimal digits at characters 1, 3 and 5 ("2.0.0", the characters between
// them are not looked at); at most 39 characters of it count. Packed for the
// comparison: first x 65536 + second x 256 + third. A line without a digit
// at one of the three places is never newer.
//
// Set-up program (Linux): an executable file (a self-extracting installer)
// beside its detached signature, the same name with ".sig" appended: the 64
// bytes of an Ed25519 signature over the file's bytes, raw or in base64.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

constexpr size_t kVersionLineMax = 39;

// The first line of a version file (up to the first CR or LF, at most 39
// characters).
std::string VersionFileFirstLine(std::string_view file);
// The packed version of a line, nullopt when a digit is missing.
std::optional<uint32_t> PackedVersion(std::string_view line);
// The latest version's line is newer than the current version text.
bool IsNewerVersion(std::string_view latestLine, std::string_view currentVersion);

// The addresses on the maker's web server (the host setting, "https://..."):
// base + "images/documents/software/TAVRIN.txt" and ".../Tavrin_Setup.run";
// the signature is the set-up's address + ".sig".
std::string VersionFileUrl(std::string_view base);
std::string SetupUrl(std::string_view base);
std::string SignatureUrl(std::string_view base);
inline constexpr const char *kSetupFileName = "Tavrin_Setup.run";

// The maker's public key (PEM) that set-up programs are signed with.
std::string_view MakerPublicKeyPem();

enum class SignatureCheck { Valid, Invalid, Missing, BadKey };
// Checks `signature` (64 raw bytes or their base64 text) over `data` with
// the PEM public key; Missing for an empty signature.
SignatureCheck VerifyDetachedSignature(std::span<const uint8_t> data, std::string_view signature,
                                       std::string_view publicKeyPem = MakerPublicKeyPem());

} // namespace tavrin
