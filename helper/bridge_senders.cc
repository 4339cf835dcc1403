#include "helper/bridge_senders.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace client {
namespace {

constexpr char kLocalPagesOrigin[] = "browser://local";

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

// A "blob:" URL inside another one has no origin.
std::string OriginAt(std::string_view url, bool inside_blob) {
  const std::string text(url);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
  if (!uri)
    return std::string();
  const std::string scheme = Lower(g_uri_get_scheme(uri.get()));
  if (scheme == "blob") {
    const char* path = g_uri_get_path(uri.get());
    return !inside_blob && path && *path && !g_uri_get_host(uri.get()) ? OriginAt(path, true)
                                                                       : std::string();
  }
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host)
    return std::string();
  std::string origin = scheme + "://";
  const std::string lower_host = Lower(host);
  // An IPv6 address keeps its brackets.
  origin += lower_host.find(':') != std::string::npos ? "[" + lower_host + "]" : lower_host;
  const int port = g_uri_get_port(uri.get());
  const bool default_port =
      port < 0 || (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  if (!default_port)
    origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace

std::string OriginOf(std::string_view url) {
  return OriginAt(url, false);
}

std::vector<std::string> OriginsIn(std::string_view list) {
  std::vector<std::string> origins;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of(" ,\t", start);
    if (end == std::string_view::npos)
      end = list.size();
    if (end > start) {
      std::string origin = OriginOf(list.substr(start, end - start));
      if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end())
        origins.push_back(std::move(origin));
    }
    start = end + 1;
  }
  return origins;
}

BridgeSenders::BridgeSenders(std::vector<std::string> origins, size_t max_message_bytes)
    : origins_(std::move(origins)), max_message_bytes_(max_message_bytes) {}

BridgeSenders BridgeSenders::FromCommandLine(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line)
    return BridgeSenders();
  size_t limit = kDefaultBridgeMaxMessageBytes;
  const std::string limit_text = command_line->GetSwitchValue(kBridgeMaxMessageSwitch).ToString();
  size_t parsed = 0;
  auto [end, error] =
      std::from_chars(limit_text.data(), limit_text.data() + limit_text.size(), parsed);
  if (!limit_text.empty() && error == std::errc() && end == limit_text.data() + limit_text.size() &&
      parsed > 0)
    limit = parsed;
  return BridgeSenders(OriginsIn(command_line->GetSwitchValue(kBridgeOriginsSwitch).ToString()),
                       limit);
}

bool BridgeSenders::Allows(std::string_view url) const {
  const std::string origin = OriginOf(url);
  return !origin.empty() && (origin == kLocalPagesOrigin ||
                             std::find(origins_.begin(), origins_.end(), origin) != origins_.end());
}

bool BridgeSenders::AllowsDocument(std::string_view url, std::string_view document_origin) const {
  return Allows(url) && OriginOf(url) == document_origin;
}

}  // namespace client
