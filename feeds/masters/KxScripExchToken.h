// TScripExchTokens: exchange token to scrip number, the lookup on the road of every tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TScripExchTokens {
public:
    struct TPair {
        int32_t ScripNo;
        int32_t Token;
    };

    // Appends a pair; lookups see it after the next Sort.
    void Add(int32_t scripNo, int32_t token) { FPairs.push_back({scripNo, token}); }
    // Orders the pairs by token; equal tokens keep their load order.
    void Sort();
    // The scrip number paired with the token (the first loaded of equal tokens); -1 when absent.
    int32_t GetScripNo(int32_t token) const;
    // Adds (ScripNo, ExchToken) of every master record whose token is above 0, then sorts.
    // A missing or unreadable file adds what it could; LastError tells what went wrong.
    // True when the whole file was read (a trailing fragment aside).
    bool LoadFromFile(const std::string& fileName);
    void Clear() { FPairs.clear(); }

    int32_t Count() const { return static_cast<int32_t>(FPairs.size()); }
    // Empty after a clean load; else the open or read failure, or the trailing fragment.
    std::string LastError;

private:
    std::vector<TPair> FPairs;
};
