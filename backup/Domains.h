#pragma once
// Domains, well-known places and stored file names of a backup.

#include <wx/string.h>

// The 24 domain names the backup store accepts, in their fixed order.
extern const wchar_t* const KnownDomainTable[24];
// The 78 well-known places (domain, "/" and path, or a bare domain), in their fixed order.
extern const wchar_t* const KnownBackupPathTable[78];

// True when name equals one of the domain names exactly.
bool IsKnownDomain(const wxString& name);

// The manifest readers' domain check: the part before the first "-" (or the whole domain when it
// has none) must be a known domain; a domain that begins with "-" is never accepted.
bool IsAcceptedDomain(const wxString& domain);

// True when "domain/path" lies in an app's Library or Documents, or begins with a well-known place.
bool IsKnownBackupPath(const wxString& domainAndPath);

// The stored name of a file: SHA-1 of UTF-8 "domain-relativePath", 40 lower-case hex digits.
wxString BackupFileId(const wxString& domain, const wxString& relativePath);

// True for exactly 40 lower-case hexadecimal digits, the only form a stored file ID may take.
bool IsValidFileId(const wxString& id);
