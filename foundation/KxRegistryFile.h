// The registry's stand-in: an INI file in the volume, "<volume>/.ZiDEZozizu-registry.ini".
// A key path under a root is the section "<root name>\<key path>", for example
// [HKEY_CURRENT_USER\SOFTWARE\Varnholt\Corvane\User]; each value is a key of that section
// holding its text. A missing file holds nothing (and so gives nothing to migrate).
#pragma once

#include <string>
#include <string_view>

enum class TRegistryRoot { CurrentUser, LocalMachine };

std::string RegistryFileName();

// False, leaving value alone, when the file, the key path or the value is missing.
bool RegistryReadValue(TRegistryRoot root, std::string_view keyPath, std::string_view name, std::string& value);
// Raises EIniFileError when the file cannot be written.
void RegistryWriteValue(TRegistryRoot root, std::string_view keyPath, std::string_view name, std::string_view value);
