#include "backup/TextHelpers.h"

#include <cstdio>
#include <cstring>
#include <wx/crt.h>

wxString FormatSize(uint64_t size) {
    const double value = static_cast<double>(size);
    if (size >= 1073741824ULL) return wxString::Format("%0.1f GB", value / 1073741824.0);
    if (size >= 1048576ULL) return wxString::Format("%0.1f MB", value / 1048576.0);
    if (size < 1024) return wxString::Format("%d", static_cast<int>(size));
    return wxString::Format("%0.1f kB", value / 1024.0);
}

uint64_t ParseSize(const char* text) {
    if (!text) return 0;
    static const struct {
        const char* unit;
        const char* format;
        float scale;
    } units[] = {{" GB", "%f GB", 1073741824.0f}, {" MB", "%f MB", 1048576.0f}, {" kB", "%f kB", 1024.0f}};
    for (const auto& u : units) {
        if (std::strstr(text, u.unit)) {
            float number = 0;
            if (std::sscanf(text, u.format, &number) < 1 || !(number > 0)) return 0;
            const double product = double(number) * double(u.scale);
            return product >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(product);
        }
    }
    int number = 0;
    if (std::sscanf(text, "%d", &number) < 1) return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(number));
}

wxString EscapeXml(wxString text) {
    text.Replace("&", "&amp;");
    text.Replace("\"", "&quot;");
    text.Replace("'", "&apos;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    return text;
}

wxString EscapeHtml(wxString text) {
    text = EscapeXml(text);
    text.Replace(" ", "&nbsp;");
    return text;
}

wxString EscapeHtmlMultiline(wxString text) {
    text = EscapeHtml(text);
    text.Replace("\n", "<br>");
    return text;
}

wxString QuoteCsvField(wxString text) {
    if (text.find_first_of(",\"\n\r") == wxString::npos) return text;
    text.Replace("\"", "\"\"");
    return "\"" + text + "\"";
}

wxString MakeValidFileName(wxString text) {
    wxString result;
    result.reserve(text.length());
    for (wxUniChar c : text) {
        if (c < 0x20 || c == 0x7f) continue;
        if (wxStrchr(L"*?\\/:\"<>|", static_cast<wchar_t>(c.GetValue())))
            result += '_';
        else
            result += c;
    }
    if (result.empty() || result == "." || result == "..") return "_";
    return result;
}
