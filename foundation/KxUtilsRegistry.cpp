#include "foundation/KxUtilsRegistry.h"

#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kIntSection = "MUSR";
constexpr const char* kStringSection = "MUSRS";

bool& ConversionMode()
{
    static bool mode = false;
    return mode;
}

} // namespace

std::string SettingsFileName() { return GetExePath() + "PersonalDetails_Reg.sdc"; }

std::string ConversionFileName() { return GetExePath() + "Conversion.dat"; }

void WriteUserInt(std::string_view key, int32_t value)
{
    TIniFile(SettingsFileName()).WriteInteger(kIntSection, key, value);
}

void WriteUserIntUnsynced(std::string_view key, int32_t value)
{
    TIniFile ini(SettingsFileName());
    ini.SyncOnSave = false;
    ini.WriteInteger(kIntSection, key, value);
}

int32_t ReadUserInt(std::string_view key, int32_t def)
{
    TIniFile ini(SettingsFileName());
    if (ini.ValueExists(kIntSection, key) || !ConversionMode())
        return ini.ReadInteger(kIntSection, key, def);
    std::string text;
    const int32_t value = RegistryReadValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, key, text)
                              ? StrToIntDef(Trim(text), def)
                              : def;
    ini.WriteInteger(kIntSection, key, value);
    return value;
}

void WriteUserString(std::string_view key, std::string_view value)
{
    TIniFile(SettingsFileName()).WriteString(kStringSection, key, value);
}

std::string ReadUserString(std::string_view key, std::string_view def)
{
    TIniFile ini(SettingsFileName());
    if (ini.ValueExists(kStringSection, key) || !ConversionMode())
        return ini.ReadString(kStringSection, key, def);
    std::string value(def);
    RegistryReadValue(TRegistryRoot::LocalMachine, kSettingsRegistryKey, key, value);
    ini.WriteString(kStringSection, key, value);
    return value;
}

void CheckSettingsConversion()
{
    ConversionMode() = !TIniFile(ConversionFileName()).ReadBool(kApplicationTitle, "Conversion", false);
}

bool SettingsConversionMode() { return ConversionMode(); }

void MarkSettingsConverted()
{
    TIniFile ini(ConversionFileName());
    if (!ini.SectionExists(kApplicationTitle))
        ini.WriteBool(kApplicationTitle, "Conversion", true);
}
