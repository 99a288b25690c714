#include "connections/KxTextLines.h"

#include <cstdio>
#include <fstream>

bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines)
{
    lines.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return !in.bad();
}

bool WriteTextLines(const std::string& fileName, const std::vector<std::string>& lines)
{
    const std::string temporary = fileName + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\r\n";
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), fileName.c_str()) == 0;
}
