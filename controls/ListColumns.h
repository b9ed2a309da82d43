#pragma once
// Column widths of report lists as a reader needs them. The widths a list is built with stay its
// first widths; room the list has to spare goes to the columns that cut their text and then to the
// last column, a date column is as wide as its text, and a cell whose column cuts its text shows
// it whole in a tool tip.

#include <vector>

class wxListCtrl;
class wxString;
class xxTreeListCtrl;

// The column whose header reads title, or -1.
int FindColumn(const wxListCtrl* list, const wxString& title);

// Gives the room list has to spare to its columns that cut their text, then to its last column
// (no column narrower than the program or the user made it), and cut cells their tool tip; for
// the lifetime of list.
void FitColumnsToList(wxListCtrl* list);
void FitColumnsToList(xxTreeListCtrl* tree);
// In a list too narrow for all its columns, column narrows (not below a readable width) so that
// the columns after it stay in view.
void SetYieldingColumn(wxListCtrl* list, int column);
// Widens column of list, when narrower, to a date and time in the program's format.
void FitDateColumn(wxListCtrl* list, int column);
// Shares the width the columns have together by what they hold (their headers and the texts of
// the first rows): a column of short or empty cells gives room to one whose texts it cuts. For
// after a fill; the columns keep the widths as their own.
void ShareColumnsByContent(wxListCtrl* list, const std::vector<int>& columns);

// For a list of fixed width beside a pane that takes the rest of its page: the list is as wide
// as its columns (as they are now) or its first width, whichever is more, but never more than
// share of the page, so that the pane beside it stays readable. Follows the page's size.
void ShareRowWidth(wxListCtrl* list, double share);
