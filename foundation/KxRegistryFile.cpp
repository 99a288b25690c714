#include "foundation/KxRegistryFile.h"

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"

namespace {

std::string SectionOf(TRegistryRoot root, std::string_view keyPath)
{
    std::string s = root == TRegistryRoot::CurrentUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
    return s.append(keyPath);
}

} // namespace

std::string RegistryFileName() { return GetVolumeFolder() + "/.ZiDEZozizu-registry.ini"; }

bool RegistryReadValue(TRegistryRoot root, std::string_view keyPath, std::string_view name, std::string& value)
{
    const TIniFile ini(RegistryFileName());
    const std::string section = SectionOf(root, keyPath);
    if (!ini.ValueExists(section, name))
        return false;
    value = ini.ReadString(section, name, "");
    return true;
}

void RegistryWriteValue(TRegistryRoot root, std::string_view keyPath, std::string_view name, std::string_view value)
{
    TIniFile(RegistryFileName()).WriteString(SectionOf(root, keyPath), name, value);
}
