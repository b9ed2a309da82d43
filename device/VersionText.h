#pragma once
// Version texts of devices and apps read as numbers.

#include <wx/string.h>

// The leading decimal number of a version text ("8.2.1" reads 8.2, "10.3" 10.3; 0 without one).
double LeadingVersionNumber(const wxString& version);

// The integer before the first "." (0 when there are no leading digits).
int MajorVersionOf(const wxString& version);
