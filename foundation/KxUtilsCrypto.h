// Hashes and protected secrets over libcrypto.
//
// A secret (a password the operator typed) is never written in the clear: ProtectSecret
// seals it with AES-256-GCM under the machine key, a random key in
// "<volume>/.ZiDEZozizu-secret.key" that only its owner may read (made on first need), and
// gives printable text that settings files may hold. UnprotectSecret opens it again; a value
// without the mark is taken as a secret written in the clear by an older run and returned as
// it is, so the next save protects it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The SHA-256 of a file's bytes as 64 lower-case hex digits; "" when it cannot be read.
std::string Sha256OfFile(const std::string& fileName);
// The same of a byte string.
std::string Sha256Hex(std::string_view bytes);

// "<volume>/.ZiDEZozizu-secret.key".
std::string SecretKeyFileName();

// The sealed text ("kx1:" + base64 of nonce, cipher text and tag); an empty secret stays
// empty. Raises std::runtime_error when the machine key cannot be made or read.
std::string ProtectSecret(std::string_view secret);
// The secret; a sealed text that does not open (another machine's key, damage) gives "".
std::string UnprotectSecret(std::string_view stored);
// Whether a stored value is sealed.
bool IsProtectedSecret(std::string_view stored);
