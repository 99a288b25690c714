#include "platform/qt/LibZipArchive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

class LibZipArchive final : public ZipArchive {
public:
    explicit LibZipArchive(zip_t* archive) : FArchive(archive)
    {
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            TZipEntry e;
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
                e.Name = st.name ? st.name : "";
                e.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
            }
            e.Directory = !e.Name.empty() && e.Name.back() == '/';
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0 &&
                system == ZIP_OPSYS_UNIX)
                e.Link = S_ISLNK(attributes >> 16);
            FEntries.push_back(std::move(e));
        }
    }
    ~LibZipArchive() override { zip_discard(FArchive); }

    const std::vector<TZipEntry>& Entries() const override { return FEntries; }

    bool Extract(size_t index, const std::string& fileName, std::string& error) override
    {
        zip_file_t* in = zip_fopen_index(FArchive, index, 0);
        if (!in) {
            error = zip_strerror(FArchive);
            return false;
        }
        TNewFile out;
        if (!out.Create(fileName, error)) {
            zip_fclose(in);
            error = "Cannot create " + error;
            return false;
        }
        std::vector<char> buffer(1 << 16);
        uint64_t total = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
            if (n < 0) {
                error = zip_file_strerror(in);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // Never more than the archive announced, whatever the data holds.
            if (total + static_cast<uint64_t>(n) > FEntries[index].Size) {
                error = "Entry " + CutOutsideText(FEntries[index].Name) + " is larger than its stored size";
                ok = false;
                break;
            }
            if (!WriteAllAt(out.Fd(), buffer.data(), static_cast<size_t>(n), total)) {
                error = "Cannot write " + fileName + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            total += static_cast<uint64_t>(n);
        }
        if (ok && total != FEntries[index].Size) {
            error = "Entry " + CutOutsideText(FEntries[index].Name) + " is not of its stored size";
            ok = false;
        }
        if (zip_fclose(in) != 0 && ok) {
            error = "Entry " + CutOutsideText(FEntries[index].Name) + " is damaged";
            ok = false;
        }
        if (ok && !out.Commit(false, error)) {
            error = "Cannot write " + error;
            ok = false;
        }
        return ok;
    }

private:
    zip_t* FArchive;
    std::vector<TZipEntry> FEntries;
};

} // namespace

void InstallLibZipOpener()
{
    SetZipOpener([](const std::string& fileName, std::string& error) -> std::unique_ptr<ZipArchive> {
        // Opened by us, so that a pipe at the name is refused, never waited on; libzip owns
        // the descriptor once it took the archive.
        const int fd = OpenFileToRead(fileName, error);
        if (fd < 0)
            return nullptr;
        int code = 0;
        zip_t* archive = zip_fdopen(fd, ZIP_CHECKCONS, &code);
        if (!archive) {
            ::close(fd);
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            error = zip_error_strerror(&e);
            zip_error_fini(&e);
            return nullptr;
        }
        return std::make_unique<LibZipArchive>(archive);
    });
}
