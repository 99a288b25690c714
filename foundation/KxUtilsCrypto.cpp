#include "foundation/KxUtilsCrypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"

namespace {

constexpr std::string_view kMark = "kx1:";
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using TDigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string Hex(const unsigned char* data, unsigned n)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (unsigned i = 0; i < n; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    return s;
}

bool ReadWhole(int fd, unsigned char* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The machine key; made (owner-only) when missing. A key file that anyone but its owner
// may read or write is refused, and so is anything but a regular file at its name (a pipe
// is never waited on, a link never followed).
std::array<unsigned char, kKeySize> MachineKey()
{
    std::array<unsigned char, kKeySize> key{};
    const std::string name = SecretKeyFileName();
    std::string error;
    int fd = OpenRegularFile(name, O_RDONLY, error);
    if (fd < 0 && errno != ENOENT)
        throw std::runtime_error(error);
    if (fd < 0) {
        if (RAND_bytes(key.data(), kKeySize) != 1)
            throw std::runtime_error("No random bytes for the secret key");
        CheckOrMakeFullPath(name);
        // A fresh name of its own (owner-only, made exclusively): a fixed one could be planted,
        // or taken from under another process making the key at the same moment.
        std::string temp = name + ".XXXXXX";
        const int out = ::mkostemp(temp.data(), O_CLOEXEC);
        if (out < 0)
            throw std::runtime_error("Cannot create " + name + ": " + std::strerror(errno));
        const bool written = ::write(out, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
                             ::fsync(out) == 0;
        const int writeErrno = errno;
        ::close(out);
        // Another process may have made it first: then its key is the one.
        if (!written || ::link(temp.c_str(), name.c_str()) != 0) {
            ::unlink(temp.c_str());
            if (!written)
                throw std::runtime_error("Cannot write " + name + ": " + std::strerror(writeErrno));
        } else {
            ::unlink(temp.c_str());
            return key;
        }
        fd = OpenRegularFile(name, O_RDONLY, error);
        if (fd < 0)
            throw std::runtime_error(error);
    }
    struct stat st{};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0 &&
                    st.st_uid == ::geteuid() && st.st_size == static_cast<off_t>(kKeySize) &&
                    ReadWhole(fd, key.data(), kKeySize);
    ::close(fd);
    if (!ok)
        throw std::runtime_error(name + " is not a key only its owner may read");
    return key;
}

std::string Base64(const std::vector<unsigned char>& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

bool FromBase64(std::string_view text, std::vector<unsigned char>& bytes)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    bytes.resize(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    size_t size = static_cast<size_t>(n);
    // The decoder counts the padding as zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i)
        --size;
    bytes.resize(size);
    return true;
}

} // namespace

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr) != 1)
        return {};
    return Hex(digest, n);
}

std::string Sha256OfFile(const std::string& fileName)
{
    std::string error;
    const int fd = OpenFileToRead(fileName, error);
    if (fd < 0)
        return {};
    TDigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 16);
    ssize_t n = 0;
    while (ok && ((n = ::read(fd, buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR)))
        ok = n < 0 || EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) == 1;
    ::close(fd);
    ok = ok && n == 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1)
        return {};
    return Hex(digest, size);
}

std::string SecretKeyFileName() { return GetVolumeFolder() + "/.ZiDEZozizu-secret.key"; }

bool IsProtectedSecret(std::string_view stored) { return stored.substr(0, kMark.size()) == kMark; }

std::string ProtectSecret(std::string_view secret)
{
    if (secret.empty())
        return {};
    const auto key = MachineKey();
    std::vector<unsigned char> out(kNonceSize + secret.size() + kTagSize);
    if (RAND_bytes(out.data(), kNonceSize) != 1)
        throw std::runtime_error("No random bytes for a nonce");
    TCipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &n, reinterpret_cast<const unsigned char*>(secret.data()),
                          static_cast<int>(secret.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + n, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + secret.size()) != 1)
        throw std::runtime_error("Cannot seal a secret");
    return std::string(kMark) + Base64(out);
}

std::string UnprotectSecret(std::string_view stored, std::string* why)
{
    if (!IsProtectedSecret(stored))
        return std::string(stored);
    const auto notOpened = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return std::string();
    };
    std::vector<unsigned char> bytes;
    if (!FromBase64(stored.substr(kMark.size()), bytes) || bytes.size() < kNonceSize + kTagSize)
        return notOpened("the sealed text is damaged");
    std::array<unsigned char, kKeySize> key;
    try {
        key = MachineKey();
    } catch (const std::exception& e) {
        return notOpened(e.what());
    }
    const size_t size = bytes.size() - kNonceSize - kTagSize;
    std::string plain(size, '\0');
    TCipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, bytes.data() + kNonceSize,
                          static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes.data() + kNonceSize + size) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &n) != 1)
        return notOpened("the sealed text does not open with " + SecretKeyFileName());
    return plain;
}
