// The USB key: which vendor library answers for the attached token, and the token queries
// and changes the assistant's page asks for.
//
// The vendor libraries live in the Resources folder (libHDZBUkeyAPI.so, key type 2;
// libKavro_FT_InterPass3000.so, key type 0; libWDKavro.so, key type 1) and, for the FT
// family's queries, libFT_Lisket.so in /usr/local/lib or the Resources folder. The library
// loaded last stays loaded for the life of the process (`m_hDL`); every call here runs on
// the main thread.
#pragma once

#include <optional>
#include <string>

// Key types.
inline constexpr int kKeyTypeFT = 0;
inline constexpr int kKeyTypeWD = 1;
inline constexpr int kKeyTypeHDZB = 2;
inline constexpr int kKeyTypeNone = -1;

// The handle of the vendor library in use (as dlopen gave it), or null.
extern void* m_hDL;

// Tries the HDZB, FT InterPass3000 and WD libraries in this order; the first whose
// GetKeyType answers 0 or 1 stays in m_hDL and its key type is the result. -1 (and m_hDL
// empty) when none answers.
int GetKey();

// The function `name` of the library in m_hDL, or null.
void* GetFunc(const char* name);

// Loads the library of key type `type` (0, 1 or 2) into m_hDL, which is emptied first, and
// answers its GetKeyType value; 0 for another type or when the library or the function is
// missing.
int getusertype(int type);

// "getkeyinfo": the answer of query `which` (0 inserted, 1 lock state, 2 certificate
// validity, 3 environment, 4 certificate data, 8 drivers; 10 and 11 rename the token and
// change its PIN to the deployment's test values and answer nothing). Loads the FT library
// when no library is loaded. nullopt when the case answers nothing, the library cannot be
// loaded or it lacks a function the case needs.
std::optional<std::string> GetKeyInfo(int which);

// "change_pin": true when the loaded library changed the PIN, false when it refused;
// nullopt when no library is loaded or it lacks ChangePIN.
std::optional<bool> ChangePIN(const std::string& oldpin, const std::string& newpin);

// "change_token_name": the same for SetTokenName, with an empty token password.
std::optional<bool> SetTokenName(const std::string& newname);
