// System helpers: versions, the machine's address, the executable's name, version order.
//
// The file version is compiled in from the project's version and stored in the binary
// behind a marker, so the version of another copy of the program (the kept previous one)
// is read from its file without running it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ifaddrs;

// The version of this program (previous false) or of its kept previous copy (true); the
// previous copy without a readable version gives "".
std::string GetExeFileVersion(bool previous);
// The kept previous copy: the executable's name with ".prev" before its extension, if any
// ("ZiDEZozizu" -> "ZiDEZozizu.prev", "X.exe" -> "X.prev.exe").
std::string GetPrevExeFileName();
// The self-update's addresses: the executable's name with ".upgrade.ini" for its extension
// ("ZiDEZozizu" -> "ZiDEZozizu.upgrade.ini"). No archive may write it.
std::string GetUpdateSettingsFileName();
// The version marked in a program file, "" when it holds none or cannot be read (a pipe at
// the name is refused, never waited on).
std::string ReadFileVersionMarker(const std::string& fileName);
// What the marker starts with in a program file.
std::string_view FileVersionMarkerPrefix();

// The version the deployer put in front of "<base name>ExtractFileInfo.xml" beside the
// file: "2.4_ZiDEZozizuExtractFileInfo.xml" gives "2.4". With several, the last by name
// decides; with none, GetExeFileVersion(false); an empty file name gives "xx.xx".
std::string GetDeployerVersion(std::string_view fileName);

// The machine's first IPv4 address that is up and not a loopback: 0 done, 1 the interface
// list cannot be read, 2 there is no such address (address left empty).
int32_t GetLocalIPAddress(std::string& address);
// The same choice over a given interface list.
int32_t PickLocalIPAddress(const ifaddrs* list, std::string& address);

// The executable's file name without folder and extension.
std::string GetExeBaseName();

// Dotted versions compared part by part as integers (0 when missing or not a number):
// 1 when a is higher, 2 when b is higher, def when equal.
int32_t CompareVersions(std::string_view a, std::string_view b, int32_t def);
