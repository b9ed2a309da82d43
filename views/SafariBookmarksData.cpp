#include "views/SafariBookmarksData.h"

#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"

#include <map>
#include <set>

namespace {

using Children = std::map<int, std::vector<BookmarkNode>>;

int IntOr(wxSQLite3ResultSet& rows, int column, int fallback) {
    return rows.IsNull(column) ? fallback : rows.GetInt(column);
}
wxString TextOf(wxSQLite3ResultSet& rows, int column) { return CellText(rows, column); }

// Hangs below node the bookmarks and then the folders whose parent is node's id, unless an
// earlier folder of that id took them; each folder gets its own in turn.
void Attach(BookmarkNode& node, size_t depth, Children& bookmarks, Children& folders, std::set<int>& taken) {
    if (!taken.insert(node.id).second) return;
    auto own = bookmarks.find(node.id);
    if (own != bookmarks.end()) node.children = std::move(own->second);
    auto sub = folders.find(node.id);
    if (sub == folders.end() || depth >= MaxBookmarkDepth) return;
    std::vector<BookmarkNode> subFolders = std::move(sub->second);
    folders.erase(sub);
    for (BookmarkNode& folder : subFolders) {
        Attach(folder, depth + 1, bookmarks, folders, taken);
        node.children.push_back(std::move(folder));
    }
}

void ExecuteWithIds(wxSQLite3Database& db, const char* sql, std::initializer_list<int> values) {
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    int index = 1;
    for (int value : values) statement.Bind(index++, value);
    statement.ExecuteUpdate();
}

void AppendLine(wxString& text, const wxString& indent, const wxString& line) {
    text += indent + line + "\r\n";
}

void WriteBookmarkFolder(const BookmarkNode& folder, wxString& text, const wxString& indent) {
    for (const BookmarkNode& child : folder.children) {
        if (child.isFolder && child.id > 0) {
            if (child.children.empty()) continue;
            AppendLine(text, indent, "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\">" + EscapeXml(child.title) + "</H3>");
            AppendLine(text, indent, "<DL><p>");
            WriteBookmarkFolder(child, text, indent + "    ");
            AppendLine(text, indent, "</DL><p>");
        } else {
            // What is not a folder of its own is written as a link (its column texts).
            const wxString title = child.isFolder ? wxString() : child.title;
            const wxString url = child.isFolder ? wxString() : child.url;
            AppendLine(
                text, indent,
                "<DT>" + HtmlLink(url, EscapeXml(title), " ADD_DATE=\"0\" LAST_VISIT=\"0\" LAST_MODIFIED=\"0\"", true));
        }
    }
}

void CollectRows(const BookmarkNode& node, wxString& folder, std::vector<BookmarkRow>& rows) {
    for (const BookmarkNode& child : node.children) {
        if (child.isFolder) {
            if (!child.title.empty()) folder = child.title;
        } else if (!child.url.empty()) {
            rows.push_back({folder, child.title, child.url});
        }
        CollectRows(child, folder, rows);
    }
}

}  // namespace

BookmarkNode ReadBookmarkTree(wxSQLite3Database& db, const wxString& filter) {
    BookmarkNode root;
    root.id = 0;
    root.isFolder = true;
    Children folders, bookmarks;

    wxSQLite3ResultSet rows = db.ExecuteQuery(
        "select id,title,parent,deletable,order_index from bookmarks where type=1 order by parent,order_index");
    while (rows.NextRow()) {
        if (rows.IsNull(2)) {
            root.id = rows.GetInt(0);
            continue;
        }
        BookmarkNode folder;
        folder.id = rows.GetInt(0);
        folder.isFolder = true;
        folder.title = TextOf(rows, 1);
        folder.parentId = rows.GetInt(2);
        folder.deletable = IntOr(rows, 3, 0) != 0;
        folder.orderIndex = IntOr(rows, 4, 0);
        folders[folder.parentId].push_back(std::move(folder));
    }
    rows.Finalize();

    wxSQLite3Statement statement = db.PrepareStatement(
        filter.empty() ? "select id,parent,title,url,deletable,order_index from bookmarks where type=0 "
                         "order by parent,order_index"
                       : "select id,parent,title,url,deletable,order_index from bookmarks where type=0 "
                         "and (title like ?1 or url like ?1) order by parent,order_index");
    if (!filter.empty()) statement.Bind(1, "%" + filter + "%");
    rows = statement.ExecuteQuery();
    while (rows.NextRow()) {
        BookmarkNode bookmark;
        bookmark.id = rows.GetInt(0);
        bookmark.parentId = IntOr(rows, 1, 0);
        bookmark.title = TextOf(rows, 2);
        bookmark.url = TextOf(rows, 3);
        bookmark.deletable = IntOr(rows, 4, 0) != 0;
        bookmark.orderIndex = IntOr(rows, 5, 0);
        bookmarks[bookmark.parentId].push_back(std::move(bookmark));
    }

    // Placed only now that every folder is known: rows come ordered by parent, not by depth.
    std::set<int> taken;
    Attach(root, 0, bookmarks, folders, taken);
    return root;
}

void DeleteBookmarkRow(wxSQLite3Database& db, int id, int parentId, int orderIndex) {
    wxSQLite3Transaction transaction(&db);
    ExecuteWithIds(db,
                   "with recursive below(id) as (select ?1 union select bookmarks.id from bookmarks join below "
                   "on bookmarks.parent=below.id) delete from bookmarks where id in (select id from below)",
                   {id});
    ExecuteWithIds(db, "update bookmarks set num_children = num_children - 1 where id=?1", {parentId});
    ExecuteWithIds(db, "update bookmarks set order_index = order_index - 1 where parent = ?1  and order_index > ?2",
                   {parentId, orderIndex});
    transaction.Commit();
}

void DeleteBookmarkContents(wxSQLite3Database& db, int id) {
    wxSQLite3Transaction transaction(&db);
    ExecuteWithIds(db,
                   "with recursive below(id) as (select id from bookmarks where parent=?1 union select bookmarks.id "
                   "from bookmarks join below on bookmarks.parent=below.id) delete from bookmarks where id in "
                   "(select id from below) and id<>?1",
                   {id});
    ExecuteWithIds(db, "update bookmarks set num_children = 0 where id=?1 and type=1", {id});
    transaction.Commit();
}

wxString BookmarkFileText(const BookmarkNode& root) {
    wxString text;
    for (const char* line :
         {"<!DOCTYPE NETSCAPE-Bookmark-file-1>", "<!-- This is an automatically generated file.",
          "It will be read and overwritten.", "Do Not Edit! -->",
          "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">", "<TITLE>Bookmarks</TITLE>",
          "<H1>Bookmarks</H1>", "<DL><p>"})
        AppendLine(text, wxEmptyString, line);
    WriteBookmarkFolder(root, text, "    ");
    AppendLine(text, wxEmptyString, "</DL><p>");
    return text;
}

std::vector<BookmarkRow> BookmarkRows(const BookmarkNode& root) {
    std::vector<BookmarkRow> rows;
    wxString folder;
    CollectRows(root, folder, rows);
    return rows;
}

wxString BookmarksCsvText(const BookmarkNode& root, const wxString titles[3], long* records) {
    wxString text = titles[0] + "," + titles[1] + "," + titles[2] + "\n";
    const std::vector<BookmarkRow> rows = BookmarkRows(root);
    for (const BookmarkRow& row : rows)
        text += QuoteCsvField(row.folder) + "," + QuoteCsvField(row.title) + "," + QuoteCsvField(row.url) + "\n";
    if (records) *records = long(rows.size());
    return text;
}
