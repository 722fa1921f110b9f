// The operations of the record requests on one stored recording and its rows of `calls`:
// who may touch it, its tail edits, its download and its deletion. A download holds the
// file's shared lock while it sends; edits and deletion try its exclusive lock and skip a
// file that is being sent, as a missing one.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/RecordKey.h"
#include "server/RecordVisibility.h"

namespace vl::server {

// The record's extensions as the query shows them: a first part joined with its later
// parts (IEXT 2 rows of the line up to its next first part), else its own EXT.
struct RecordExtensions {
  std::string Ext;
  bool Joined = false;
};

// From the rows of `calls`; nullopt when the record has no row (or db is null).
std::optional<RecordExtensions> ExtensionsFromRows(sqlite3* db, const RecordId& id);

// Whether the user may see the record: by its rows, else by its file's tail; a record
// with neither is seen only by unrestricted users.
bool MayTouchRecord(const RecordVisibility& visibility, sqlite3* db, const RecordId& id,
                    const std::string& path);

// Whether path is a file below storageFolder/VoiceData once links are resolved.
bool InsideStore(const std::string& storageFolder, const std::string& path);

// Sends the whole file through send (false ends it); false when the file cannot be
// opened or is being changed.
bool SendStoredFile(const std::string& path, const std::function<bool(std::string_view)>& send);

// Tail edits; false when the file is missing, busy or shorter than its tail.
bool WriteTailComment(const std::string& path, std::string_view comment);
bool WriteKeepMark(const std::string& path, char mark);

// Deletes the file unless a download holds it.
void DeleteStoredFile(const std::string& path);

// Row edits of the rows named by id; false on a database failure.
bool UpdateRowComment(sqlite3* db, const RecordId& id, std::string_view comment);
bool UpdateRowKeep(sqlite3* db, const RecordId& id, std::int64_t notAutoDelete);
bool DeleteRows(sqlite3* db, const RecordId& id);

}  // namespace vl::server
