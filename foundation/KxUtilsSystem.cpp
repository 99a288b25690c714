#include "foundation/KxUtilsSystem.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

#ifndef KX_FILE_VERSION
#error "KX_FILE_VERSION comes from the project's version (foundation/CMakeLists.txt)"
#endif

namespace {

#define KX_VERSION_PREFIX "KxFileVersion="
// The prefix is taken from this array itself, so no second copy of it stands in the binary.
__attribute__((used)) const char kxFileVersionMarker[] = KX_VERSION_PREFIX KX_FILE_VERSION;
constexpr size_t kPrefixLength = sizeof(KX_VERSION_PREFIX) - 1;
#undef KX_VERSION_PREFIX
constexpr size_t kMaxVersionLength = 64;

bool IsVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The version after a prefix found at text[at]: digits and dots closed by a zero byte.
// npos when what follows is something else; 0 when the text ends too soon to tell.
size_t VersionAt(std::string_view text, size_t at, size_t& length)
{
    size_t i = at + kPrefixLength;
    while (i < text.size() && IsVersionChar(text[i]) && i - at - kPrefixLength <= kMaxVersionLength)
        ++i;
    if (i == text.size())
        return 0;
    length = i - at - kPrefixLength;
    return text[i] == '\0' && length > 0 && length <= kMaxVersionLength ? at + kPrefixLength : std::string_view::npos;
}

} // namespace

std::string_view FileVersionMarkerPrefix() { return {kxFileVersionMarker, kPrefixLength}; }

std::string ReadFileVersionMarker(const std::string& fileName)
{
    std::string error;
    const int fd = OpenFileToRead(fileName, error);
    if (fd < 0)
        return {};
    const std::string_view prefix = FileVersionMarkerPrefix();
    // Chunks overlap by a marker's length, so a marker across two reads is still seen whole.
    const size_t keep = kPrefixLength + kMaxVersionLength + 1;
    std::string window;
    std::vector<char> chunk(1 << 20);
    std::string found;
    ssize_t n;
    while (found.empty() && (n = ::read(fd, chunk.data(), chunk.size())) > 0) {
        window.append(chunk.data(), static_cast<size_t>(n));
        for (size_t at = window.find(prefix); at != std::string::npos; at = window.find(prefix, at + 1)) {
            size_t length = 0;
            const size_t start = VersionAt(window, at, length);
            if (start == 0)
                break; // cut by the chunk's end: the kept tail holds it for the next round
            if (start != std::string_view::npos) {
                found = window.substr(start, length);
                break;
            }
        }
        if (window.size() > keep)
            window.erase(0, window.size() - keep);
    }
    ::close(fd);
    return found;
}

std::string GetPrevExeFileName()
{
    const std::string exe = GetExeFileName();
    return ChangeFileExt(exe, ".prev" + ExtractFileExt(exe));
}

std::string GetUpdateSettingsFileName() { return ChangeFileExt(GetExeFileName(), ".upgrade.ini"); }

std::string GetExeFileVersion(bool previous)
{
    return previous ? ReadFileVersionMarker(GetPrevExeFileName())
                    : std::string(kxFileVersionMarker + kPrefixLength);
}

std::string GetDeployerVersion(std::string_view fileName)
{
    if (fileName.empty())
        return "xx.xx";
    const std::string folder = ExtractFilePath(fileName);
    const std::string suffix = ChangeFileExt(ExtractFileName(fileName), "") + "ExtractFileInfo.xml";
    std::vector<std::string> matches;
    if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name.size() >= suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix))
                matches.emplace_back(name);
        }
        ::closedir(d);
    }
    if (matches.empty())
        return GetExeFileVersion(false);
    const std::string& last = *std::max_element(matches.begin(), matches.end());
    const size_t front = last.size() - suffix.size();
    return front > 0 ? last.substr(0, front - 1) : std::string();
}

int32_t PickLocalIPAddress(const ifaddrs* list, std::string& address)
{
    address.clear();
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        if ((ntohl(a.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &a, text, sizeof text)) {
            address = text;
            return 0;
        }
    }
    return 2;
}

int32_t GetLocalIPAddress(std::string& address)
{
    address.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 1;
    const int32_t result = PickLocalIPAddress(list, address);
    ::freeifaddrs(list);
    return result;
}

std::string GetExeBaseName() { return ChangeFileExt(ExtractFileName(GetExeFileName()), ""); }

int32_t CompareVersions(std::string_view a, std::string_view b, int32_t def)
{
    std::vector<std::string> pa;
    std::vector<std::string> pb;
    SplitToList('.', a, pa);
    SplitToList('.', b, pb);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int32_t x = i < pa.size() ? StrToIntDef(pa[i], 0) : 0;
        const int32_t y = i < pb.size() ? StrToIntDef(pb[i], 0) : 0;
        if (x != y)
            return x > y ? 1 : 2;
    }
    return def;
}
