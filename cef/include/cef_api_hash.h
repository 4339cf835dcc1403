// The API version of the engine layer. A program refuses an engine module built with a
// different value: the interface between them (the classes in these headers and the
// engine's entry interface) must be the same on both sides. Change it whenever that
// interface changes.
#pragma once

#define CEF_API_HASH_PLATFORM "5cc32f88bd134410eff86b21095138b339d572f2"
#define CEF_API_HASH_UNIVERSAL CEF_API_HASH_PLATFORM
