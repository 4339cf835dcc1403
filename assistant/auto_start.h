// Start at login: an XDG autostart desktop entry in "<config home>/autostart" whose Exec
// starts the bundle's program ("<bundle>/bin/Velmora").
//
// Each copy of the program has its own entry file, named after a digest of the program's
// path, so adding an entry never replaces the entry of a copy elsewhere. An entry counts
// as the program's when the first word of its Exec line is exactly the program's path, so
// an entry made before the bundle was moved is not the moved bundle's. A program whose path
// holds "%" is started through "/usr/bin/env" (GLib refuses an entry whose program path
// holds the "%%" escape), and then the launcher's first argument counts.
#pragma once

#include <optional>
#include <string>

// The program an entry of this bundle starts: GetBundlePath() + "bin/Velmora".
std::string AutoStartProgram();

// Adds the entry for the program (replacing this copy's own entry file when it exists).
// Nothing happens when the folder cannot be made or written.
void AutoStart();
void AutoStartFor(const std::string& program);

// Removes every entry whose Exec starts the program, logging "oss is %d" with each
// removal's status (0 or the error number). true when at least one removal succeeded.
bool innerdeleteautostart();
bool innerdeleteautostartFor(const std::string& program);

// Offered operations that no flow uses.
// The path of the first entry (in file-name order) that starts the program, if any.
std::optional<std::string> itemRefInLoginItems();
bool isLaunchAtStartup();
// Adds the entry when flag is true; otherwise removes the entry itemRefInLoginItems finds.
void opLaunchAtStartup(bool flag);
// The removal loop: innerdeleteautostart until it removes nothing.
void deleteAutoStart();

// The program an entry's Exec value starts (its first word, or the second after
// "/usr/bin/env"; quoting and the "%%" escape undone); nullopt when the value cannot be
// split.
std::optional<std::string> ExecProgram(const std::string& exec);
