#pragma once
// What the notes view's New and Open write into notes.db (iOS 3 and earlier) or notes.sqlite
// (iOS 4 on, a Core Data store), free of windows.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>

// The summary a note keeps of its body: its first 50 characters (UTF-16 units, as the device
// counts), never half of a surrogate pair.
wxString NoteSummary(const wxString& body);

// Now, to the second, as seconds since 2001 (the notes' dates).
int64_t NoteDateNow();

// Inserts a note with title and body, both dates now, in one transaction; returns its key
// (z_pk or ROWID). In notes.sqlite the keys come from z_primarykey's 'Note' and 'NoteBody' rows
// (entered when missing), never below the largest key in use, and z_ent from the same rows. In
// notes.db the change log gets its row after the commit (a failure there is ignored, as on the
// device). Throws wxSQLite3Exception after rolling back.
int64_t InsertNote(wxSQLite3Database& db, bool oldSchema, const wxString& title, const wxString& body, int64_t now);

// Writes a new title and body into the note with key (its summary and modification date with
// them) in one transaction. Throws wxSQLite3Exception after rolling back.
void UpdateNote(wxSQLite3Database& db, bool oldSchema, int64_t key, const wxString& title, const wxString& body,
                int64_t now);
