/*
 * Tests the system helpers: version comparison, reading a version marker embedded in a binary, the
 * previous copy's file name and version, a deployer version taken from an info file beside the
 * program, and picking the local IPv4 address. Files live in temporary test folders. A hand-built
 * ifaddrs chain checks the address choice apart from the machine's own interfaces.
 */
#include "foundation/KxUtilsSystem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <filesystem>

#include "KxTestFolder.h"
#include "KxTestPipe.h"

namespace fs = std::filesystem;

TEST(UtilsSystem, CompareVersions)
{
    // A result of 1 means a is newer and 2 means b is newer; def is returned when they are equal,
    // and missing parts count 0, so "2.0" and "2.0.0" give 7.
    struct Case { const char* a; const char* b; int32_t def; int32_t result; };
    const Case cases[] = {
        {"1.5.505.582", "1.5.600", 0, 2},
        {"2.0", "2.0.0", 7, 7},
        {"1.10", "1.9", 0, 1},
        {"1.x.3", "1.0.2", 0, 1},  // a part that is no number counts 0
        {"", "0", 5, 5},
        {"1.0.1", "1", 9, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b, c.def), c.result) << c.a << " / " << c.b;
}

TEST(UtilsSystem, VersionOfThisProgramAndOfItsPreviousCopy)
{
    const std::string version = GetExeFileVersion(false);
    ASSERT_FALSE(version.empty());
    // The running binary carries the marker that another copy's reader finds.
    EXPECT_EQ(ReadFileVersionMarker("/proc/self/exe"), version);

    // With the program at bin/ZiDEZozizu in the volume, the previous copy is that name with .prev
    // appended.
    TTestVolume volume("bin/ZiDEZozizu");
    EXPECT_EQ(GetPrevExeFileName(), volume.Folder() / "bin/ZiDEZozizu.prev");
    EXPECT_EQ(GetExeFileVersion(true), ""); // no previous copy
    {
        // A pipe in its place is refused, never waited on.
        TTestPipe pipe(GetPrevExeFileName());
        ASSERT_TRUE(pipe.Made());
        EXPECT_EQ(GetExeFileVersion(true), "");
        // The pipe was never opened, so the reader checks the file's type before opening it.
        EXPECT_FALSE(pipe.Opened());
    }
    fs::remove(GetPrevExeFileName());
    // A copy of the running binary carries the same marker, so its version matches.
    fs::copy_file("/proc/self/exe", GetPrevExeFileName());
    EXPECT_EQ(GetExeFileVersion(true), version);

    // When the name has an extension, .prev goes before it, and the base name drops the extension.
    SetExeFileName(volume.Folder() / "bin/ZiDEZozizu.exe");
    EXPECT_EQ(GetPrevExeFileName(), volume.Folder() / "bin/ZiDEZozizu.prev.exe");
    EXPECT_EQ(GetExeBaseName(), "ZiDEZozizu");
}

TEST(UtilsSystem, MarkerReaderSkipsLookalikesAndSeesAcrossChunks)
{
    TTestFolder f;
    const std::string prefix(FileVersionMarkerPrefix());
    // A bare prefix, one followed by other text, then the version across the 1 MiB read.
    std::string bytes = prefix + std::string(1, '\0') + prefix + "abc" + std::string(1, '\0');
    // Padding to (1<<20)-5 starts the real marker 5 bytes before the boundary, so its prefix and
    // version straddle two reads; the two lookalikes before it must be passed over.
    bytes.resize((1u << 20) - 5, 'x');
    bytes += prefix + "3.1.4" + std::string(1, '\0') + "tail";
    f.Write("prog", bytes);
    EXPECT_EQ(ReadFileVersionMarker(f / "prog"), "3.1.4");

    f.Write("cut", prefix + "3.1"); // ends before the version is closed
    EXPECT_EQ(ReadFileVersionMarker(f / "cut"), "");
    // A missing file gives an empty version rather than failing.
    EXPECT_EQ(ReadFileVersionMarker(f / "missing"), "");
}

TEST(UtilsSystem, DeployerVersionFromTheInfoFileBesideTheProgram)
{
    TTestFolder f;
    const std::string exe = f / "ZiDEZozizu";
    // An empty program path gives the fixed "xx.xx"; without an info file the program's own
    // version is used.
    EXPECT_EQ(GetDeployerVersion(""), "xx.xx");
    EXPECT_EQ(GetDeployerVersion(exe), GetExeFileVersion(false)); // no info file

    f.Write("2.4_ZiDEZozizuExtractFileInfo.xml", "");
    // The version is the part of the info file's name before the separator and the program's base
    // name; "_" and "-" both serve.
    EXPECT_EQ(GetDeployerVersion(exe), "2.4");
    EXPECT_EQ(GetDeployerVersion(f / "ZiDEZozizu.exe"), "2.4"); // the extension is no part of the base
    f.Write("2.5-zidezozizuextractfileinfo.XML", "");           // matched regardless of case
    EXPECT_EQ(GetDeployerVersion(exe), "2.5");
    f.Write("OtherExtractFileInfo.xml", "");
    // A file for another base name is ignored, and of the two matching files 2.5 is taken.
    EXPECT_EQ(GetDeployerVersion(exe), "2.5");
}

TEST(UtilsSystem, LocalAddressIsTheFirstUpNonLoopbackIPv4)
{
    sockaddr_in v4[4] {};
    const char* texts[] = {"127.0.0.1", "127.0.1.1", "10.1.2.3", "192.168.1.9"};
    for (int i = 0; i < 4; ++i) {
        v4[i].sin_family = AF_INET;
        inet_pton(AF_INET, texts[i], &v4[i].sin_addr);
    }
    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    char lo[] = "lo", eth[] = "eth0", down[] = "eth1", wlan[] = "wlan0";
    ifaddrs last{nullptr, wlan, IFF_UP, reinterpret_cast<sockaddr*>(&v4[3]), nullptr, {}, nullptr};
    ifaddrs up{&last, eth, IFF_UP, reinterpret_cast<sockaddr*>(&v4[2]), nullptr, {}, nullptr};
    ifaddrs ipv6{&up, eth, IFF_UP, reinterpret_cast<sockaddr*>(&v6), nullptr, {}, nullptr};
    ifaddrs noAddress{&ipv6, eth, IFF_UP, nullptr, nullptr, {}, nullptr};
    ifaddrs isDown{&noAddress, down, 0, reinterpret_cast<sockaddr*>(&v4[3]), nullptr, {}, nullptr};
    ifaddrs hostName{&isDown, eth, IFF_UP, reinterpret_cast<sockaddr*>(&v4[1]), nullptr, {}, nullptr};
    // Each node points to the next, so the chain is built from its end backwards.
    ifaddrs loop{&hostName, lo, IFF_UP | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&v4[0]), nullptr, {}, nullptr};

    std::string address = "old";
    EXPECT_EQ(PickLocalIPAddress(&loop, address), 0);
    EXPECT_EQ(address, "10.1.2.3");
    // With the qualifying node down and the chain cut after it, no candidate is left: the result
    // is 2 and the old address is cleared.
    up.ifa_next = nullptr;
    up.ifa_flags = 0;
    EXPECT_EQ(PickLocalIPAddress(&loop, address), 2);
    EXPECT_EQ(address, "");

    // The machine's own list gives an address or says there is none.
    const int32_t status = GetLocalIPAddress(address);
    // Either outcome is accepted, since the host running the test may have no such interface.
    EXPECT_TRUE((status == 0 && !address.empty()) || (status == 2 && address.empty())) << status;
}
