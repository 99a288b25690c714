#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/KxUtilsCrypto.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

TEST(UtilsCrypto, Sha256OfBytesAndFiles)
{
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    TTestFolder folder;
    folder.Write("f", std::string(200'000, 'z'));
    EXPECT_EQ(Sha256OfFile(folder / "f"), Sha256Hex(std::string(200'000, 'z')));
    EXPECT_EQ(Sha256OfFile(folder / "missing"), "");
}

TEST(UtilsCrypto, SecretsAreSealedWithAnOwnerOnlyKey)
{
    TTestVolume volume;
    const std::string sealed = ProtectSecret("pa;ss word");
    EXPECT_TRUE(IsProtectedSecret(sealed));
    EXPECT_EQ(sealed.find("pa;ss"), std::string::npos);
    EXPECT_EQ(UnprotectSecret(sealed), "pa;ss word");
    EXPECT_NE(ProtectSecret("pa;ss word"), sealed); // a fresh nonce each time
    struct stat st{};
    ASSERT_EQ(::stat(SecretKeyFileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A value written in the clear reads as it is; an empty one stays empty.
    EXPECT_EQ(UnprotectSecret("plain"), "plain");
    EXPECT_EQ(ProtectSecret(""), "");
    // Damage does not open.
    std::string bad = sealed;
    bad[bad.size() - 3] = bad[bad.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UnprotectSecret(bad), "");
    EXPECT_EQ(UnprotectSecret("kx1:!!"), "");

    // A key that others may read is not used.
    ::chmod(SecretKeyFileName().c_str(), 0644);
    EXPECT_EQ(UnprotectSecret(sealed), "");
    EXPECT_THROW(ProtectSecret("x"), std::runtime_error);
}

} // namespace
