// The conversation between the assistant and its privileged helper.
//
// The helper is started once through pkexec with one end of a SOCK_SEQPACKET socket pair
// as its standard input; pkexec keeps standard input and closes every other descriptor.
// Each message is one packet:
//   helper -> client, once at start: "READY".
//   client -> helper: "RUN" NUL tool NUL arg1 NUL ... argN NUL (at most kMaxArguments).
//   helper -> client, per request, in order: a 4-byte int status; 0 means the tool was
//     started, and then the packet carries (SCM_RIGHTS) the read end of the tool's
//     standard output. Any other value is an error status and carries no descriptor.
// The helper ends when the client closes its end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace privileged {

inline constexpr char kReady[] = "READY";
inline constexpr char kRun[] = "RUN";
inline constexpr size_t kMaxArguments = 19;
inline constexpr size_t kMaxPacket = 64 * 1024;

// Error statuses, in the values the assistant logs for a refused start.
inline constexpr int kStatusDenied = -60005;          // request refused by the helper's checks
inline constexpr int kStatusCanceled = -60006;        // the right was not granted
inline constexpr int kStatusExecuteFailure = -60031;  // the tool could not be started

// Encodes a run request; decodes one into tool and arguments (false when malformed).
std::string EncodeRun(const std::string& tool, const std::vector<std::string>& args);
bool DecodeRun(const std::string& packet, std::string& tool, std::vector<std::string>& args);

}  // namespace privileged
