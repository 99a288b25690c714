// Hashes and protected secrets over libcrypto.
//
// A secret (a password the operator typed) is never written in the clear: ProtectSecret
// seals it with AES-256-GCM under the machine key, a random key in
// "<volume>/.ZiDEZozizu-secret.key" that only its owner may read (made on first need; what
// is not a regular file at its name is refused, never waited on), and gives printable text
// that settings files may hold. UnprotectSecret opens it again; a value without the mark is
// taken as a secret written in the clear by an older run and returned as it is, so the next
// save protects it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The SHA-256 of a file's bytes as 64 lower-case hex digits; "" when it cannot be read (a
// pipe or a device at the name is refused, never waited on).
std::string Sha256OfFile(const std::string& fileName);
// The same of a byte string.
std::string Sha256Hex(std::string_view bytes);

// "<volume>/.ZiDEZozizu-secret.key".
std::string SecretKeyFileName();

// The sealed text ("kx1:" + base64 of nonce, cipher text and tag); an empty secret stays
// empty. Raises std::runtime_error when the machine key cannot be made or read.
std::string ProtectSecret(std::string_view secret);
// The secret; a sealed text that does not open (the machine key unreadable or another
// machine's, damage) gives "", and why it did not into *why when given.
std::string UnprotectSecret(std::string_view stored, std::string* why = nullptr);
// Whether a stored value is sealed.
bool IsProtectedSecret(std::string_view stored);
