#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/KxUtilsCrypto.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"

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

    // A key that others may read is not used, and the caller hears why.
    ::chmod(SecretKeyFileName().c_str(), 0644);
    std::string why;
    EXPECT_EQ(UnprotectSecret(sealed, &why), "");
    EXPECT_EQ(why, SecretKeyFileName() + " is not a key only its owner may read");
    EXPECT_THROW(ProtectSecret("x"), std::runtime_error);
}

// The key is made under a fresh name of its own: what stands at any name beside it (another
// process's key in the making, a link someone planted) is neither removed nor followed.
TEST(UtilsCrypto, TheKeyIsMadeUnderANameOfItsOwn)
{
    TTestVolume volume;
    const std::filesystem::path key = SecretKeyFileName();
    std::filesystem::create_directories(key.parent_path());
    const std::filesystem::path victim = volume.Folder() / "victim";
    std::ofstream(victim) << "victim";
    std::ofstream(key.string() + ".tmp") << "another process's";
    std::filesystem::create_symlink(victim, key.string() + ".XXXXXX");

    const std::string sealed = ProtectSecret("pass");
    EXPECT_EQ(UnprotectSecret(sealed), "pass");
    std::ifstream other(key.string() + ".tmp"), through(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another process's");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(through), {}), "victim");
    size_t beside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(key.parent_path()))
        beside += entry.path().filename().string().rfind(key.filename().string() + ".", 0) == 0;
    EXPECT_EQ(beside, 2u) << "no new file left beside the key";
}

// A pipe at the machine key's name or at a file to hash is refused at once, never opened.
TEST(UtilsCrypto, APipeAtTheKeyOrAtAHashedFileIsNeverWaitedOn)
{
    TTestVolume volume;
    const std::string sealed = ProtectSecret("proxy password");
    ASSERT_EQ(::unlink(SecretKeyFileName().c_str()), 0);
    TTestPipe key(SecretKeyFileName());
    TTestPipe package(volume.Folder() / "package");
    ASSERT_TRUE(key.Made() && package.Made());

    std::string why;
    EXPECT_EQ(UnprotectSecret(sealed, &why), "");
    EXPECT_EQ(why, SecretKeyFileName() + ": a named pipe, not a regular file");
    EXPECT_THROW(ProtectSecret("x"), std::runtime_error);
    EXPECT_EQ(Sha256OfFile(volume.Folder() / "package"), "");
    EXPECT_FALSE(key.Opened());
    EXPECT_FALSE(package.Opened());
}

} // namespace
