// The entries of a backup in key order, and the folder listings made from it.

#include "backup/BackupRecords.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

namespace {

std::string_view DomainOf(const CBackupFileInfo& entry) { return entry.SharedDomain().Utf8(); }

// Key order: domain, then relative path, bytewise.
bool KeyLess(const CBackupFileInfo& a, const CBackupFileInfo& b) {
    // Entries of one domain skip the text comparison of their domains and go straight to the
    // paths.
    if (!(a.SharedDomain() == b.SharedDomain())) return DomainOf(a) < DomainOf(b);
    // Compared by byte, "-" comes before "/" and "/" before "0", so "a-b" < "a/c" < "a0". The
    // jumps in the folder listings depend on this.
    return a.RelativePathUtf8() < b.RelativePathUtf8();
}

// An empty prefix fits any text, which is how the root of a domain takes in all its entries.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

}  // namespace

void EntryOrder::Clear() {
    m_positions.clear();
    m_folders.clear();
    m_built = false;
}

// Sorts positions and leaves the files where they are, so the positions held by the file index and
// the apps stay good. Returns false only when stopped.
bool EntryOrder::Build(const BackupFileList& files, const std::function<bool()>& stopped) {
    // Stays false until both arrays are complete, so a stopped build is not marked as finished.
    m_built = false;
    m_positions.resize(files.size());
    std::iota(m_positions.begin(), m_positions.end(), 0u);
    bool ordered = true;
    // One pass over neighbours; a list already in order needs no sort. Equal keys count as
    // ordered.
    for (size_t i = 1; i < files.size() && ordered; ++i) ordered = !KeyLess(*files[i], *files[i - 1]);
    // Stable: of equal keys the earlier entry comes first. Sorted in runs, then merged pairwise
    // (left run first, so still stable), so that a stop is heard between the steps.
    if (!ordered) {
        const auto less = [&files](uint32_t a, uint32_t b) { return KeyLess(*files[a], *files[b]); };
        // Clamped to the end, because the last run or merge partner may be shorter than the
        // others.
        const auto at = [this](size_t i) { return m_positions.begin() + long(std::min(i, m_positions.size())); };
        const size_t n = m_positions.size(), run = kStopCheckInterval;
        for (size_t first = 0; first < n; first += run) {
            if (stopped && stopped()) return false;
            std::stable_sort(at(first), at(first + run), less);
        }
        // With five runs, the first pass merges 0 with 1 and 2 with 3, the second joins those
        // four, and the third adds the run left over.
        for (size_t width = run; width < n; width *= 2) {
            for (size_t first = 0; first + width < n; first += 2 * width) {
                if (stopped && stopped()) return false;
                std::inplace_merge(at(first), at(first + width), at(first + 2 * width), less);
            }
        }
    }
    // m_folders[i] counts the folders among the first i places, so a span's folders are a
    // difference of two values. Folder, file, folder gives 0, 1, 1, 2; the span from 1 to 3 holds
    // 2 - 1 = 1.
    m_folders.assign(files.size() + 1, 0);
    for (size_t i = 0; i < files.size(); ++i) m_folders[i + 1] = m_folders[i] + (files[m_positions[i]]->IsFolder() ? 1 : 0);
    m_built = true;
    return true;
}

// The places of one domain's entries whose paths start with prefix; they stand together in key
// order. The order must have been built from these same files. Without a match the span is empty.
EntryOrder::Span EntryOrder::Below(const BackupFileList& files, std::string_view domain,
                                   std::string_view prefix) const {
    const auto begin = m_positions.begin(), end = m_positions.end();
    const auto first = std::partition_point(begin, end, [&](uint32_t p) {
        const std::string_view d = DomainOf(*files[p]);
        return d < domain || (d == domain && files[p]->RelativePathUtf8() < prefix);
    });
    // From first on, the matching entries come before the others, as the binary search requires.
    const auto last = std::partition_point(first, end, [&](uint32_t p) {
        return DomainOf(*files[p]) == domain && StartsWith(files[p]->RelativePathUtf8(), prefix);
    });
    return {size_t(first - begin), size_t(last - begin)};
}

// The place after the last entry of the domain found at first, by binary search. A start past the
// end gives the end.
size_t EntryOrder::DomainEnd(const BackupFileList& files, size_t first) const {
    if (first >= m_positions.size()) return m_positions.size();
    const compact::Domain& domain = files[m_positions[first]]->SharedDomain();
    const auto last = std::partition_point(m_positions.begin() + long(first), m_positions.end(),
                                           [&](uint32_t p) { return files[p]->SharedDomain() == domain; });
    return size_t(last - m_positions.begin());
}

// Sorts on demand, so callers need not care whether entries were added since the last listing.
const EntryOrder& CBackupDeviceInfo::SortedEntries() {
    if (!m_order.Covers(m_files)) m_order.Build(m_files);
    return m_order;
}

// Does the same sort ahead of time in a way that can be stopped; false means the order is not
// ready.
bool CBackupDeviceInfo::SortEntries(const std::function<bool()>& stopped) {
    return m_order.Covers(m_files) || m_order.Build(m_files, stopped);
}

