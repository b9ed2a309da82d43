#pragma once
// Safari's Bookmarks.db as a tree of folders and bookmarks, its deletes and its export texts:
// plain functions over a database connection and a tree of nodes, which the bookmarks page
// mirrors in its tree-list control.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <vector>

// One folder or bookmark row of table bookmarks, with the items below it (a folder's bookmarks
// first, in order_index order, then its sub-folders in order_index order).
struct BookmarkNode {
    int id = -1;
    bool isFolder = false;
    bool deletable = false;
    int parentId = 0;
    int orderIndex = 0;
    wxString title;
    wxString url;
    std::vector<BookmarkNode> children;
};

// Folders deeper than this below the root are left out with what they hold: the tree, its
// deletes and its writers all walk it, and a damaged file may nest without end.
constexpr size_t MaxBookmarkDepth = 256;

// Reads the tree: the returned node stands for the database's top folder (the folder row whose
// parent is NULL; id 0 when there is none) and holds every folder that can be placed below it,
// and the bookmarks whose title or url matches filter ("" matches all; a LIKE pattern inside
// "%"). A folder or bookmark whose parent folder is not in the tree is left out with everything
// below it; so is a folder reached a second time (two rows with one id, or a loop of parents).
// Throws wxSQLite3Exception.
BookmarkNode ReadBookmarkTree(wxSQLite3Database& db, const wxString& filter);

// Deletes the row of a folder or bookmark with everything below it in the database (whatever
// the tree shows), takes it from its parent's num_children and closes the gap in its siblings'
// order_index. One transaction; throws wxSQLite3Exception after rolling back.
void DeleteBookmarkRow(wxSQLite3Database& db, int id, int parentId, int orderIndex);

// Deletes every row below a folder, keeping the folder with num_children 0. One transaction;
// throws wxSQLite3Exception after rolling back.
void DeleteBookmarkContents(wxSQLite3Database& db, int id);

// A Netscape bookmark file of the tree below root (CR LF line ends; titles and addresses
// escaped); folders without anything below them are left out.
wxString BookmarkFileText(const BookmarkNode& root);

// The CSV text: the three column titles, then one line per bookmark in tree order with the title
// of the folder met last before it; *records gets the number of bookmarks.
wxString BookmarksCsvText(const BookmarkNode& root, const wxString titles[3], long* records);

// Each bookmark in tree order with the folder met last before it (the rows of the CSV and Excel
// exports); folder texts are the titles of folders.
struct BookmarkRow {
    wxString folder, title, url;
};
std::vector<BookmarkRow> BookmarkRows(const BookmarkNode& root);
