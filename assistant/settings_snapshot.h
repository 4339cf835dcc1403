// The settings snapshot: every row of `flag1` as one JSON object, name -> value.
#pragma once

#include <map>
#include <string>

// Adds every row's (name, type) pair to `rows`, a later row replacing an earlier one of
// the same name. True when the query ran; `rows` stays untouched when the database
// cannot be opened or has no table.
bool SelectUser(std::map<std::string, std::string>& rows);

// The snapshot as pretty-printed JSON text, one member per row name, values as strings;
// "{}" when nothing can be read.
std::string getdbcef();
