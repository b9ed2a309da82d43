#pragma once
// Until the common list controls and the tree-list land, the forms build on these stand-ins
// with the same names and constructors.

#include <wx/listctrl.h>
#include <wx/treectrl.h>

class CCommonSortListCtrl : public wxListCtrl {
public:
    using wxListCtrl::wxListCtrl;
};
class CCommonCheckSortListCtrl : public CCommonSortListCtrl {
public:
    using CCommonSortListCtrl::CCommonSortListCtrl;
};
class CFileListCtrl : public wxListCtrl {
public:
    using wxListCtrl::wxListCtrl;
};
class CCheckSortListCtrl : public CFileListCtrl {
public:
    using CFileListCtrl::CFileListCtrl;
};
class CDevFileListCtrl : public wxListCtrl {
public:
    using wxListCtrl::wxListCtrl;
};
class CLocalFileListCtrl : public wxListCtrl {
public:
    using wxListCtrl::wxListCtrl;
};
class CDevAppListCtrl : public wxListCtrl {
public:
    using wxListCtrl::wxListCtrl;
};
class CSysLogListCtrl : public wxListCtrl {
public:
    using wxListCtrl::wxListCtrl;
};
class xxTreeListCtrl : public wxTreeCtrl {
public:
    using wxTreeCtrl::wxTreeCtrl;
};
