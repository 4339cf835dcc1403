// The IPv4 default gateway, from the kernel's routing table.
//
// The design looks for the default route through the Mac's primary interface, "en0". Linux
// has no interface of that name (udev names them eth0, enp3s0, wlp2s0, ...); the primary
// interface here is the one that carries the preferred default route, the route the
// kernel uses when no other matches. So without an interface name the answer is the
// gateway of the preferred default route: the one with the lowest metric, the first
// listed among equals.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string_view>

// The gateway of the preferred default route in a routing table in the form of
// /proc/net/route (a heading line, then one route per line: interface, destination,
// gateway, flags, reference count, use, metric, mask, ... with addresses and flags in
// hexadecimal as the kernel stores them). Only routes that are up, go through a gateway
// and have destination and mask 0 count; with `interface` not empty, only routes through
// that interface. The address in network byte order, or nullopt when no route counts.
std::optional<in_addr_t> DefaultGatewayFromRouteTable(std::string_view table,
                                                      std::string_view interface = {});

// Reads /proc/net/route (the main routing table of the program's network namespace) and
// stores the gateway of the preferred default route (through `interface` when it is not
// empty) in *addr, in network byte order. 0, or -1 when there is none or the table cannot
// be read.
int getdefaultgateway(in_addr_t* addr, std::string_view interface = {});
