// A page codec for SQLite databases: a 16-byte key derived from a passphrase, and every
// page of a keyed database XORed with it on disk (byte i of a page with key byte i mod 16).
// Pages stay plain in SQLite's page cache; only the bytes that reach the file are
// enciphered. In journals and write-ahead logs only the page images are enciphered, as
// they lie in the database file; headers, page numbers and checksums stay readable, with
// the checksums on disk those of the enciphered images, so that any connection (keyed or
// not) recovers a crashed transaction. Temporary files are enciphered under a random key
// of their own, so no plain page image lands on disk. "PRAGMA key" keys a schema;
// "PRAGMA rekey" fails with a message.
//
// The system SQLite is built without SQLITE_HAS_CODEC, so it neither calls a codec nor
// offers the key functions. The codec therefore sits in a VFS shim ("velmora-codec") that
// wraps the default VFS and becomes the default itself; a database must be opened after
// the shim is installed to be keyable. The shim installs itself when this file is linked
// into a program (any use of the functions below links it), and InstallPageCodec() makes
// that explicit. Unkeyed files pass through the shim unchanged.
//
// The key functions below carry SQLite's own names for its codec interface, so code
// written against a codec-enabled SQLite works unchanged. They are defined only here, in
// our own translation unit; the system library has no symbols of these names.
#pragma once

#include <sqlite3.h>

// Installs the shim as the default VFS (once; later calls do nothing). false when SQLite
// refuses the registration.
bool InstallPageCodec();

extern "C" {

// Keys the schema (the first attached schema of that name; "main" for none or an unknown
// name): pages read are deciphered and pages written enciphered with the key from pKey.
// A key of no bytes changes nothing. SQLITE_OK, SQLITE_NOMEM, or SQLITE_ERROR for a file
// that the shim does not serve (opened before it was installed, or through another VFS).
int sqlite3_key(sqlite3* db, const void* pKey, int nKey);
int sqlite3_key_v2(sqlite3* db, const char* zDbName, const void* pKey, int nKey);

// Rewrites every page of a keyed schema under a new key (no bytes: plain, and the codec
// is removed). An unkeyed schema stays plain and SQLITE_OK is returned; so is a new key
// equal to the present one. On failure the database keeps its present key.
int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey);
int sqlite3_rekey_v2(sqlite3* db, const char* zDbName, const void* pKey, int nKey);

// Present for code written against the codec interface; does nothing.
void sqlite3_activate_see(const char* zPassPhrase);

// The key of schema iDb, as a codec-enabled SQLite asks for it when it attaches a
// database: never handed out (*ppKey null, *pnKey 0), so a key never leaves the codec and
// an attached database is keyed only by its own sqlite3_key_v2. Either output may be null.
void sqlite3CodecGetKey(sqlite3* db, int iDb, void** ppKey, int* pnKey);
}
