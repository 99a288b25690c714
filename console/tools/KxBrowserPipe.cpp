#include "console/tools/KxBrowserPipe.h"

#include <array>
#include <vector>

#include "foundation/KxUtilsString.h"

namespace {

struct TKindForm {
    TBrowserMessageKind Kind;
    std::string_view Name;
    size_t Fields; // after the kind
};

constexpr std::array<TKindForm, 7> kKinds{{
    {TBrowserMessageKind::Proxy, "proxy", 4},
    {TBrowserMessageKind::Show, "show", 15},
    {TBrowserMessageKind::Alive, "alive", 0},
    {TBrowserMessageKind::Page, "page", 1},
    {TBrowserMessageKind::Bounds, "bounds", 5},
    {TBrowserMessageKind::Closed, "closed", 0},
    {TBrowserMessageKind::Question, "question", 1},
}};

const TKindForm& FormOf(TBrowserMessageKind kind)
{
    for (const TKindForm& k : kKinds)
        if (k.Kind == kind)
            return k;
    return kKinds[2];
}

std::vector<std::string> RectFields(const TWindowBounds& b)
{
    return {std::to_string(b.Left), std::to_string(b.Top), std::to_string(b.Width), std::to_string(b.Height)};
}

std::vector<std::string> BoundsFields(const TBrowserMessage& m)
{
    std::vector<std::string> f = RectFields(m.Bounds);
    f.push_back(std::to_string(static_cast<int>(m.State)));
    return f;
}

// Four numbers from f[at], the last two not negative.
bool ReadRect(const std::vector<std::string_view>& f, size_t at, TWindowBounds& b, std::string& why)
{
    int32_t v[4];
    for (size_t i = 0; i < 4; ++i)
        if (!TryStrToInt(f[at + i], v[i])) {
            why = "a bound is no number";
            return false;
        }
    if (v[2] < 0 || v[3] < 0) {
        why = "bounds out of range";
        return false;
    }
    b = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ReadBounds(const std::vector<std::string_view>& f, size_t at, TBrowserMessage& m, std::string& why)
{
    int32_t state = 0;
    if (!ReadRect(f, at, m.Bounds, why))
        return false;
    if (!TryStrToInt(f[at + 4], state)) {
        why = "a bound is no number";
        return false;
    }
    if (state < 0 || state > 2) {
        why = "bounds out of range";
        return false;
    }
    m.State = static_cast<TWindowShowState>(state);
    return true;
}

} // namespace

std::string EncodeBrowserMessage(const TBrowserMessage& m)
{
    std::vector<std::string> fields;
    switch (m.Kind) {
    case TBrowserMessageKind::Proxy:
        fields = {m.Proxy.Host, std::to_string(m.Proxy.Port), m.Proxy.User, m.Proxy.Password};
        break;
    case TBrowserMessageKind::Show: {
        fields = BoundsFields(m);
        fields.insert(fields.begin(), m.Address);
        for (const TWindowBounds& b : {m.OwnerFrame, m.OwnerClient})
            for (std::string& v : RectFields(b))
                fields.push_back(std::move(v));
        fields.push_back(std::to_string(m.OwnerMenusFoot));
        break;
    }
    case TBrowserMessageKind::Page:
        fields = {m.Address};
        break;
    case TBrowserMessageKind::Bounds:
        fields = BoundsFields(m);
        break;
    case TBrowserMessageKind::Question:
        fields = {m.QuestionUp ? "1" : "0"};
        break;
    case TBrowserMessageKind::Alive:
    case TBrowserMessageKind::Closed:
        break;
    }
    std::string out(FormOf(m.Kind).Name);
    for (const std::string& f : fields) {
        out += '\0';
        // A NUL inside a field would shift the others: it cannot be sent, so it ends the field.
        out += f.substr(0, f.find('\0'));
    }
    return out;
}

bool DecodeBrowserMessage(std::string_view bytes, TBrowserMessage& m, std::string& why)
{
    if (bytes.size() > kMaxBrowserMessage) {
        why = "a message longer than " + std::to_string(kMaxBrowserMessage) + " bytes";
        return false;
    }
    std::vector<std::string_view> f;
    for (size_t from = 0;;) {
        const size_t end = bytes.find('\0', from);
        f.push_back(bytes.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    const TKindForm* kind = nullptr;
    for (const TKindForm& k : kKinds)
        if (f[0] == k.Name)
            kind = &k;
    if (!kind) {
        why = "an unknown message \"" + CutOutsideText(LogSafeText(f[0]), 40) + "\"";
        return false;
    }
    if (f.size() != kind->Fields + 1) {
        why = "a \"" + std::string(kind->Name) + "\" message of " + std::to_string(f.size() - 1) + " fields";
        return false;
    }
    m = TBrowserMessage{.Kind = kind->Kind};
    switch (m.Kind) {
    case TBrowserMessageKind::Proxy:
        if (!TryStrToInt(f[2], m.Proxy.Port) || m.Proxy.Port < 0 || m.Proxy.Port > 65535) {
            why = "a proxy port that is no port";
            return false;
        }
        m.Proxy.Host = f[1];
        m.Proxy.User = f[3];
        m.Proxy.Password = f[4];
        return true;
    case TBrowserMessageKind::Show:
        m.Address = f[1];
        if (!ReadBounds(f, 2, m, why) || !ReadRect(f, 7, m.OwnerFrame, why) || !ReadRect(f, 11, m.OwnerClient, why))
            return false;
        if (!TryStrToInt(f[15], m.OwnerMenusFoot)) {
            why = "a bound is no number";
            return false;
        }
        return true;
    case TBrowserMessageKind::Page:
        m.Address = f[1];
        return true;
    case TBrowserMessageKind::Bounds:
        return ReadBounds(f, 1, m, why);
    case TBrowserMessageKind::Question:
        if (f[1] != "0" && f[1] != "1") {
            why = "a question state that is neither 0 nor 1";
            return false;
        }
        m.QuestionUp = f[1] == "1";
        return true;
    case TBrowserMessageKind::Alive:
    case TBrowserMessageKind::Closed:
        return true;
    }
    return true;
}
