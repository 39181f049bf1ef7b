#pragma once
// Why a claim failed, in the plain words of the component's error report ("Port NAME cannot
// be claimed: REASON"). Each platform reader answers one of these, or a text of its own as
// plain and as short, from the step that refused.

namespace claim_refusal {

inline constexpr wchar_t kNoSuchDevice[] = L"no such device";
inline constexpr wchar_t kNotASerialLine[] = L"not a serial line";
inline constexpr wchar_t kPermissionDenied[] = L"permission denied";
// Windows: a port opened without sharing cannot tell a holder from a refusal.
inline constexpr wchar_t kInUseOrNotPermitted[] = L"in use or not permitted";
inline constexpr wchar_t kSessionTerminal[] = L"a terminal that a session holds";
inline constexpr wchar_t kHeldElsewhere[] = L"held by another program or another object";
inline constexpr wchar_t kCheckUnfinished[] = L"the check of the line could not finish";
inline constexpr wchar_t kSettingsUnreadable[] = L"the line's settings could not be read";
inline constexpr wchar_t kNoResources[] = L"the system could not give what a claim needs";
inline constexpr wchar_t kOpenFailed[] = L"the line could not be opened";

}  // namespace claim_refusal