namespace {

// The prefix of the entries inside a folder: "" for a domain's root, else the path and "/".
std::string FolderPrefix(const wxString& folder) {
    std::string prefix = Utf8(folder);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    // "a//" gives "a/", and "/" gives "" like the root. The slash keeps "ab/x" out of the folder
    // "a".
    if (!prefix.empty()) prefix += '/';
    return prefix;
}

// The first place in [first, last) of one domain's span whose path is not below path.
size_t PlaceOf(const EntryOrder& order, const BackupFileList& files, size_t first, size_t last,
               const std::string& path) {
    // Places before first are known to be below path, places from last on are not; the gap halves
    // until they meet. If all are below, the result is the old last.
    while (first < last) {
        const size_t middle = first + (last - first) / 2;
        if (files[order.At(middle)]->RelativePathUtf8() < path)
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}

}  // namespace

// Returns positions in m_files, in key order, of what lies directly in the folder. Deeper entries
// are jumped over by binary search instead of being walked.
std::vector<size_t> CBackupDeviceInfo::EntriesIn(const wxString& domain, const wxString& folder) {
    const EntryOrder& order = SortedEntries();
    const std::string prefix = FolderPrefix(folder);
    const std::string domainBytes = Utf8(domain);
    const EntryOrder::Span span = order.Below(m_files, domainBytes, prefix);
    std::vector<size_t> positions;
    for (size_t i = span.first; i < span.last;) {
        const size_t position = order.At(i);
        const std::string_view rest = m_files[position]->RelativePathUtf8().substr(prefix.size());
        const size_t slash = rest.find('/');
        if (rest.empty()) {
            ++i;  // the folder itself
        } else if (slash == std::string_view::npos || slash == 0) {
            // A direct child has no further slash. An entry with an empty name at this level
            // ("a//b" in "a") is listed too, though SubfolderNames skips it.
            positions.push_back(position);
            ++i;
        } else {
            // Deeper down: past everything below that name ("name/" sorts just before "name0").
            i = PlaceOf(order, m_files, i + 1, span.last, prefix + std::string(rest.substr(0, slash)) + '0');
        }
    }
    return positions;
}

// Lists subfolders by name, including those without an entry of their own that are known from a
// folder entry further down. Names come in the order they are first met.
std::vector<CBackupDeviceInfo::SubfolderName> CBackupDeviceInfo::SubfolderNames(const wxString& domain,
                                                                                  const wxString& folder) {
    const EntryOrder& order = SortedEntries();
    const std::string prefix = FolderPrefix(folder);
    const std::string domainBytes = Utf8(domain);
    const EntryOrder::Span span = order.Below(m_files, domainBytes, prefix);
    std::vector<SubfolderName> names;
    // A name's own entry and what lies below it need not be neighbours ("a", "a-b", "a/c").
    std::unordered_map<std::string, size_t> seen;
    auto add = [&](const std::string& name) -> SubfolderName& {
        // If the name is known, emplace changes nothing and yields its old index; otherwise the
        // index is that of the element appended next.
        const auto found = seen.emplace(name, names.size());
        if (found.second) names.push_back({wxString::FromUTF8(name.data(), name.size()), false});
        return names[found.first->second];
    };
    for (size_t i = span.first; i < span.last;) {
        const CBackupFileInfo& entry = *m_files[order.At(i)];
        const std::string_view rest = entry.RelativePathUtf8().substr(prefix.size());
        const size_t slash = rest.find('/');
        if (rest.empty() || slash == 0) {
            ++i;
            continue;
        }
        const std::string name(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            // A file directly in the folder makes no node.
            if (entry.IsFolder()) add(name);
            ++i;
            continue;
        }
        // Everything below the name: a folder entry there makes the node on the way down.
        const EntryOrder::Span inside{i, PlaceOf(order, m_files, i, span.last, prefix + name + '0')};
        const size_t folders = order.FoldersIn(inside);
        // A folder entry "name/" is the name's own, not one below it.
        size_t own = 0;
        const std::string itself = prefix + name + '/';
        // An entry "name/" is a prefix of everything below it, so such entries stand at the start
        // of the span and the loop can end at the first other path.
        for (size_t k = inside.first; k < inside.last && m_files[order.At(k)]->RelativePathUtf8() == itself; ++k)
            if (m_files[order.At(k)]->IsFolder()) ++own;
        if (folders > 0) {
            SubfolderName& added = add(name);
            // Below "b/", a folder entry "b/" and a file give folders 1 and own 1: no subfolder. A
            // folder "b/c" makes it 2 against 1. An earlier true is kept.
            added.subfolders = added.subfolders || folders > own;
        }
        // The entry at i lies inside the span itself, so the loop moves on.
        i = inside.last;
    }
    return names;
}

std::vector<CBackupDeviceInfo::DomainSummary> CBackupDeviceInfo::Domains() {
    const EntryOrder& order = SortedEntries();
    std::vector<DomainSummary> domains;
    for (size_t first = 0; first < order.Size();) {
        const size_t last = order.DomainEnd(m_files, first);
        DomainSummary summary;
        summary.domain = m_files[order.At(first)]->Domain();
        const size_t folders = order.FoldersIn({first, last});
        summary.folders = folders > 0;
        // Roots (an empty path) sort first; every other folder entry lies below the root.
        size_t roots = 0;
        for (size_t i = first; i < last && m_files[order.At(i)]->RelativePathUtf8().empty(); ++i)
            if (m_files[order.At(i)]->IsFolder()) ++roots;
        summary.subfolders = folders > roots;
        // The list's size stands for "no folder".
        summary.firstFolder = m_files.size();
        if (summary.folders) {
            const EntryOrder::Span span{first, last};
            // Looks for the lowest position in m_files, which need not be the folder that comes
            // first in key order.
            for (size_t i = span.first; i < span.last; ++i)
                if (order.FoldersIn({i, i + 1}) > 0) summary.firstFolder = std::min(summary.firstFolder, order.At(i));
        }
        domains.push_back(std::move(summary));
        first = last;
    }
    return domains;
}
