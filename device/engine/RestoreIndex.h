#pragma once
// The stored files a partial restore may send. Its lists lie in a folder of their own, whose
// reduced index names only the chosen files, while the stored files are read from the backup
// itself: a device asking for any other file of that backup is refused it.

#include <string>
#include <unordered_set>
#include <vector>

// The 20-byte file IDs of the regular files that the index (Manifest.db, or Manifest.mbdb) in
// folder names; false with a text in EngineErrorText when the index can't be read.
bool mb2_read_restore_index(const std::string& folder, std::unordered_set<std::string>& ids);

// Whether a download path, split into its elements ("<identifier>/ab/<id>" or "<identifier>/<id>"),
// names one of ids.
bool mb2_restore_index_holds(const std::unordered_set<std::string>& ids, const std::vector<std::string>& elements);
