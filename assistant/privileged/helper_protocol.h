// The conversation between the assistant and its privileged helper.
//
// The helper is started once through pkexec with one end of a SOCK_SEQPACKET socket pair
// as its standard input; pkexec keeps standard input and closes every other descriptor.
// Each message is one packet:
//   helper -> client, once at start: "READY".
//   client -> helper: "RUN" NUL tool NUL digest NUL arg1 NUL ... argN NUL (at most
//     kMaxArguments arguments). An argument kPackageArgument stands for the package, which
//     the packet carries as an open descriptor (SCM_RIGHTS): the helper copies it into a
//     private file of its own, checks that the copy's MD5 is `digest` (32 lower-case
//     hexadecimal digits) and gives the tool that copy's path. Without a package the
//     digest is empty and no descriptor travels.
//   helper -> client, per request, in order: a 4-byte int status; 0 means the tool was
//     started, and then the packet carries (SCM_RIGHTS) the read end of the tool's
//     standard output and one end of a stream socket pair on which the helper writes the tool's
//     wait status (a 4-byte int, as waitpid gives it) once it has collected the tool.
//     Any other value is an error status and carries no descriptor.
// A packet the helper cannot use (empty, too long, malformed, an unknown word, extra
// descriptors) is answered with kStatusDenied and the helper goes on. Only the end of the
// socket (the client closing its end) ends the helper.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace privileged {

inline constexpr char kReady[] = "READY";
inline constexpr char kRun[] = "RUN";
inline constexpr char kPackageArgument[] = "@package";
inline constexpr size_t kMaxArguments = 19;
inline constexpr size_t kMaxPacket = 64 * 1024;

// Error statuses, in the values the assistant logs for a refused start.
inline constexpr int kStatusDenied = -60005;          // request refused by the helper's checks
inline constexpr int kStatusCanceled = -60006;        // the right was not granted
inline constexpr int kStatusExecuteFailure = -60031;  // the tool could not be started

struct RunRequest {
  std::string tool;
  std::string digest;  // the package's MD5; empty without a package
  std::vector<std::string> args;
};

// Encodes a run request; decodes one (nullopt when malformed).
std::string EncodeRun(const RunRequest& request);
std::optional<RunRequest> DecodeRun(const std::string& packet);

}  // namespace privileged
