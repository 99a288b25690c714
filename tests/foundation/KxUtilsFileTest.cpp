// Whole reads at an offset: the count read tells where the file ended, -1 a failure.
#include "foundation/KxUtilsFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/foundation/KxTestFolder.h"

TEST(UtilsFile, ReadAllAtReadsWhatLiesThereAndStopsWhereTheFileEnds)
{
    TTestFolder folder;
    folder.Write("f", "abcdef");
    const int fd = ::open((folder / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct TCase {
        size_t Want;
        uint64_t At;
        std::string Got;
    };
    for (const TCase& c : {TCase{4, 1, "bcde"}, TCase{10, 3, "def"}, TCase{2, 6, ""}, TCase{0, 0, ""}}) {
        std::string out(c.Want, '\0');
        const ssize_t n = ReadAllAt(fd, out.data(), c.Want, c.At);
        ASSERT_GE(n, 0);
        EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), c.Got) << c.Want << " at " << c.At;
    }
    ::close(fd);
    char byte;
    EXPECT_EQ(ReadAllAt(fd, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}
